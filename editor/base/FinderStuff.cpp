/*
 * Turns dropped URI lists, files and property codes into Apple-event records and sends those
 * records to an application. Text passes through PathsOfURIList and FileRefOfPath to become file
 * items, and CopyItems then carries the items of lists and specifiers into larger records or
 * events. SendAppleEvent decides by the target signature, so requests addressed to the Finder end
 * there with an error code. Where several steps can fail, FailOSErr throws and the same function
 * catches and returns the code, while EventPtr disposes of unfinished records.
 */
#include "FinderStuff.h"

#include <cstring>
#include <memory>

#include "NQP_AppleEvents.h"

namespace {

struct EventDeleter
{
    void operator()(AppleEvent* e) const { NQP_AEDisposeEvent(e); }
};
using EventPtr = std::unique_ptr<AppleEvent, EventDeleter>;

// Each type here needs a size in GetSizeFromIconType: without one its expected size is 0, and
// BuildIconSuiteFromAEDesc refuses any member that has bytes.
constexpr OSType kIconTypes[] = {FourCC("ICN#"), FourCC("icl4"), FourCC("icl8"),
                                 FourCC("ics#"), FourCC("ics4"), FourCC("ics8"),
                                 FourCC("icm#"), FourCC("icm4"), FourCC("icm8")};

// Item `index` of a record when it is one of `types`: its type and bytes.
bool ItemOfTypes(const AppleEvent* record, long index, const OSType* types, size_t count, OSType* type,
                 std::string* bytes)
{
    for (size_t t = 0; t < count; ++t) {
        size_t size = 0;
        // With a null buffer the call only asks for the size, so the string can be sized before
        // the bytes are fetched. A non-zero result moves on to the next type.
        if (NQP_AEGetNthItem(record, index, types[t], nullptr, 0, &size) != 0) continue;
        bytes->assign(size, '\0');
        NQP_AEGetNthItem(record, index, types[t], bytes->data(), size, &size);
        *type = types[t];
        return true;
    }
    return false;
}

// Copies a specifier's or a file list's items onto the end of another record.
void CopyItems(const AppleEvent* from, AppleEvent* to)
{
    // Only these two kinds are carried over; an item of another type, such as an icon member, is
    // left out without an error.
    static const OSType kTypes[] = {kPropertyItem, kFileItem};
    long count = 0;
    if (NQP_AECountItems(from, &count) != 0) return;
    // Items are numbered from 1, so the count itself is the last valid index.
    for (long i = 1; i <= count; ++i) {
        OSType type = 0;
        std::string bytes;
        if (ItemOfTypes(from, i, kTypes, 2, &type, &bytes))
            NQP_AEAddItem(to, type, bytes.data(), bytes.size());
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of a "file:" URI; false for any other URI, another host,
// a bad escape or an escaped NUL.
bool PathOfFileURI(const std::string& uri, std::string* path)
{
    std::string rest;
    if (uri.rfind("file://", 0) == 0) {
        rest = uri.substr(7);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos) return false;
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return false;
        rest = rest.substr(slash);
    } else if (uri.rfind("file:/", 0) == 0) {
        rest = uri.substr(5);
    } else {
        return false;
    }
    path->clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        // Only a bare '?' or '#' ends the path. One written as "%3F" or "%23" is decoded below and
        // stays part of the file name.
        if (rest[i] == '?' || rest[i] == '#') break;
        if (rest[i] != '%') {
            *path += rest[i];
            continue;
        }
        // Both digits must exist: a text ending in "%4" is refused, while "%20" gives 2 * 16 + 0 =
        // 32, a space.
        if (i + 2 >= rest.size()) return false;
        const int hi = HexDigit(rest[i + 1]), lo = HexDigit(rest[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        *path += char(hi * 16 + lo);
        i += 2;
    }
    return !path->empty() && (*path)[0] == '/';
}

// The local paths of a text/uri-list, in order.
std::vector<std::string> PathsOfURIList(const char* uriList)
{
    std::vector<std::string> paths;
    // Null gives the same empty list as a text naming no file, so BuildHFSDescList answers both
    // with kBadDragFlavorErr.
    if (!uriList) return paths;
    const std::string text(uriList);
    size_t start = 0;
    // A text ending in a newline gets one more pass with an empty line, which is ignored; `start`
    // then lies past the end and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::string path;
        // A line that gives no local path is dropped without failing the list. Whether the file
        // exists is tested later, in FileRefOfPath.
        if (!line.empty() && line[0] != '#' && PathOfFileURI(line, &path)) paths.push_back(path);
        start = end + 1;
    }
    return paths;
}

OSErr FileRefOfPath(const std::string& path, FSRef* file)
{
    const FSRef ref = FSRefOfPath(path.c_str());
    if (!FSRefIsValid(&ref)) return fnfErr;
    *file = ref;
    return noErr;
}

} // namespace

void FailOSErr(OSErr err)
{
    if (err != noErr) throw OSErrFailure{err};
}

// The '#' types hold a one-bit image and a mask of equal size: 'ICN#' is 32 x 32 / 8 = 128 bytes,
// twice. The others have 4 or 8 bits a pixel and no mask.
SInt32 GetSizeFromIconType(OSType type)
{
    switch (type) {
    case FourCC("ICN#"):
        return 256;
    case FourCC("icl4"):
        return 512;
    case FourCC("icl8"):
        return 1024;
    case FourCC("ics#"):
        return 64;
    case FourCC("ics4"):
        return 128;
    case FourCC("ics8"):
        return 256;
    case FourCC("icm#"):
        return 48;
    case FourCC("icm4"):
        return 96;
    case FourCC("icm8"):
        return 192;
    default:
        return 0;
    }
}

OSErr GetDropFSSpec(const char* uriList, FSRef* file)
{
    if (!uriList || !file) return paramErr;
    const std::vector<std::string> paths = PathsOfURIList(uriList);
    if (paths.empty()) return kBadDragFlavorErr;
    // Only the first local path counts: when its file is missing the result is fnfErr, even if a
    // later one exists.
    return FileRefOfPath(paths[0], file);
}

OSErr InitFinderAE()
{
    return HaveScriptableFinder() ? OSErr(noErr) : OSErr(kFinderNotRunningErr);
}

OSErr MakePropertySpecifierForSpecifier(OSType property, const AppleEvent* container, AppleEvent** spec)
{
    if (!spec) return paramErr;
    *spec = nullptr;
    EventPtr made(NQP_AECreateEvent(kSpecifierClass, kPropertyItem));
    // The code is stored with its highest byte first, whatever the machine's byte order:
    // 0x01020304 becomes 1, 2, 3, 4.
    const UInt8 code[4] = {UInt8(property >> 24), UInt8(property >> 16), UInt8(property >> 8),
                           UInt8(property)};
    NQP_AEAddItem(made.get(), kPropertyItem, code, 4);
    // The container's items follow the property, which keeps the chain innermost first: a file's
    // icon is 'prop' and then 'fsrf'. They are copies, so the caller still owns the container.
    if (container) CopyItems(container, made.get());
    *spec = made.release();
    return noErr;
}

OSErr MakeSpecifierForSelection(AppleEvent** spec)
{
    return MakePropertySpecifierForSpecifier(kSelectionProperty, nullptr, spec);
}

OSErr MakeSpecifierForFile(const FSRef* file, AppleEvent** spec)
{
    if (!spec) return paramErr;
    *spec = nullptr;
    if (!FSRefIsValid(file)) return fnfErr;
    AppleEvent* made = NQP_AECreateEvent(kSpecifierClass, kFileItem);
    // The path's length is given without its closing NUL, so a reader of the item must go by the
    // size.
    NQP_AEAddItem(made, kFileItem, file->path, std::strlen(file->path));
    *spec = made;
    return noErr;
}

OSErr BuildIconSuiteFromAEDesc(const AppleEvent* desc, IconSuite* suite)
{
    if (!desc || !suite) return paramErr;
    long count = 0;
    if (NQP_AECountItems(desc, &count) != 0) return kAEDescNotFoundErr;
    // Members gather here and reach `suite` only at the end, so a record without icons leaves it
    // untouched too. A type that occurs twice gives two members.
    IconSuite made;
    for (long i = 1; i <= count; ++i) {
        OSType type = 0;
        std::string bytes;
        if (!ItemOfTypes(desc, i, kIconTypes, std::size(kIconTypes), &type, &bytes)) continue;
        if (SInt32(bytes.size()) != GetSizeFromIconType(type)) return paramErr;
        made.members.emplace_back(type, std::move(bytes));
    }
    if (made.members.empty()) return kAEDescNotFoundErr;
    *suite = std::move(made);
    return noErr;
}

OSErr AddSpecToDescList(const FSRef* file, AppleEvent* list)
{
    if (!list) return paramErr;
    if (!FSRefIsValid(file)) return fnfErr;
    NQP_AEAddItem(list, kFileItem, file->path, std::strlen(file->path));
    return noErr;
}

OSErr BuildHFSDescList(const char* uriList, AppleEvent** list)
{
    if (!list) return paramErr;
    *list = nullptr;
    const std::vector<std::string> paths = PathsOfURIList(uriList);
    if (paths.empty()) return kBadDragFlavorErr;
    EventPtr made(NQP_AECreateEvent(kFileListClass, kFileListClass));
    try {
        for (const std::string& path : paths) {
            FSRef file;
            // One missing file abandons the whole list, and `made` disposes of the items already
            // added.
            FailOSErr(FileRefOfPath(path, &file));
            FailOSErr(AddSpecToDescList(&file, made.get()));
        }
    } catch (const OSErrFailure& failure) {
        return failure.err;
    }
    *list = made.release();
    return noErr;
}

OSErr MakeAppleEvent(OSType eventClass, OSType eventID, AppleEvent** event)
{
    if (!event) return paramErr;
    *event = NQP_AECreateEvent(eventClass, eventID);
    NQP_AESetTarget(*event, kFinderSignature, 0);
    return noErr;
}

OSErr SendAppleEvent(const AppleEvent* event, AppleEvent*)
{
    if (!event) return paramErr;
    UInt32 signature = 0;
    SInt32 pid = 0;
    NQP_AEGetTarget(event, &signature, &pid);
    // This test precedes the general send, so a Finder event never reaches the sockets. The pid
    // read above plays no part in the choice.
    if (signature == kFinderSignature) return kFinderNotRunningErr;
    if (signature == 0) return paramErr;
    return OSErr(NQP_AESendToSignature(signature, event, 0));
}

OSErr CloneMoveDescList(const AppleEvent* list, const FSRef* destFolder, Boolean move)
{
    if (!list || !destFolder) return paramErr;
    AppleEvent* raw = nullptr;
    try {
        FailOSErr(MakeAppleEvent(FourCC("core"), move ? FourCC("move") : FourCC("clon"), &raw));
        EventPtr event(raw);
        CopyItems(list, event.get());
        if (!FSRefIsValid(destFolder)) FailOSErr(fnfErr);
        // The folder travels as a parameter, apart from the items, so it cannot be taken for one
        // of the files to copy.
        NQP_AEPutParam(event.get(), FourCC("insh"), kFileItem, destFolder->path,
                       std::strlen(destFolder->path));
        FailOSErr(SendAppleEvent(event.get(), nullptr));
    } catch (const OSErrFailure& failure) {
        return failure.err;
    }
    return noErr;
}

Boolean FinderIsRunning()
{
    return 0;
}

Boolean HaveScriptableFinder()
{
    // InitFinderAE takes its answer from here, but SendAppleEvent compares the signature itself:
    // changing this value alone lets no request through.
    return 0;
}

OSErr GetIconSuiteFromFinder(const FSRef* file, IconSuite* suite)
{
    if (!suite) return paramErr;
    AppleEvent *fileSpec = nullptr, *iconSpec = nullptr, *raw = nullptr;
    try {
        FailOSErr(MakeSpecifierForFile(file, &fileSpec));
        // Each record gets its holder as soon as it is made, so a throw from any later step
        // disposes of all those before it.
        EventPtr fileHolder(fileSpec);
        FailOSErr(MakePropertySpecifierForSpecifier(kIconImageProperty, fileSpec, &iconSpec));
        EventPtr iconHolder(iconSpec);
        FailOSErr(MakeAppleEvent(FourCC("core"), FourCC("getd"), &raw));
        EventPtr event(raw);
        CopyItems(iconSpec, event.get());
        EventPtr reply(NQP_AECreateEvent(FourCC("aevt"), FourCC("ansr")));
        // The event is addressed to the Finder, so this throws and the reply is not read.
        FailOSErr(SendAppleEvent(event.get(), reply.get()));
        FailOSErr(BuildIconSuiteFromAEDesc(reply.get(), suite));
    } catch (const OSErrFailure& failure) {
        return failure.err;
    }
    return noErr;
}

OSErr HandleDragCloneMove(const char* uriList, const FSRef* destFolder, Boolean move)
{
    AppleEvent* list = nullptr;
    const OSErr err = BuildHFSDescList(uriList, &list);
    if (err != noErr) return err;
    // CloneMoveDescList copies the items into its own event, so the list remains this function's
    // to dispose of.
    EventPtr holder(list);
    return CloneMoveDescList(list, destFolder, move);
}
