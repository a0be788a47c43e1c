/*
 * Turns a path chosen in the desktop's dialogs into an engine file record and opens it. Both
 * functions ask first, fill the caller's record second and open it last, so a cancelled dialog
 * leaves that record as it was.
 */
#include "NQ_FileDialogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "NQ_Files.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"

SInt16 GetNewFile(OSType, OSType, FileClass* file, const char* message, const char* defaultName,
                  UInt8 replace)
{
    if (!file) return 2;
    std::string path;
    if (!NQP_SaveFileDialog(MacRomanToUTF8(message ? message : "").c_str(),
                            MacRomanToUTF8(defaultName ? defaultName : "").c_str(), &path))
        return 2;
    struct stat st;
    // Looked up before the open below, which would itself create the file and make any path seem
    // to exist.
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !replace) {
        *file = FileClassOfPath(path.c_str());
        file->isOpen = 0;
        return 1;
    }
    // The type and creator have no place in a Linux file: an empty file is made.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 3;
    // The descriptor only makes or empties the file; OpenFile then opens it again through the
    // record.
    close(fd);
    *file = FileClassOfPath(path.c_str());
    if (OpenFile(file, 1, 0) != noErr) return 3;
    return 1;
}

namespace {

// A file of one of the dialog's types.
bool ShowOfType(const char* path, void* data)
{
    const auto* wanted = static_cast<const std::vector<OSType>*>(data);
    return IsImageFileOfTypes(path, wanted->data(), int(wanted->size()));
}

} // namespace

SInt16 GetOpenFile(char* types, char count, FileClass* file, UInt8 readWrite, UInt8 noFallback)
{
    if (!file) return 2;
    std::vector<OSType> wanted;
    // No type list or no count means any file: the loop is skipped and the dialog gets no filter.
    bool any = !types || count <= 0;
    for (int i = 0; !any && i < count; ++i) {
        OSType t;
        // Copied byte by byte because a char pointer promises no alignment; entry 2 starts at byte
        // 8.
        std::memcpy(&t, types + 4 * i, sizeof t);
        any = t == FourCC("****");
        wanted.push_back(t);
    }
    std::string path;
    if (!NQP_OpenFileDialog("", "", any ? nullptr : ShowOfType, &wanted, &path)) return 2;
    *file = FileClassOfPath(path.c_str());
    if (OpenFile(file, readWrite, noFallback) == noErr) return 1;
    Str255 name;
    CopyCString255(LastPathItem(path.c_str(), 1).c_str(), name);
    AlertDialog(
        JoinPStrs2(PStr("The file \""), name,
                   PStr("\" cannot be opened.  It may be locked, have the wrong permissions, or have no "
                        "resource fork.")),
        kEmptyStr, "OK");
    // The record already names the file here, though it could not be opened.
    return 0;
}
