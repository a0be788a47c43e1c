#include "NQ_Preferences.h"

#include <cstdio>
#include <string_view>

#include "NQ_AudioPreferences.h"
#include "NQ_Dialogs.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_TextUtils.h"

MainPrefs mainPREFS;
Byte prefsNEW = 0;

namespace {
size_t Count(std::string_view text, std::string_view what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Whether every dictionary and array the text opens is closed. The reader
// takes a text that stops early as far as it goes; a preference file cut
// short (a full disk, a copy broken off) must load nothing instead.
bool IsWhole(TextBuffer& buffer)
{
    std::string_view text(reinterpret_cast<const char*>(buffer.Start()), size_t(buffer.DataSize()));
    return Count(text, "<dict>") == Count(text, "</dict>") &&
           Count(text, "<array>") == Count(text, "</array>");
}
} // namespace

MainPrefs::MainPrefs() : fullScreen(0), altGraphics(0), monitorMode(0) {}

void MainPrefs::SetFileName(const char* name)
{
    fileName = name ? name : "";
}

std::string MainPrefs::FilePath()
{
    std::string folder = GetPreferencesPath();
    std::string path;
    // The name is checked where it meets the folder: one that could not be a
    // file name gives no path, and so no file.
    if (folder.empty() || !JoinPathName(folder, (fileName + ".plist").c_str(), &path)) return std::string();
    return path;
}

// The two broken invariants Load and Save share, with the same texts: 0 when
// a file name is set and a tree was given.
short MainPrefs::CheckReady(PlistTag* tree) const
{
    if (fileName.empty()) {
        ErrorDialog("Must call MainPrefs::SetFileName() before MainPrefs:Load()", "", 0, 1);
        return -1;
    }
    if (!tree) {
        ErrorDialog("MainPrefs:Load() requires a valid PLIST dictionary to return custom prefs.", "", 0, 1);
        return -2;
    }
    return 0;
}

short MainPrefs::Load(PlistTag* tree)
{
    if (short refused = CheckReady(tree)) return refused;
    std::string path = FilePath();
    FILE* file = path.empty() ? nullptr : OpenFile(path.c_str(), "rb");
    if (!file) {
        Defaults(true);
        return -3;
    }
    // Text that is not a whole property list leaves the tree empty, so every
    // key below keeps its value.
    TextBuffer text;
    if (text.LoadFile(file, 0) != 0 || !IsWhole(text) || tree->LoadBuffer(&text) != 0) tree->DeleteChildren();
    char mode = char(monitorMode);
    tree->GetChar("Monitor Mode", &mode, 0);
    monitorMode = Byte(mode);
    tree->GetBoolean("Full Screen", &fullScreen, 0);
    tree->GetPoint("Window Size", &windowSIZE);
    if (APPL.hasOnlinePrefs) LoadOnlinePrefs(tree);
    LoadAudioPrefs(tree);
    CloseFile(&file);
    return 0;
}

short MainPrefs::Save(PlistTag* tree)
{
    if (short refused = CheckReady(tree)) return refused;
    std::string path = FilePath();
    // A stream on a temporary file: the old file is replaced only once the
    // new one is completely written.
    FILE* file = path.empty() ? nullptr : OpenFile(path.c_str(), "wb");
    if (!file) return -3;
    tree->SetChar("Monitor Mode", char(monitorMode));
    tree->SetBoolean("Full Screen", fullScreen);
    tree->SetPoint("Window Size", windowSIZE);
    if (APPL.hasOnlinePrefs) SaveOnlinePrefs(tree);
    SaveAudioPrefs(tree);
    short written = tree->SaveFile(file);
    short closed = CloseFile(&file);
    return written == 0 && closed == 0 ? 0 : -3;
}

void MainPrefs::Defaults(Boolean full)
{
    monitorMode = 1;
    if (full) fullScreen = 1;
    altGraphics = 1;
}

Boolean MainPrefs::FullScreen()
{
    return fullScreen;
}

void SaveOnlinePrefs(PlistTag* tree)
{
    if (tree) tree->FindDictionary("Online Prefs", 1);
}

void LoadOnlinePrefs(PlistTag*) {}

void NewOnlinePrefs() {}

void DefaultPrefs(Boolean full)
{
    mainPREFS.Defaults(full);
}

void CheckPrefsLockedVolume() {}
