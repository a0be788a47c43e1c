// Stands in for the game: receives the editor's test-run event and shows
// which level of which levels file it was asked to play. It listens on the
// socket of the signature in its bundle's Contents/Info.plist, runs as one
// instance, and quits when its window is closed or on SIGTERM.
//
// Each event raises the window and writes one line, the levels file's and
// the level's names in UTF-8 separated by a tab, to standard output and,
// when TNH_STANDIN_LOG names a file, appends it there. When
// TNH_STANDIN_SCREENSHOT names a file, the window's picture is saved there
// after each event.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Events.h"
#include "NQP_Paint.h"
#include "NQP_Window.h"

#include "NQ_FileClass.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTestRunID = NQPCode("TNTR");
constexpr uint32_t kTypeText = NQPCode("TEXT");
constexpr size_t kParamSize = 288;
constexpr size_t kLevelOffset = 256;
constexpr int16_t kWidth = 640, kHeight = 480;

struct Name
{
    std::string utf8; // as shown
    bool refused;     // may not become a path item
};

struct Received
{
    int count = 0;
    Name levelsFile, level;
    std::string lookedIn; // the custom levels folder used
    std::string path;     // the level's file, when both names passed
    bool found = false;
};

std::string bundle; // the ".app" folder
NQPWindow* window = nullptr;
Received last;
bool quitting = false;

// ---- the bundle --------------------------------------------------------------------

std::string BundleOfExecutable()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    // <bundle>/Contents/MacOS/<name>
    return self.parent_path().parent_path().parent_path().string();
}

bool ReadSignature(const std::string& app, uint32_t* signature)
{
    FILE* file = std::fopen((app + "/Contents/Info.plist").c_str(), "rb");
    if (!file) return false;
    PlistTag root;
    const bool loaded = root.LoadFile(file) == 0;
    std::fclose(file);
    unsigned char text[256] = {};
    const bool found = loaded && root.GetString("CFBundleSignature", text, 0) && text[0] == 4;
    root.DeleteChildren();
    if (!found) return false;
    *signature = (uint32_t(text[1]) << 24) | (uint32_t(text[2]) << 16) | (uint32_t(text[3]) << 8) | text[4];
    return true;
}

// The custom levels folder: beside the application when it is there, else
// in the game's Application Support folder.
std::string CustomLevelsFolder()
{
    const std::string beside = fs::path(bundle).parent_path().string() + "/TNH Custom Levels";
    std::error_code error;
    if (fs::is_directory(beside, error)) return beside;
    const std::string data = GetUserDataPath();
    return data.empty() ? std::string() : data + "/Tarnhollow/TNH Custom Levels";
}

// ---- what arrived ------------------------------------------------------------------

// A name for a line of text: control characters would break the line apart.
std::string OnOneLine(std::string utf8)
{
    for (char& c : utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return utf8;
}

Name NameOf(const unsigned char* bytes, size_t length)
{
    return Name{OnOneLine(MacRomanToUTF8(bytes, length)), !IsValidFileName(bytes, length)};
}

void Look(const unsigned char* file, size_t fileLength, const unsigned char* level, size_t levelLength)
{
    last.lookedIn = CustomLevelsFolder();
    last.path.clear();
    last.found = false;
    if (last.levelsFile.refused || last.level.refused || last.lookedIn.empty()) return;
    // Only names that passed the check are joined, with their extensions.
    std::string folderName(reinterpret_cast<const char*>(file), fileLength);
    folderName += ".tnhlevels";
    std::string levelName(reinterpret_cast<const char*>(level), levelLength);
    levelName += ".plist";
    std::string folder;
    if (!JoinPathName(last.lookedIn, folderName.c_str(), &folder) ||
        !JoinPathName(folder, levelName.c_str(), &last.path))
        return;
    struct stat st;
    last.found = stat(last.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void WriteLine()
{
    const std::string line = last.levelsFile.utf8 + "\t" + last.level.utf8 + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    const char* log = std::getenv("TNH_STANDIN_LOG");
    if (!log || !*log) return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write, so a reader never sees half a line.
    const ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

// ---- the window --------------------------------------------------------------------

void Fill(const NQPPixMap& map, NQPRect r, uint32_t colour)
{
    r.top = std::max(r.top, map.bounds.top);
    r.left = std::max(r.left, map.bounds.left);
    r.bottom = std::min(r.bottom, map.bounds.bottom);
    r.right = std::min(r.right, map.bounds.right);
    for (int v = r.top; v < r.bottom; v++) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(map.baseAddr) + v * map.rowBytes);
        std::fill(row + r.left, row + r.right, colour);
    }
}

void Text(const NQPPixMap& map, int16_t h, int16_t v, const std::string& text, int16_t size, uint8_t face,
          uint32_t colour)
{
    const NQPTextStyle style{nullptr, size, face};
    NQP_PaintText(&map, nullptr, h, v, text.c_str(), &style, colour);
}

std::string Quoted(const Name& name)
{
    return "\xE2\x80\x9C" + name.utf8 + "\xE2\x80\x9D" + (name.refused ? "   (refused name)" : "");
}

void Draw()
{
    const NQPPixMap& map = NQP_GetWindowPort(window)->pixMap;
    const uint32_t ink = 0x202830, soft = 0x5A6470, good = 0x1E7A3A, bad = 0xA8322A;
    Fill(map, NQPRect{0, 0, kHeight, kWidth}, 0xF4F1E8);
    Fill(map, NQPRect{0, 0, 96, kWidth}, 0x2E4A62);
    Text(map, 32, 52, "Tarnhollow", 30, kNQPFaceBold, 0xFFFFFF);
    Text(map, 32, 80, "Stand-in game: it shows which level the editor asked it to play.", 14, 0, 0xD8E2EA);

    int16_t v = 150;
    if (last.count == 0) {
        Text(map, 32, v, "Waiting for a test run from the level editor.", 16, 0, soft);
        NQP_FlushWindow(window, nullptr);
        return;
    }
    Text(map, 32, v, "Levels file", 13, kNQPFaceBold, soft);
    Text(map, 32, v + 26, Quoted(last.levelsFile), 18, 0, last.levelsFile.refused ? bad : ink);
    v += 76;
    Text(map, 32, v, "Level", 13, kNQPFaceBold, soft);
    Text(map, 32, v + 26, Quoted(last.level), 18, 0, last.level.refused ? bad : ink);
    v += 76;
    Text(map, 32, v, "Level file", 13, kNQPFaceBold, soft);
    if (last.levelsFile.refused || last.level.refused)
        Text(map, 32, v + 26, "Not looked for: a name was refused.", 16, 0, bad);
    else if (last.lookedIn.empty())
        Text(map, 32, v + 26, "Not looked for: there is no custom levels folder.", 16, 0, bad);
    else
        Text(map, 32, v + 26, last.found ? "Found." : "Not found.", 16, kNQPFaceBold,
             last.found ? good : bad);
    if (!last.path.empty()) Text(map, 32, v + 50, last.path, 11, 0, soft);
    Text(map, 32, kHeight - 24, "Test runs received: " + std::to_string(last.count), 12, 0, soft);
    NQP_FlushWindow(window, nullptr);
}

// ---- events -------------------------------------------------------------------------

int16_t TestRunHandler(const NQPAppleEvent* event, NQPAppleEvent*, intptr_t)
{
    unsigned char block[kParamSize] = {};
    size_t actual = 0;
    const int16_t err = NQP_AEGetNthItem(event, 1, kTypeText, block, sizeof block, &actual);
    if (err != 0) return err;
    const unsigned char* file = block + 1;
    const size_t fileLength = block[0];
    const unsigned char* level = block + kLevelOffset + 1;
    const size_t levelLength = std::min<size_t>(block[kLevelOffset], 31);
    last.count++;
    last.levelsFile = NameOf(file, fileLength);
    last.level = NameOf(level, levelLength);
    Look(file, fileLength, level, levelLength);
    Draw();
    NQP_ShowWindow(window);
    NQP_SelectWindow(window);
    WriteLine();
    const char* shot = std::getenv("TNH_STANDIN_SCREENSHOT");
    if (shot && *shot) NQP_SaveWindowPicture(window, shot);
    return 0;
}

int16_t QuitHandler(const NQPAppleEvent*, NQPAppleEvent*, intptr_t)
{
    quitting = true;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bundle = BundleOfExecutable();
    uint32_t signature = 0;
    if (bundle.empty() || !ReadSignature(bundle, &signature)) {
        std::fprintf(stderr, "Tarnhollow (stand-in): no \"CFBundleSignature\" in %s/Contents/Info.plist.\n",
                     bundle.c_str());
        return 1;
    }
    NQP_InstallQuitSources();
    NQP_AEInstallEventHandler(NQPCode("aevt"), NQPCode("quit"), QuitHandler, 0);
    NQP_AEInstallEventHandler(signature, kTestRunID, TestRunHandler, 0);
    const int16_t listening = NQP_AEListen(signature);
    if (listening == kNQPAESocketInUse) return 0; // the game already runs: that one gets the events
    if (listening != 0) {
        std::fprintf(stderr, "Tarnhollow (stand-in): cannot listen for test runs (%d).\n", int(listening));
        return 1;
    }
    if (!NQP_InitApplication(argc, argv)) {
        NQP_AEStopListening();
        return 1;
    }
    window = NQP_NewWindow(80, 80, kWidth, kHeight, 32, kNQPWindowHasCloseBox);
    NQP_SetWindowTitle(window, "Tarnhollow");
    Draw();
    NQP_ShowWindow(window);

    while (!quitting) {
        NQP_Pump();
        NQPEvent e;
        while (!quitting && NQP_NextEvent(&e)) {
            if (e.eventClass == kNQPClassAppleEvent)
                NQP_AEProcessQueued(e.aeRef);
            else if (e.eventClass == kNQPClassMouse && e.kind == kNQPMouseDown && e.part == kNQPInGoAway &&
                     e.window == window)
                quitting = true;
        }
        if (!quitting) NQP_WaitNextTick();
    }
    NQP_AEStopListening();
    NQP_DisposeWindow(window);
    return 0;
}
