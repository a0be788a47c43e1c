// The editor's global variables.
#pragma once

#include "NQ_FileClass.h"

// The game application (its "Tarnhollow.app" folder).
extern FileClass mainApplFILE;
