// The last change to a piece set's files that Edit > Undo takes back (Import
// Picture): it takes its place in Undo's order among the level windows'
// steps by its serial, so that a step any level window took after it is
// undone first.
#pragma once

#include <functional>
#include <string>

// Offers `undo` to Edit > Undo as "Undo <name>" until it runs, another is
// offered, or the levels file closes; `serial` is its place among the level
// windows' steps (a history serial taken when it was made). It says itself
// whatever it has to say; false when it could not put the set back.
void OfferPieceSetUndo(const std::string& name, unsigned long long serial, std::function<bool()> undo);
// Ends the offer: the levels file closed.
void DropPieceSetUndo();
// The change's name for the Edit menu; empty when none is offered.
const std::string& PieceSetUndoName();
// The offered change's serial; 0 when none is offered.
unsigned long long PieceSetUndoSerial();
// Runs the offered undo and ends the offer: false when none was offered.
bool UndoPieceSetChange();
