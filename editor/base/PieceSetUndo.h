// The last change to a piece set's files that Edit > Undo takes back (Import
// Picture): the Edit menu names it before the level window's own steps, and
// the next step of any level window ends it.
#pragma once

#include <functional>
#include <string>

// Offers `undo` to Edit > Undo as "Undo <name>" until it runs, another is
// offered, or a level window takes a step. It says itself whatever it has to
// say; false when it could not put the set back.
void OfferPieceSetUndo(const std::string& name, std::function<bool()> undo);
// Ends the offer: a level window took a step, or the levels file closed.
void DropPieceSetUndo();
// The change's name for the Edit menu; empty when none is offered.
const std::string& PieceSetUndoName();
// Runs the offered undo and ends the offer: false when none was offered.
bool UndoPieceSetChange();
