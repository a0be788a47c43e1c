#include "FileOptions.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Globals.h"
#include "NQ_DataUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_TextUtils.h"
#include "NQ_Windows.h"

FilePrefs filePREFS;
int optionsERROR = 0;

namespace {

constexpr const char kOptionsFileName[] = "Options.txt";

// What "Options.txt" of diskFILE held when this program last read or wrote
// it: its key is the one every file of that levels file is written under.
FilePrefs diskPREFS;
std::string diskFILE;
bool diskWHOLE = false; // the file held every key

bool SameText(const unsigned char* a, const unsigned char* b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

bool SamePrefs(const FilePrefs& a, const FilePrefs& b)
{
    return a.version == b.version && SameText(a.cryptKey, b.cryptKey) && SameText(a.startLevel, b.startLevel);
}

void NoteOptionsOnDisk(const FilePrefs& prefs)
{
    diskPREFS = prefs;
    diskFILE = levelsFILE;
}

// The password stays in memory only while its file is open.
void ClearFilePrefs(FilePrefs* prefs)
{
    SecureZero(prefs, sizeof *prefs);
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

// Whether the deciphered text ends with the root dictionary's closing tag.
bool EndsWithClosingTag(TextBuffer& text)
{
    static const char kClose[] = "</dict>";
    const size_t closeLength = sizeof kClose - 1;
    const unsigned char* start = text.Start();
    const unsigned char* end = start + text.DataSize();
    while (end > start &&
           (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n' || end[-1] == 0))
        --end;
    return size_t(end - start) >= closeLength && std::memcmp(end - closeLength, kClose, closeLength) == 0;
}

// Reads "Options.txt" of the open levels file into `prefs`: false when it is
// missing, empty, does not decipher or parse, or holds an over-long value.
bool ReadOptionsFile(FilePrefs* prefs, bool* whole = nullptr)
{
    FILE* file = OpenFileInDirectory(kOptionsFileName, levelsFILE, "rb");
    if (!file) return false;
    TextBuffer text;
    const short loaded = text.LoadFile(file, 0);
    CloseFile(&file);
    // Nothing enciphered is this short (a file of no bytes holds no keys at all).
    bool ok = loaded == 0 && text.DataSize() >= 32;
    PlistTag root;
    if (ok) {
        text.CryptData(optionsCryptKEY);
        // The reader takes a text cut short as far as it goes: a file cut before
        // its "Crypt Key" would read as one without a password.
        ok = EndsWithClosingTag(text) && root.LoadBuffer(&text) == 0;
        std::memset(text.Start(), 0, size_t(text.DataSize()));
    }
    if (ok) {
        char version = 0;
        root.GetChar("Version", &version, 0);
        prefs->version = SInt8(version);
        ok = ReadStr31(root, "Crypt Key", prefs->cryptKey) &&
             ReadStr31(root, "Start Level", prefs->startLevel);
        if (whole)
            *whole = root.FindChar("Version", 0) && root.FindString("Crypt Key", 0) &&
                     root.FindString("Start Level", 0);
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
        AlertDialog("The options of the levels file cannot be read: no levels file is open.", "", "OK");
        return 1;
    }
    ClearFilePrefs(&filePREFS);
    diskFILE.clear();
    bool whole = false;
    if (!ReadOptionsFile(&filePREFS, &whole)) {
        ClearFilePrefs(&filePREFS);
        SetLevelsFileNameParam();
        const std::string where = levelsFILE + "/" + kOptionsFileName;
        AlertDialog("The options of the levels file \"^0\" cannot be read: their file is missing, damaged, "
                    "cut short or not a plain file.",
                    where.c_str(), "OK");
        return 2;
    }
    NoteOptionsOnDisk(filePREFS);
    diskWHOLE = whole;
    if (!EmptyString(filePREFS.cryptKey)) {
        SetLevelsFileNameParam();
        if (PasswordDialog(PStr("\"^0\" is encrypted with a password:"), filePREFS.cryptKey) !=
            FourCC("ok  ")) {
            ClearFilePrefs(&filePREFS);
            return 2;
        }
    }
    return 0;
}

SInt16 WriteFileOptions()
{
    if (!IsPathOpen(levelsFILE)) return 0;
    // Nothing new to say: the file stays as it is, even when another editor
    // changed it since.
    std::string path;
    if (diskFILE == levelsFILE && diskWHOLE && SamePrefs(filePREFS, diskPREFS) &&
        JoinPathName(levelsFILE, kOptionsFileName, &path) && IsOwnRegularFile(path.c_str()))
        return 0;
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
            if (closed != 0) optionsERROR = errno;
        } else {
            optionsERROR = errno;
        }
    }
    root.DeleteChildren();
    if (result == 0) {
        NoteOptionsOnDisk(filePREFS);
        diskWHOLE = true;
    }
    return result;
}

SInt16 SaveFileOptions()
{
    optionsERROR = 0;
    const SInt16 result = WriteFileOptions();
    // A save the designer declined, or refused with its own alert, says no more.
    if (result != 0 && optionsERROR != ECANCELED) {
        if (optionsERROR != 0) {
            const std::string message = "The options of the levels file \"" +
                                        LastPathItem(levelsFILE.c_str(), 0) + "\" (" + kOptionsFileName +
                                        ") could not be saved: " + FileErrorText(optionsERROR) + ".";
            AlertDialog(message.c_str(), (levelsFILE + "/" + kOptionsFileName).c_str(), "OK");
        } else {
            const std::string message = "The options of the levels file \"" +
                                        LastPathItem(levelsFILE.c_str(), 0) +
                                        "\" could not be saved: a value holds a character their file "
                                        "cannot store (<, >, a tab or a line break).";
            AlertDialog(message.c_str(), (levelsFILE + "/" + kOptionsFileName).c_str(), "OK");
        }
    }
    return result;
}

bool OptionsKeyChangedOnDisk()
{
    if (diskFILE.empty() || diskFILE != levelsFILE) return false;
    FilePrefs now;
    bool changed;
    {
        // A look at the key is no read of the file's options.
        UnrecordedReads look;
        changed = ReadOptionsFile(&now) && !SameText(now.cryptKey, diskPREFS.cryptKey);
    }
    ClearFilePrefs(&now);
    return changed;
}

bool StartLevelIsMissing()
{
    if (!IsPathOpen(levelsFILE) || filePREFS.startLevel[0] == 0) return false;
    const std::string name =
        std::string(reinterpret_cast<const char*>(filePREFS.startLevel) + 1, filePREFS.startLevel[0]) +
        ".plist";
    std::string path;
    // A name no level can have names none.
    return !JoinPathName(levelsFILE, name.c_str(), &path) || !IsOwnRegularFile(path.c_str());
}
