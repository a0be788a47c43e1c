// The editor's pieces on the clipboard.
#pragma once

// Removes the editor's pieces from the clipboard.
void ClearClipboardPieces();
// Copies the palette's selected pieces to the clipboard.
void Menu_CopyPieces();
