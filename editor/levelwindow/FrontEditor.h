// The editor of the level window in front, which the menus, the palettes and
// the pass act on.
#pragma once

class LevelEditor;

// The editor of the selected level window; null while none is current.
extern LevelEditor* levelEDIT;
