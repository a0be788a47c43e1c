#include "Clipboard.h"

// Stand-in: nothing is put on the clipboard yet.
void ClearClipboardPieces() {}
