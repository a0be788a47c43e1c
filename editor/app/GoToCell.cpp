#include "GoToCell.h"

#include <algorithm>

#include "EventHandler.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelKeyboard.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"

bool ReadCellNumber(const std::string& text, SInt32* number, std::string* written)
{
    const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    if (first == std::string::npos) return false;
    const std::string t = text.substr(first, last - first + 1);
    const size_t digits = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (t.size() == digits || t.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    // However many digits, a number past any level's edge stays past it.
    long value = 0;
    for (size_t i = digits; i < t.size(); ++i)
        value = std::min<long>(value * 10 + (t[i] - '0'), 32768);
    *number = SInt32(t[0] == '-' ? -value : value);
    if (written) *written = t;
    return true;
}

void Menu_GoToCell()
{
    if (!levelEDIT || !levelEDIT->level) return;
    LevelEditor& editor = *levelEDIT;
    // The fields start at the cell in the view's middle.
    const LevelView view = ViewOf(editor);
    SInt32 column = 0, row = 0;
    view.CellAt(view.left + view.width / 2, view.top + view.height / 2, &column, &row);
    Str255 values[2];
    CopyCString255(std::to_string(column).c_str(), values[0]);
    CopyCString255(std::to_string(row).c_str(), values[1]);
    const char* labels[2] = {"x (column):", "y (row):"};
    // After a refusal the dialog comes back with what was typed, selected, to
    // be typed over or mended.
    SInt32 x = 0, y = 0;
    std::string writtenX, writtenY;
    for (;;) {
        if (FieldsDialog("Go To Cell", PStr("Go to the cell:"), "Go", labels, values, 2, nullptr, nullptr) !=
            FourCC("ok  "))
            return;
        if (!ReadCellNumber(PStrToUTF8(values[0]), &x, &writtenX) ||
            !ReadCellNumber(PStrToUTF8(values[1]), &y, &writtenY)) {
            AlertDialog("A cell is named by two whole numbers, its x and its y.", "", "OK");
            continue;
        }
        if (editor.InLevel(x, y)) break;
        const Level& level = *editor.level;
        const std::string message = "There is no cell " + writtenX + ", " + writtenY + " in this level.";
        const std::string detail = "Its cells run from 0, 0 to " + std::to_string(level.sizeX - 1) + ", " +
                                   std::to_string(level.sizeY - 1) + ".";
        AlertDialog(message.c_str(), detail.c_str(), "OK");
    }
    // The cell cursor goes with the view, so that a key's press acts on the
    // cell typed (in keyboard mode now, or once K turns it on).
    if (editor.keyboardMode) {
        MoveCursor(editor, x, y);
    } else {
        editor.cursorColumn = x;
        editor.cursorRow = y;
    }
    CentreViewOnCell(editor, x, y);
}
