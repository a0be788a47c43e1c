/*
 * Moves the editor's settings between memory and the preference file by way of a property-list
 * tree. Load copies the tree into the PREFS fields and a few globals; Fill builds the tree back
 * from them, for Save to write and for Text to render. SaveWhenChanged compares that text with the
 * one kept at the last load or save, so a setting added to Fill is watched for changes without
 * further code.
 */
#include "Preferences.h"

#include <string>

#include "Globals.h"
#include "NQ_PLISTs.h"
#include "NQ_TextUtils.h"
#include "NQ_Preferences.h"

Preferences PREFS;

Preferences::Preferences() : roomGrid(0), highContrast(0), pieceParams(0) {}

void Preferences::Defaults()
{
    pieceParams = 1;
    roomGrid = 0;
    highContrast = 0;
}

UInt8 Preferences::Load()
{
    PlistTag tree;
    if (mainPREFS.Load(&tree) != 0) {
        tree.DeleteChildren();
        Defaults();
        prefsNEW = 1;
        return 0;
    }

    std::string path;
    tree.GetFilePath("TNH Application", &path, 0);
    mainApplFILE = FileClassOfPath(path.c_str());

    PlistTag* recent = tree.FindDictionary("Recent Windows", 1);
    const UInt16 count = recent ? recent->NumChildren() : 0;
    recentWindow.ManualInit(count);
    recentWindow.SetName("recentWindow", -1);
    for (UInt16 i = 0; i < count; ++i)
        recent->GetChild(i)->GetName(recentWindow[i]);

    PlistTag* view = tree.FindDictionary("View", 1);
    pieceParams = 1;
    roomGrid = 0;
    view->GetBoolean("Piece Params", &pieceParams, 0);
    view->GetBoolean("Room Grid", &roomGrid, 0);
    // A size no window could have is no size.
    Point size{0, 0};
    levelWindowSize = Point{0, 0};
    // A stored 600 by 500 fails the 640 minimum and leaves 0 by 0, which Fill does not write.
    if (view->GetPoint("Level Window Size", &size) && size.h >= 640 && size.v >= 448 && size.h <= 8192 &&
        size.v <= 8192)
        levelWindowSize = size;

    if (PlistTag* preview = tree.FindDictionary("Preview", 0)) {
        long skill = skillLEVEL;
        if (preview->GetLong("Skill", &skill, 0)) skillLEVEL = skill >= 0 && skill <= 2 ? UInt8(skill) : 0;
    }

    PlistTag* sets = tree.FindDictionary("PieceSets", 1);
    highContrast = 0;
    sets->GetBoolean("High Contrast", &highContrast, 0);

    tree.DeleteChildren();
    // Taken once all the fields are set, so that the values just loaded do not count as a change.
    written = Text();
    return 1;
}

void Preferences::Fill(PlistTag* tree)
{
    tree->SetFilePath("TNH Application", PathOfFSRef(&mainApplFILE.ref).c_str());

    PlistTag* recent = tree->NewDictionary("Recent Windows");
    for (UInt32 i = 0; i < recentWindow.Size(); ++i) {
        // The first byte is the length and the characters follow it. A zero among them would cut
        // the name short as a C string, so such a name is skipped.
        const std::string name(reinterpret_cast<const char*>(recentWindow[i] + 1), recentWindow[i][0]);
        if (name.find('\0') == std::string::npos && IsPlistStorable(name.c_str()))
            recent->NewString(name.c_str(), "");
    }

    PlistTag* view = tree->NewDictionary("View");
    view->NewBoolean("Piece Params", pieceParams);
    view->NewBoolean("Room Grid", roomGrid);
    if (levelWindowSize.h > 0 && levelWindowSize.v > 0) view->SetPoint("Level Window Size", levelWindowSize);

    PlistTag* preview = tree->NewDictionary("Preview");
    preview->NewNumber("Skill", skillLEVEL);

    PlistTag* sets = tree->NewDictionary("PieceSets");
    sets->NewBoolean("High Contrast", highContrast);
}

std::string Preferences::Text()
{
    PlistTag tree;
    Fill(&tree);
    mainPREFS.AddKeys(&tree);
    TextBuffer buffer;
    tree.SaveBuffer(&buffer);
    tree.DeleteChildren();
    return std::string(reinterpret_cast<const char*>(buffer.Start()), size_t(buffer.DataSize()));
}

void Preferences::Save()
{
    PlistTag tree;
    Fill(&tree);
    // The kept text moves on only when the write succeeded; after a failure it still differs, and
    // SaveWhenChanged tries again.
    if (mainPREFS.Save(&tree) == 0) written = Text();
    tree.DeleteChildren();
}

void Preferences::SaveWhenChanged()
{
    const auto now = std::chrono::steady_clock::now();
    // Comparing means building the whole tree as text, so the main loop's passes within a second
    // of the last look stop here.
    if (now - lastLook < std::chrono::seconds(1)) return;
    lastLook = now;
    if (Text() != written) Save();
}

void SavePreferences()
{
    PREFS.Save();
}

void LoadPreferences()
{
    PREFS.Load();
}

void SavePreferencesWhenChanged()
{
    PREFS.SaveWhenChanged();
}
