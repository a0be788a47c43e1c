// What a screen reader finds in a window whose content the program draws
// itself (the GL palettes, the piece-set palette): named parts with their
// rectangles, each pressed as a click on it. The windows themselves are
// heard by their role (a frame, a dialog, an alert) and named by their title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NQP_Types.h"

enum : uint8_t {
    kNQPPartButton = 0, // pressed to act
    kNQPPartChoice = 1, // one of a group, the chosen one checked (a tool)
    kNQPPartItem = 2,   // an item of a collection, the chosen ones checked (a piece)
    kNQPPartText = 3,   // words to read (a page), its text in `text`
};

struct NQPAccessiblePart
{
    std::string name; // UTF-8
    NQPRect bounds;   // window-local
    uint8_t role = kNQPPartButton;
    bool enabled = true;
    bool checked = false;
    bool focused = false; // the part the keys move over: a reader is told when it changes
    std::string text;     // a text part's words (UTF-8), read as a document's

    bool operator==(const NQPAccessiblePart& o) const
    {
        return name == o.name && bounds.top == o.bounds.top && bounds.left == o.bounds.left &&
               bounds.bottom == o.bounds.bottom && bounds.right == o.bounds.right && role == o.role &&
               enabled == o.enabled && checked == o.checked && focused == o.focused && text == o.text;
    }
};

// Replaces the parts the window publishes; the same parts again cost a
// comparison, so a palette may publish them every time it draws. A part
// newly focused is announced as the focus.
void NQP_SetAccessibleParts(NQPWindow* window, const std::vector<NQPAccessiblePart>& parts);
const std::vector<NQPAccessiblePart>& NQP_AccessibleParts(const NQPWindow* window);
// The window's content described to readers (UTF-8): a change is told to
// them as it is made, the same text again costs a comparison.
void NQP_SetAccessibleDescription(NQPWindow* window, const char* text);
// The window's name for a reader where its title alone does not say whose it
// is (UTF-8): the window and its content, a picture the program draws, are
// heard by it; the title shown stays. A change is told to readers.
void NQP_SetAccessibleName(NQPWindow* window, const char* text);
// Presses a part as a screen reader does: a click of the left button at its
// centre, through the window's own input. False for no such part.
bool NQP_PressAccessiblePart(NQPWindow* window, int index);
