/*
 * Exports the open level as a PNG in two stages: the menu command gathers a scale and a path
 * through dialogs, then hands both to a writer that draws the picture and reports progress or
 * failure. The scales offered are those the level image code does not refuse for this level, and
 * the chosen one travels through the dialog as its title, which is matched back to a divisor
 * afterwards. The ".png" ending is settled before the writer runs, so the path asked about is the
 * path written.
 */
#include "ExportImage.h"

#include <algorithm>
#include <vector>

#include "ChooserDialog.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "MenuIDs.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_LevelImage.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Menus.h"
#include "NQ_Dialogs.h"
#include "NQ_Windows.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"

namespace {

// A level with more cells than this shows its export's progress.
constexpr SInt64 kProgressCells = 100000;

bool EndsWithPNG(const std::string& path)
{
    // Without this, the subtraction below would wrap for a shorter path and substr would throw.
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    // The unsigned char parameter keeps the bytes of non-ASCII names from reaching tolower as
    // negative values, which is undefined. "Map.PNG" passes as well as "Map.png".
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return end == ".png";
}

} // namespace

std::vector<ImageScale> ImageScalesOf(const LevelEditor& editor)
{
    std::vector<ImageScale> scales;
    const Level* level = editor.level;
    if (!level) return scales;
    const SInt32 whole = LevelImagePixelACell(*level);
    for (SInt32 d : kLevelImageScales)
        if (d != whole && LevelImageRefusal(*level, d).empty())
            scales.push_back({d == 1 ? std::string("1:1") : "1/" + std::to_string(d), d});
    if (whole > 0 && LevelImageRefusal(*level, whole).empty()) scales.push_back({"Whole Level", whole});
    return scales;
}

bool ExportLevelImage(LevelEditor& editor, SInt32 divisor, std::string path)
{
    Level* level = editor.level;
    if (!level) return false;
    if (!EndsWithPNG(path)) path += ".png";
    // Widened before multiplying so that large sides cannot overflow. A 400 by 250 level is
    // exactly 100000 cells and shows no progress; 401 by 250 does.
    const bool showProgress = SInt64(level->sizeX) * level->sizeY > kProgressCells;
    SInt32 shownPercent = 0;
    if (showProgress) {
        OpenProgressDialog("Export Level as Image", 0, "Drawing the level\xC9", 1);
        SetControlValues(progressBAR, 0, 0, 100);
    }
    std::string why;
    const LevelImageResult result = WriteLevelImage(
        *level, path, divisor, editor.hiddenLayers,
        LevelImageView{level->destRect.right - level->destRect.left,
                       level->destRect.bottom - level->destRect.top},
        [&](SInt32 done, SInt32 rows) {
            if (!showProgress) return true;
            // Row 50 of 200 gives 25. The 64-bit product keeps tall pictures from overflowing, and
            // the max guards against dividing by zero rows.
            const SInt32 percent = SInt32(SInt64(done) * 100 / std::max<SInt32>(rows, 1));
            if (shownPercent >= percent) SystemIdle(); // a Stop or an Escape seen between steps too
            // The bar moves one step a call, so it catches up here: with 40 rows, the first
            // finished row gives 2 percent and two steps.
            for (; shownPercent < percent; ++shownPercent)
                UpdateProgressDialog("Drawing the level\xC9", 1);
            // Stopped, the picture's path keeps what it held.
            return !ProgressStopAsked();
        },
        &why);
    if (showProgress) CloseProgressDialog();
    // A cancelled export returns false without an alert, since the user asked for it.
    if (result == LevelImageResult::kWritten || result == LevelImageResult::kCancelled)
        return result == LevelImageResult::kWritten;
    AlertDialogUTF8("The level cannot be exported as the picture \"" + path + "\".", why, "OK");
    return false;
}

void Menu_ExportLevelImage()
{
    if (!levelEDIT || !levelEDIT->level) return;
    LevelEditor& editor = *levelEDIT;
    const std::vector<ImageScale> scales = ImageScalesOf(editor);
    if (scales.empty()) {
        AlertDialogUTF8("The level cannot be exported as a picture.", LevelImageRefusal(*editor.level, 1),
                        "OK");
        return;
    }
    ChooserDialog chooser;
    if (!OpenChooserDialog(&chooser, PStr("Export"), " Level as Image", "Export Level as Image",
                           kImageScalePopupID))
        return;
    // A placeholder, then the title set literally: "1/2" holds a key's mark.
    for (const ImageScale& s : scales)
        SetMenuItemText(chooser.menu, AppendMenuItem(chooser.menu, PStr(" ")), PStr(s.title.c_str()));
    Str255 chosen;
    const OSType answer =
        RunChooserDialog(&chooser, "Scale", chosen, kImageScaleSignature, kImageScaleControlID);
    CloseChooserDialog(&chooser, false);
    if (answer != FourCC("ok  ")) return;
    // The first byte of a Pascal string is its length: "1/2" arrives as 3 followed by three
    // characters.
    const std::string title(reinterpret_cast<const char*>(chosen + 1), chosen[0]);
    const auto scale =
        std::find_if(scales.begin(), scales.end(), [&](const ImageScale& s) { return s.title == title; });
    if (scale == scales.end()) return;
    Str31 name;
    editor.level->GetName(name);
    std::string path;
    if (!NQP_SaveFileDialog(
            "Export the level as a PNG picture",
            (MacRomanToUTF8(std::string(reinterpret_cast<const char*>(name + 1), name[0])) + ".png").c_str(),
            &path))
        return;
    // The dialog asked about the name as typed: the one the ending makes is asked about here.
    if (!EndsWithPNG(path)) {
        // ExportLevelImage finds the ending already there and adds no second one.
        path += ".png";
        if (FileExists(path.c_str())) {
            const std::string name = path.substr(path.rfind('/') + 1);
            std::string shown;
            // A name with no Mac Roman form is shown by its original bytes.
            if (!UTF8ToMacRoman(name, shown)) shown = name;
            const std::string question =
                "\"" + shown + "\" is already there. Replace it with the picture of the level?";
            dlogPARAMS.SetOKString("Replace");
            dlogPARAMS.cancelIsDefault = 1;
            if (ConfirmDialog(question.c_str(), 0) != FourCC("ok  ")) return;
        }
    }
    ExportLevelImage(editor, scale->divisor, path);
}
