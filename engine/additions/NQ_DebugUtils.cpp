/*
 * Shows debug values in dialogs and moves text and plist data to and from files on the desktop.
 * The DebugDialog overloads here turn numbers into text and hand on to the overloads that take
 * strings. Both ExportFile methods share one helper that picks the name, opens, writes and closes,
 * while ImportFile reads one fixed file name. File operations return 0 on success, or -1 after an
 * alert.
 */
#include "NQ_DebugUtils.h"

#include <cstdio>
#include <string>

#include "NQ_Report.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_TextUtils.h"

unsigned char DebugDialog(const char* message, long value, unsigned char flag)
{
    char detail[32];
    std::snprintf(detail, sizeof detail, "%d", int(value));
    return DebugDialog(message, detail, flag);
}

unsigned char DebugDialog(long message, long value, unsigned char flag)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", int(message));
    return DebugDialog(text, value, flag);
}

// The message is a Pascal string, so the number is made into one too: a length byte, then the
// characters, with no terminator. A value of 42 becomes 2, '4', '2'.
unsigned char DebugDialog(const unsigned char* message, long value, unsigned char flag)
{
    char detail[32];
    std::snprintf(detail, sizeof detail, "%d", int(value));
    unsigned char p[33];
    int n = 0;
    for (; detail[n] && n < 32; ++n)
        p[n + 1] = static_cast<unsigned char>(detail[n]);
    p[0] = static_cast<unsigned char>(n);
    return DebugDialog(message, p, flag);
}

// ---- files on the desktop ------------------------------------------------------------

namespace {

// Writes through the save path under name + ".plist" on the desktop; an
// existing file keeps its place and the new one takes a free name.
template <typename Write> short ExportToDesktop(const char* name, Write write)
{
    const std::string desktop = PathOfFSRef(&desktopFOLD.ref);
    std::string fileName = std::string(name ? name : "") + ".plist";
    // The tests run left to right, and UniqueFileName comes last because it may change fileName;
    // it sees only a usable name and folder. An empty name is refused, as it would give a bare
    // ".plist".
    if (desktop.empty() || !name || !*name || !IsValidFileName(fileName.c_str()) ||
        UniqueFileName(&fileName, desktop, 1) != noErr) {
        AlertDialog("Unable to create an output file.", "", "OK");
        return -1;
    }
    FILE* file = OpenFileInDirectory(fileName.c_str(), desktop, "wb");
    if (!file) {
        AlertDialog("Unable to create an output file.", "", "OK");
        return -1;
    }
    const short written = write(file);
    // CloseFile stands first so that the file is closed even when the write failed. A failed close
    // counts as a failed export, since buffered data may be written only then.
    if (CloseFile(&file) != 0 || written != 0) {
        AlertDialog("Unable to create an output file.", "", "OK");
        return -1;
    }
    return 0;
}

} // namespace

short TextBuffer::ExportFile(const char* name)
{
    return ExportToDesktop(name, [this](FILE* file) { return SaveFile(file); });
}

short PlistTag::ExportFile(const char* name)
{
    return ExportToDesktop(name, [this](FILE* file) { return SaveFile(file); });
}

// Looks only for version.plist on the desktop and loads it into this tag.
short PlistTag::ImportFile()
{
    const std::string desktop = PathOfFSRef(&desktopFOLD.ref);
    if (desktop.empty() || !FileExistsInDirectory("version.plist", desktop)) {
        AlertDialog("Couldn't find the specified plist file.", "", "OK");
        return -1;
    }
    FILE* file = OpenFileInDirectory("version.plist", desktop, "rb");
    // LoadFile runs only on an open file, so the branch below closes the file only if it was
    // opened.
    if (!file || LoadFile(file) != 0) {
        if (file) CloseFile(&file);
        AlertDialog("Couldn't open the specified plist file.", "", "OK");
        return -1;
    }
    CloseFile(&file);
    return 0;
}
