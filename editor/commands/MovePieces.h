// Paste of pieces: the clipboard's block of pieces moved over the palette
// selection, with every placement of those pieces in the open levels file renumbered.
#pragma once

// Moves the clipboard's pieces over the palette selection.
void Menu_PastePieces();
