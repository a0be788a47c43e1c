// The manual's window: the pages of a folder of Markdown files shown as the
// toolkit reads Markdown, with their pictures, links between pages, Back,
// Forward and Contents, and Find over every page. It is a window of the
// toolkit's own widgets, read by keys and by a screen reader as they are.
#pragma once

// Shows the manual window (made on the first call; later calls bring it to
// the front with the keyboard) at `page`, a file of `folderUtf8` with an
// optional "#heading" (the heading's words in lower case, spaces as "-").
// The folder's "README.md" is the contents. False, and nothing shown, when
// the page cannot be read; `reason` (size `reasonSize`) then says why.
bool NQP_ShowManual(const char* folderUtf8, const char* page, char* reason, int reasonSize);

// Whether the manual window is shown.
bool NQP_ManualShown();

// Hides the manual window, as its close box does.
void NQP_HideManual();
