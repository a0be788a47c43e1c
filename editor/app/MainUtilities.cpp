// Utilities of the main program kept from the layout-window design.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MainUtilities.h"

#include "EventHandler.h"
#include "MainProgram.h"
#include "NQ_ArrayClass.h"
#include "NQ_Dialogs.h"
#include "NQ_Files.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"

void DisposeGlobals() {}

void LockLocalPixMaps() {}

void UnlockLocalPixMaps() {}

// Each Str255 is a length byte followed by its characters, so length + 1 bytes are copied each
// way. The fields work on the local copies. The copy back does not look at the button pressed, so
// a caller has to read the returned command to tell Save from Cancel.
OSType AlignmentEnumsDialog(Str255* names)
{
    Str255 values[8];
    for (int i = 0; i < 8; ++i) {
        values[i][0] = 0;
        if (names) std::memcpy(values[i], names[i], size_t(names[i][0]) + 1);
    }
    const char* labels[8] = {"Alignment 1:", "Alignment 2:", "Alignment 3:", "Alignment 4:",
                             "Alignment 5:", "Alignment 6:", "Alignment 7:", "Alignment 8:"};
    const OSType result = FieldsDialog("Alignment Enums", PStr("Set alignment enums:"), "Save", labels,
                                       values, 8, nullptr, nullptr);
    if (names)
        for (int i = 0; i < 8; ++i)
            std::memcpy(names[i], values[i], size_t(values[i][0]) + 1);
    return result;
}

void myFunction()
{
    AlertDialog("This is a test.", "myFunction()", "OK");
}

namespace {

constexpr OSErr nsvErr = -35;

// The second field of a line of the mounts table, its escapes (\\040 for a
// space and the like) undone.
bool MountPointOfLine(const char* line, std::string* out)
{
    const char* field = std::strchr(line, ' ');
    if (!field) return false;
    out->clear();
    for (const char* p = field + 1; *p && *p != ' ' && *p != '\n'; ++p) {
        // An escape is a backslash and three octal digits: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a
        // space. The first digit stops at 3 so that the value fits a byte (\377 is 255). The tests
        // run left to right and fail at the terminating zero, so a line cut short is not read past
        // its end.
        if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
            p[3] <= '7') {
            *out += char((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
            // With the loop's own step this passes all four characters of the escape.
            p += 3;
        } else {
            *out += *p;
        }
    }
    return !out->empty();
}

} // namespace

OSErr GetIndVolume(SInt16 index, std::string* mountPoint)
{
    if (index < 1) return nsvErr;
    FILE* mounts = std::fopen("/proc/self/mounts", "re");
    if (!mounts) return nsvErr;
    char* line = nullptr;
    size_t capacity = 0;
    OSErr err = nsvErr;
    // getline allocates the one buffer and grows it as needed, so it is freed once, after the
    // loop. An index past the last line runs the loop out and leaves nsvErr.
    for (int n = 1; getline(&line, &capacity, mounts) > 0; ++n) {
        if (n != index) continue;
        std::string point;
        if (MountPointOfLine(line, &point)) {
            if (mountPoint) *mountPoint = point;
            err = noErr;
        }
        // The line asked for ends the search even when it held no mount point, and err is then
        // still nsvErr.
        break;
    }
    std::free(line);
    std::fclose(mounts);
    return err;
}

void GetMountedVolumes()
{
    std::string point;
    // The first number without a volume ends the list. The bound keeps ++n inside an SInt16, whose
    // largest value is 32767.
    for (SInt16 n = 1; n < 32767 && GetIndVolume(n, &point) == noErr; ++n) {
        // Shown in Mac Roman, as every alert is; a name without that form stays as it is.
        std::string shown;
        if (!DiskNameToMacRoman(point, &shown)) shown = point;
        const std::string message = "Volume " + std::to_string(n) + ": \"" + shown + "\"";
        AlertDialog(message.c_str(), "GetMountedVolumes()", "OK");
    }
}

OSErr FindAppInDesktopDatabase(OSType creator, FSRef* app)
{
    if (!app) return paramErr;
    return OSErr(LSFindApplicationForInfo(creator, nullptr, app));
}

void AddGuessWord(Array<Str255>* list, const unsigned char* word)
{
    if (!list || !word) return;
    const UInt32 n = list->Size();
    list->Resize(n + 1, 0);
    // A list that did not grow is left as it is, since slot n would not be there to write to.
    if (list->Size() != n + 1) return;
    std::memcpy((*list)[n], word, size_t(word[0]) + 1);
}
