#include "Clipboard.h"

// Stand-in: nothing is put on the clipboard yet.
void ClearClipboardPieces() {}

// Stand-in: the pieces are copied with the piece clipboard.
void Menu_CopyPieces() {}
