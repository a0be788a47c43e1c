// Piece Sets > Tools > Import Picture: a picture file becomes the current
// custom set's picture, its pieces cut from it by the set's grid.
#pragma once

#include <string>

// Asks for a picture file (PNG, or any kind the sky-map editor imports) and
// imports it into the current set: a picture that is not whole pieces, is
// larger than a set can be, is damaged or of a kind the editor does not read
// is refused in words and the set left as it was; one of more pieces than
// the set has offers to grow the set first. Pieces without a draw property
// are given one from their pixels; the change is said, and Edit > Undo takes
// it back.
void Menu_ImportPicture();
// The same with the file already chosen (a path): what the menu command does
// after its file dialog.
void ImportPieceSetPicture(const std::string& path);
