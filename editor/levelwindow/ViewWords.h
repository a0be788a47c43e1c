// The level view's state in words: the line the window's status strip shows
// and a reader hears as its status bar, and the longer words a reader is
// told as the view's description.
#pragma once

#include <string>

class LevelEditor;

// The view's state in one line, as the window's status strip shows it and a
// reader hears it: the scale ("1:1", "1/4"), the current layer (hidden,
// locked), what a press does (the tool, with the stamp's fill mode, or the
// block carried), and with `cellShown` the cursor's or the pointer's cell and
// room with the piece there on the current layer, or when it has none there
// the piece on top and its layer.
std::string StatusLine(const LevelEditor& editor, bool cellShown);
// The view's state in words for a reader: the status `line` (StatusLine's),
// the cells the view shows, the other layers hidden or dimmed, every piece at
// the cell where there are several, the level's edge the cursor's last move
// was stopped at, the brush, the selection, and which placement of a found
// piece is shown and where, while the level is as it was counted.
std::string ViewStatus(const LevelEditor& editor, bool cellShown, const std::string& line);
