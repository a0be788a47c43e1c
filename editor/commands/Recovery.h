// Recovery copies. While a level window's level has unsaved changes the
// editor keeps a copy of it in its own data folder ("Recovery" in
// $XDG_DATA_HOME/Tarn Level Editor), so that a kill, a crash or a power cut
// loses no more than the last seconds of work; the next start offers the
// copies that no running editor holds. The service is in rooms:
//   RecoveryCopy.h     a copy's file and its format, its data under a password
//   RecoveryJournal.h  the steps after a whole copy, a record at a time
//   RecoveryKeeper.h   the keeper: its clock and passes, what to copy when, the writing thread
//   RecoveryOffer.h    the offer at start and at a levels file's open, Restore
//   RecoveryLock.h     the copies' folder, this editor's lock, the copies' files
#pragma once

#include "RecoveryCopy.h"
#include "RecoveryJournal.h"
#include "RecoveryKeeper.h"
#include "RecoveryLock.h"
#include "RecoveryOffer.h"
