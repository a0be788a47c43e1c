#include "FileOptions.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "Commands.h"
#include "Globals.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"

FilePrefs filePREFS;

namespace {

constexpr const char kOptionsFileName[] = "Options.txt";

// The password stays in memory only while its file is open.
void ClearFilePrefs(FilePrefs* prefs)
{
    volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(prefs);
    for (size_t i = 0; i < sizeof *prefs; ++i)
        bytes[i] = 0;
}

// A string key into a Str31: true when absent (left empty) or when it fits;
// false for a longer value, which must not read as "no password".
bool ReadStr31(PlistTag& root, const char* key, unsigned char* out)
{
    out[0] = 0;
    PlistTag* tag = root.FindString(key, 0);
    if (!tag) return true;
    if (tag->value[0] > 31) return false;
    std::memcpy(out, tag->value, size_t(tag->value[0]) + 1);
    return true;
}

// Reads "Options.txt" of the open levels file into `prefs`: false when it is
// missing, empty, does not decipher or parse, or holds an over-long value.
bool ReadOptionsFile(FilePrefs* prefs)
{
    FILE* file = OpenFileInDirectory(kOptionsFileName, levelsFILE, "rb");
    if (!file) return false;
    struct stat info;
    // A file of no bytes holds no keys at all: not one this program wrote.
    const bool empty = fstat(fileno(file), &info) != 0 || info.st_size == 0;
    PlistTag root;
    const short read = empty ? -1 : root.LoadEncryptedFile(file, optionsCryptKEY);
    CloseFile(&file);
    bool ok = read == 0;
    if (ok) {
        char version = 0;
        root.GetChar("Version", &version, 0);
        prefs->version = SInt8(version);
        ok = ReadStr31(root, "Crypt Key", prefs->cryptKey) &&
             ReadStr31(root, "Start Level", prefs->startLevel);
    }
    root.DeleteChildren();
    return ok;
}

void SetLevelsFileNameParam()
{
    Str255 name;
    CopyCString255(LastPathItem(levelsFILE.c_str(), 0).c_str(), name);
    ParamText_(name, nullptr, nullptr, nullptr);
}

} // namespace

SInt16 LoadFileOptions()
{
    if (!IsPathOpen(levelsFILE)) {
        SetLevelsFileNameParam();
        AlertDialog("The file \"^0\" is closed.", "LoadFileOptions()", "OK");
        return 1;
    }
    ClearFilePrefs(&filePREFS);
    if (!ReadOptionsFile(&filePREFS)) {
        ClearFilePrefs(&filePREFS);
        AlertDialog("Failed to load levels file options.", "LoadFileOptions()", "OK");
        CloseLevelsFile();
        return 2;
    }
    if (!EmptyString(filePREFS.cryptKey)) {
        SetLevelsFileNameParam();
        if (PasswordDialog(PStr("\"^0\" is encrypted with a password:"), filePREFS.cryptKey) !=
            FourCC("ok  ")) {
            ClearFilePrefs(&filePREFS);
            CloseLevelsFile();
            return 2;
        }
    }
    return 0;
}

SInt16 SaveFileOptions()
{
    if (!IsPathOpen(levelsFILE)) return 0;
    SInt16 result = -1;
    // A value with a character the text cannot hold would come back cut short:
    // the tree is built whole before the file is touched.
    PlistTag root;
    bool built = IsPlistStorable(filePREFS.cryptKey) && IsPlistStorable(filePREFS.startLevel);
    built = built && root.SetChar("Version", char(filePREFS.version)) == 0;
    built = built && root.SetString("Crypt Key", filePREFS.cryptKey) == 0;
    built = built && root.SetString("Start Level", filePREFS.startLevel) == 0;
    if (built) {
        if (FILE* file = OpenFileInDirectory(kOptionsFileName, levelsFILE, "wb")) {
            // A failed write leaves the stream in error: closing it then keeps the old file.
            const short written = root.SaveEncryptedFile(file, optionsCryptKEY);
            const SInt16 closed = CloseFile(&file);
            if (written == 0 && closed == 0) result = 0;
        }
    }
    root.DeleteChildren();
    if (result != 0) AlertDialog("Failed to save levels file options.", "SaveFileOptions()", "OK");
    return result;
}
