// The levels-file tests: the editor started once on the installed sample
// game, and before every test the custom levels folder put back as the
// sample installed it, no levels file open and the Trash empty.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileOptions.h"
#include "NQ_PLISTs.h"
#include "NQP_Alert.h"
#include "editor/LevelWindowKit.h"
#include "LevelsFileCommands.h"

namespace editortest {

namespace fs = std::filesystem;

// The password of the sample's protected levels file "Locked Keep".
constexpr const char* kLockedKeepPassword = "Moss&Lantern7";

class LevelsFilesEnvironment : public ::testing::Environment
{
  public:
    static EditorHome& Home()
    {
        static EditorHome home;
        return home;
    }
    static std::string& BuildDir()
    {
        static std::string dir;
        return dir;
    }
    // The levels folder as the sample installed it.
    static std::string Pristine() { return Home().root + "/pristine-levels"; }

    void SetUp() override
    {
        BuildDir() = fs::current_path().string();
        LevelWindowEnvironment::StartOnSampleGame(Home());
        fs::copy(levelsFOLD, Pristine(), fs::copy_options::recursive);
    }
    void TearDown() override { Home().TearDown(); }
};

inline std::string TrashFolder()
{
    return LevelsFilesEnvironment::Home().data + "/Trash";
}

inline std::string LevelsFilePath(const std::string& name)
{
    return levelsFOLD + "/" + name + ".tnhlevels";
}

inline std::string OptionsPath(const std::string& name)
{
    return LevelsFilePath(name) + "/Options.txt";
}

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(folder, ignored))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes an options file of the given keys (in the order given), enciphered
// as the editor does, or as plain bytes.
inline void WriteOptions(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& keys)
{
    PlistTag root;
    for (const auto& [key, value] : keys) {
        if (key == "Version")
            root.NewChar("Version", char(std::stoi(value)));
        else
            root.NewString(key.c_str(), value.c_str());
    }
    fs::create_directories(fs::path(path).parent_path());
    FILE* file = OpenFile(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(root.SaveEncryptedFile(file, optionsCryptKEY), 0);
    EXPECT_EQ(CloseFile(&file), 0);
    root.DeleteChildren();
}

// The keys of an options file in their order, with their values; empty when
// it does not decipher.
inline std::vector<std::pair<std::string, std::string>> ReadOptions(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> keys;
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file) return keys;
    PlistTag root;
    const short read = root.LoadEncryptedFile(file, optionsCryptKEY);
    CloseFile(&file);
    if (read == 0)
        for (unsigned short i = 0; i < root.NumChildren(); ++i) {
            PlistTag* tag = root.GetChild(i);
            keys.emplace_back(tag->GetName(),
                              std::string(reinterpret_cast<const char*>(tag->value + 1), tag->value[0]));
        }
    root.DeleteChildren();
    return keys;
}

inline std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

inline void Queue(NQPResponseKind kind, const std::string& text = "", OSType command = 0)
{
    NQPResponse r;
    r.kind = kind;
    r.text = text;
    r.command = command;
    NQP_ResponderQueue(r);
}
inline void Press(const char (&command)[5])
{
    NQP_ResponderQueue(PressCommand(FourCC(command)));
}
// Answers the new-levels-file question with a name.
inline void AnswerName(const std::string& name)
{
    Queue(kNQPRespondSetText, name, FourCC("inpu"));
    Press("ok  ");
}
inline void Call(void (*proc)(NQPWindow*))
{
    NQPResponse r;
    r.kind = kNQPRespondCall;
    r.proc = proc;
    NQP_ResponderQueue(r);
}
inline void ReturnKey()
{
    NQPResponse r;
    r.kind = kNQPRespondKey;
    r.key = 13;
    NQP_ResponderQueue(r);
}
inline void TypePassword(const std::string& password)
{
    Queue(kNQPRespondType, password);
    Press("ok  ");
}
// Chooses item n of the pop-up with the control ID (signature, id).
inline void PickPopupItem(OSType signature, SInt32 id, int item)
{
    NQPResponse r;
    r.kind = kNQPRespondPopup;
    r.signature = signature;
    r.id = id;
    r.item = item;
    NQP_ResponderQueue(r);
}
// Chooses item n of the levels-file pop-up of the chooser.
inline void PickLevelsFile(int item)
{
    PickPopupItem(kLevelsFilePopupSignature, kLevelsFilePopupControlID, item);
}

// The items of pop-up menu 1000 (a disabled one marked " (off)"), then the
// value of its pop-up control (signature, id) in `window`, as "value N".
inline std::vector<std::string> PopupState(WindowRef window, OSType signature, SInt32 id)
{
    std::vector<std::string> state;
    ControlRef popup = GetControlBySignature(window, signature, id);
    MenuRef menu = GetMenuHandle(1000);
    if (!popup || !menu) return {"no pop-up"};
    for (SInt16 i = 1; i <= SInt16(CountMenuItems(menu)); ++i) {
        Str255 text;
        GetMenuItemText(menu, i, text);
        state.push_back(Text(text) + (IsMenuItemEnabled(menu, i) ? "" : " (off)"));
    }
    state.push_back("value " + std::to_string(GetControlValue(popup)));
    return state;
}

// The width and height a PNG file's header gives; 0, 0 when it has none.
inline std::pair<UInt32, UInt32> PngSize(const std::string& path)
{
    const std::string png = ReadFile(path);
    if (png.size() < 24) return {0, 0};
    auto be32 = [&](size_t at) {
        return (UInt32(UInt8(png[at])) << 24) | (UInt32(UInt8(png[at + 1])) << 16) |
               (UInt32(UInt8(png[at + 2])) << 8) | UInt32(UInt8(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

class LevelsFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CloseAllLevelWindows();
        levelsFILE.clear();
        filePREFS = FilePrefs{};
        newLevelsFileHOOK = nullptr;
        std::error_code ignored;
        fs::remove_all(TrashFolder(), ignored);
        for (const std::string& name : Entries(levelsFOLD))
            fs::remove_all(levelsFOLD + "/" + name, ignored);
        for (const std::string& name : Entries(LevelsFilesEnvironment::Pristine()))
            fs::copy(LevelsFilesEnvironment::Pristine() + "/" + name, levelsFOLD + "/" + name,
                     fs::copy_options::recursive);
        NQP_ResponderClear();
    }
    void TearDown() override
    {
        EXPECT_EQ(NQP_ResponderPending(), 0) << "scripted answers left over";
        CloseAllLevelWindows();
        newLevelsFileHOOK = nullptr;
        // Closed as the program closes it, so that the next test finds the
        // menus as start-up leaves them.
        CloseLevelsFile();
        levelsFILE.clear();
    }
};

} // namespace editortest
