/*
 * Defines the one file object for the game application, shared editor-wide.
 */
#include "Globals.h"

FileClass mainApplFILE;
