// The File Options and password tests: the levels-file kit, plus the files of
// a levels file read as a whole and deciphered under a key.
#pragma once

#include "LevelsFileLock.h"

#include <map>
#include <string>
#include <vector>

#include "FileCommands.h"
#include "LevelsTransaction.h"
#include "NQ_TextUtils.h"
#include "editor/levelsfiles/LevelsFilesKit.h"
#include "LevelsFileCommands.h"

namespace editortest {

// File > Options... and File > Password...
constexpr SInt16 kFileMenu = 129, kFileOptionsItem = 8, kFilePasswordItem = 10;

// Every regular file under `root` by its path relative to it, but the lock
// of the editor that has the file open.
inline std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (it->is_regular_file() && it->path().filename() != kLevelsFileLockName)
            files[fs::relative(it->path(), root).string()] = ReadFile(it->path().string());
    return files;
}

// The text of a file's bytes deciphered under `key` (plain for ""), or "" when
// it is too short to be enciphered or does not parse.
inline std::string Deciphered(const std::string& bytes, const std::string& key)
{
    if (bytes.size() < 32) return std::string();
    TextBuffer text;
    text.LoadData(bytes.data(), long(bytes.size()));
    Str31 password;
    CopyCString(key.c_str(), password);
    text.CryptData(password);
    const std::string plain(reinterpret_cast<const char*>(text.Start()), size_t(text.DataSize()));
    PlistTag root;
    const bool parses = root.LoadBuffer(&text) == 0;
    root.DeleteChildren();
    return parses ? plain : std::string();
}

inline bool IsPlist(const std::string& relative)
{
    return fs::path(relative).extension() == ".plist";
}
inline bool IsSkyMap(const std::string& relative)
{
    return relative.rfind("Sky Maps/", 0) == 0;
}

// Opens a levels file of the sample, typing its password when it has one.
inline bool OpenWithPassword(const std::string& name, const std::string& password)
{
    if (!password.empty()) TypePassword(password);
    return Menu_OpenLevelsFile(name.c_str());
}

// The levels file put back as the sample installed it, closed.
inline void RestoreLevelsFile(const std::string& name)
{
    CloseAllLevelWindows();
    levelsFILE.clear();
    filePREFS = FilePrefs{};
    std::error_code ignored;
    fs::remove_all(LevelsFilePath(name), ignored);
    fs::copy(LevelsFilesEnvironment::Pristine() + "/" + name + ".tnhlevels", LevelsFilePath(name),
             fs::copy_options::recursive);
}

inline std::string OptionsKey(const std::string& name)
{
    for (const auto& [key, value] : ReadOptions(OptionsPath(name)))
        if (key == "Crypt Key") return value;
    return std::string();
}

inline void Key(int key)
{
    NQPResponse r;
    r.kind = kNQPRespondKey;
    r.key = key;
    NQP_ResponderQueue(r);
}

// Answers the new-password dialog with a password typed twice, then Set.
inline void AnswerNewPassword(const std::string& password)
{
    Queue(kNQPRespondType, password);
    Key(9);
    Queue(kNQPRespondType, password);
    ReturnKey();
}

class FileCommands : public LevelsFiles
{
  protected:
    void TearDown() override
    {
        levelsTransactionHOOK = nullptr;
        LevelsFiles::TearDown();
    }
};

} // namespace editortest
