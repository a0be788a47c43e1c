// The editor's pieces on the clipboard.
#pragma once

// Removes the editor's pieces from the clipboard.
void ClearClipboardPieces();
