/*
 * Puts the sample game into the user's data folder and writes the desktop entry that starts it.
 * When the app folder is missing, the whole game is written to a hidden folder beside the target
 * and the items the target lacks are moved in. When it is there, just the program inside it is
 * compared with the given one and replaced if the bytes differ. Both ways end at the desktop
 * entry, which is rewritten only when its text has changed, so a repeated run with nothing new
 * leaves these files alone.
 */
#include "SampleInstall.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

const char kSampleInstallFolderName[] = "Tarnhollow Sample";
const char kSampleDesktopEntryName[] = "tarnhollow-sample.desktop";

namespace {

// An empty file counts as read: copying nothing sets the fail bit of the string stream, which is
// not tested, while `in` stays good. False means that the file did not open or that reading broke
// off.
bool ReadAll(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *bytes = s.str();
    return !in.bad();
}

// Writes beside the target and renames over it, so a reader never sees half a file.
bool WriteReplacing(const std::string& path, const std::string& bytes, fs::perms perms)
{
    // The temporary file lies in the target's own folder because a rename cannot cross file
    // systems. The process id keeps two running installers from writing to the same one.
    const std::string temp = path + ".new-" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        // The flush comes before the test so that an error held back by buffering, such as a full
        // disk, is seen while the old file is still in place.
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code error;
    // The permissions are set before the rename, so the program never appears under its final name
    // without its execute bits.
    fs::permissions(temp, perms, error);
    if (!error) fs::rename(temp, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

const fs::perms kProgramPerms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;

} // namespace

// The two passes must run in this order. A path /a$b becomes "/a\$b" in the first and "/a\\$b" in
// the second; one backslash in the path ends up as four.
std::string DesktopExecValue(const std::string& program)
{
    // Inside the quotes ", `, $ and \ take a backslash; the value's own
    // escaping then doubles every backslash.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

int InstallSampleGame(const std::string& dataHome, const SampleKeys& keys, const std::string& gameProgram,
                      std::string* done)
{
    if (done) done->clear();
    if (dataHome.empty() || dataHome[0] != '/') {
        std::fprintf(stderr, "There is no data folder to install into.\n");
        return -1;
    }
    const std::string folder = dataHome + "/" + kSampleInstallFolderName;
    const std::string app = folder + "/" + kSampleAppName;
    const std::string program = app + "/Contents/MacOS/Tarnhollow";
    std::error_code error;

    if (!fs::exists(app, error)) {
        // Written aside first: only what the folder lacks moves in.
        const std::string aside = dataHome + "/." + kSampleInstallFolderName + "-" + std::to_string(getpid());
        // Clears what an earlier process with the same id may have left. The folder lies in
        // dataHome itself, so the renames below stay close to their target.
        fs::remove_all(aside, error);
        if (WriteSampleGame(aside, keys, gameProgram) != 0) {
            fs::remove_all(aside, error);
            return -1;
        }
        fs::create_directories(folder, error);
        bool moved = !error;
        for (const fs::directory_entry& item : fs::directory_iterator(aside, error)) {
            const fs::path to = fs::path(folder) / item.path().filename();
            // An item the user already has wins; its fresh copy is removed with the aside folder.
            if (fs::exists(to)) continue;
            std::error_code renamed;
            fs::rename(item.path(), to, renamed);
            if (renamed) moved = false;
        }
        fs::remove_all(aside, error);
        if (!moved) {
            std::fprintf(stderr, "Could not install the sample game into \"%s\".\n", folder.c_str());
            return -1;
        }
        if (done) *done = "Installed the sample game in \"" + folder + "\".";
    } else {
        std::string built, installed;
        if (!ReadAll(gameProgram, &built)) {
            std::fprintf(stderr, "Cannot read the game program \"%s\".\n", gameProgram.c_str());
            return -1;
        }
        // A program that is missing or cannot be read counts as different, so it is put back as
        // well.
        if (!ReadAll(program, &installed) || installed != built) {
            fs::create_directories(fs::path(program).parent_path(), error);
            if (!WriteReplacing(program, built, kProgramPerms)) {
                std::fprintf(stderr, "Could not refresh the game program \"%s\".\n", program.c_str());
                return -1;
            }
            if (done) *done = "Refreshed the sample game's program.";
        }
    }

    const std::string applications = dataHome + "/applications";
    fs::create_directories(applications, error);
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Tarnhollow Sample\n"
                              "Comment=The sample game of the Tarn Level Editor\n"
                              "Exec=" +
                              DesktopExecValue(program) +
                              "\n"
                              "Terminal=false\n"
                              "Categories=Game;\n";
    std::string old;
    const std::string entryPath = applications + "/" + kSampleDesktopEntryName;
    // A missing entry fails ReadAll() and is written like a changed one.
    if ((!ReadAll(entryPath, &old) || old != entry) &&
        !WriteReplacing(entryPath, entry,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read)) {
        std::fprintf(stderr, "Could not write the desktop entry \"%s\".\n", entryPath.c_str());
        return -1;
    }
    return 0;
}
