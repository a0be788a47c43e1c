// The offer of the copies an editor that stopped left: at start, and when a
// levels file opens, the copies no running editor holds (an editor that
// runs holds its lock) are offered one level at a time (Restore, Discard,
// Later); a copy that does not read, or the part of its journal that does
// not, is named and set aside. Restore opens the levels file through the
// application's slot, then the level's window, and the copy becomes this
// editor's.
#pragma once

#include <string>

#include "NQ_Types.h"

// At start, before the launch palette: the copies that an editor that
// stopped left are offered; makes this process the one that keeps copies.
void OfferRecoveryCopies();
// When a levels file opens: its copies that no running editor holds, offered as at start.
void OfferRecoveryCopiesOf(const std::string& levelsFile);

// The commands of the offer's buttons: Restore is its default button, Later
// its cancel button (Escape).
constexpr OSType kRestoreCommand = FourCC("ok  ");
constexpr OSType kDiscardCommand = FourCC("disc");
constexpr OSType kLaterCommand = FourCC("not!");
