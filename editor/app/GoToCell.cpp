#include "GoToCell.h"

#include <cerrno>
#include <cstdlib>

#include "EventHandler.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"

bool ReadCellNumber(const std::string& text, SInt32* number)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno != 0 || value < -32768 || value > 32767) return false;
    while (*end == ' ')
        ++end;
    if (*end != 0) return false;
    *number = SInt32(value);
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
    for (;;) {
        if (FieldsDialog("Go To Cell", PStr("Go to the cell:"), "Go", labels, values, 2, nullptr, nullptr) !=
            FourCC("ok  "))
            return;
        if (!ReadCellNumber(PStrToUTF8(values[0]), &x) || !ReadCellNumber(PStrToUTF8(values[1]), &y)) {
            AlertDialog("A cell is named by two whole numbers, its x and its y.", "", "OK");
            continue;
        }
        if (editor.InLevel(x, y)) break;
        const Level& level = *editor.level;
        const std::string message =
            "There is no cell " + std::to_string(x) + ", " + std::to_string(y) + " in this level.";
        const std::string detail = "Its cells run from 0, 0 to " + std::to_string(level.sizeX - 1) + ", " +
                                   std::to_string(level.sizeY - 1) + ".";
        AlertDialog(message.c_str(), detail.c_str(), "OK");
    }
    CentreViewOnCell(editor, x, y);
}
