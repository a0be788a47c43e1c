/*
 * Gives the shared front-editor pointer its single definition, null at startup.
 */
#include "FrontEditor.h"

LevelEditor* levelEDIT = nullptr;
