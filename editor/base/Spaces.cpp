/*
 * Keeps a list of rectangles for a window, each able to hold one file with its icons, and apart
 * from that a list of controls that take drops. InitSpaces comes first: it makes the list and
 * installs the handler that later fills a space. SendSetterToSelf then posts an event with the
 * window's ID, the index and the path, and DoAESetSpace unpacks it and stores the file through
 * SetSpaceIndex. The getters and WhichSpace read the same map, while the drop targets sit in a
 * record reached through the window's reference constant.
 */
#include "Spaces.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "NQ_PlatformTypes.h"
#include "NQP_AppleEvents.h"
#include "NQP_Window.h"

namespace {

struct DropSpace
{
    Rect rect;
    bool hasFile = false;
    FSRef file{};
    IconSuite icons;
};

// The spaces of each window, under the window's ID (never reused, unlike an address).
std::map<UInt32, std::vector<DropSpace>> spaces;

constexpr OSErr resNotFound = -192;

UInt32 IDOf(WindowRef window)
{
    NQPWindow* w = PlatformWindow(window);
    return NQP_IsWindow(w) ? NQP_WindowID(w) : 0;
}

// The pointer leads into the window's vector, so it must not be kept past an InitSpaces call for
// that window. Index 1 is entry 0; zero, negative and too large indexes give null.
DropSpace* SpaceOf(WindowRef window, SInt16 index)
{
    const UInt32 id = IDOf(window);
    if (!id) return nullptr;
    auto it = spaces.find(id);
    if (it == spaces.end() || index < 1 || size_t(index) > it->second.size()) return nullptr;
    return &it->second[size_t(index - 1)];
}

} // namespace

OSErr InitSpaces(WindowRef window, const Rect* rects, SInt16 count)
{
    const UInt32 id = IDOf(window);
    if (!id || count < 0 || (count > 0 && !rects)) return paramErr;
    if (count == 0) {
        spaces.erase(id);
        return noErr;
    }
    std::vector<DropSpace>& list = spaces[id];
    // Whole entries are replaced, so files and icons from an earlier setup go away with the old
    // rectangles.
    list.assign(size_t(count), DropSpace{});
    for (SInt16 i = 0; i < count; ++i)
        list[size_t(i)].rect = rects[i];
    // The list is already stored here, so an error from this call concerns the handler alone.
    return OSErr(NQP_AEInstallEventHandler(kSpaceSetterClass, kSpaceSetterID, DoAESetSpace, 0));
}

OSErr SetSpaceIndex(WindowRef window, SInt16 index, const FSRef* file, const IconSuite* icons)
{
    DropSpace* space = SpaceOf(window, index);
    if (!space) return kNoSuchSpaceErr;
    // Both checks come before the first write, so a refused file leaves the former contents in
    // place.
    if (!FSRefIsValid(file)) return fnfErr;
    space->file = *file;
    space->hasFile = true;
    // Without new icons the old ones are cleared, or the new file would be paired with the
    // previous file's icons.
    space->icons = icons ? *icons : IconSuite{};
    return noErr;
}

OSErr GetSpaceRect(WindowRef window, SInt16 index, Rect* rect)
{
    const DropSpace* space = SpaceOf(window, index);
    if (!space) return kNoSuchSpaceErr;
    if (rect) *rect = space->rect;
    return noErr;
}

OSErr GetSpaceSpec(WindowRef window, SInt16 index, FSRef* file)
{
    const DropSpace* space = SpaceOf(window, index);
    if (!space) return kNoSuchSpaceErr;
    if (!space->hasFile) return fnfErr;
    if (file) *file = space->file;
    return noErr;
}

OSErr GetSpaceIconSuite(WindowRef window, SInt16 index, IconSuite* icons)
{
    const DropSpace* space = SpaceOf(window, index);
    if (!space) return kNoSuchSpaceErr;
    if (space->icons.members.empty()) return resNotFound;
    if (icons) *icons = space->icons;
    return noErr;
}

// Right and bottom edges lie outside, so a point where two rectangles touch belongs to one alone.
// Where they overlap, the lower index wins.
SInt16 WhichSpace(WindowRef window, Point where)
{
    // A window that is not known gives ID 0, which InitSpaces refuses to store, so nothing is
    // found for it.
    auto it = spaces.find(IDOf(window));
    if (it == spaces.end()) return 0;
    for (size_t i = 0; i < it->second.size(); ++i) {
        const Rect& r = it->second[i].rect;
        if (where.h >= r.left && where.h < r.right && where.v >= r.top && where.v < r.bottom)
            return SInt16(i + 1);
    }
    return 0;
}

OSErr SendSetterToSelf(WindowRef window, SInt16 index, const FSRef* file)
{
    if (!SpaceOf(window, index)) return kNoSuchSpaceErr;
    if (!FSRefIsValid(file)) return fnfErr;
    AppleEvent* event = NQP_AECreateEvent(kSpaceSetterClass, kSpaceSetterID);
    const UInt32 id = IDOf(window);
    // The event is handled later, so it carries the window's ID; a pointer could be stale by then.
    NQP_AEPutParam(event, FourCC("wind"), FourCC("long"), &id, sizeof id);
    NQP_AEPutParam(event, FourCC("indx"), FourCC("shor"), &index, sizeof index);
    // The path goes without its closing zero; the handler cuts its buffer to the size it receives.
    NQP_AEPutParam(event, FourCC("data"), kFileItem, file->path, std::strlen(file->path));
    NQP_AEPost(event);
    return noErr;
}

OSErr DoAESetSpace(const AppleEvent* event, AppleEvent*, intptr_t)
{
    UInt32 id = 0;
    SInt16 index = 0;
    size_t size = 0;
    if (NQP_AEGetParam(event, FourCC("wind"), FourCC("long"), &id, sizeof id, &size) != 0 ||
        size != sizeof id)
        return kAEDescNotFoundErr;
    if (NQP_AEGetParam(event, FourCC("indx"), FourCC("shor"), &index, sizeof index, &size) != 0 ||
        size != sizeof index)
        return kAEDescNotFoundErr;
    std::string path(kFSRefPathSize, '\0');
    if (NQP_AEGetParam(event, FourCC("data"), kFileItem, path.data(), path.size() - 1, &size) != 0 ||
        size >= path.size())
        return kAEDescNotFoundErr;
    path.resize(size);
    const FSRef file = FSRefOfPath(path.c_str());
    WindowRef window = EngineWindow(NQP_WindowFromID(id));
    // The file manager gives no icons here: the space then holds its file without one.
    IconSuite icons;
    const bool hasIcons = GetIconSuiteFromFinder(&file, &icons) == noErr;
    // SetSpaceIndex checks window, index and file again, since the window or its spaces may have
    // changed after the event was posted.
    return SetSpaceIndex(window, index, &file, hasIcons ? &icons : nullptr);
}

// ---- drop targets ----------------------------------------------------------------------

namespace {
WindowDragData* DragDataOf(WindowRef window)
{
    // The cast is unchecked: a reference constant that is not null must point to a WindowDragData.
    return window ? static_cast<WindowDragData*>(NQP_GetWindowRefCon(PlatformWindow(window))) : nullptr;
}
} // namespace

void SetDropTargetControl(ControlRef control, WindowRef window)
{
    WindowDragData* data = DragDataOf(window);
    if (!data || !control) return;
    for (UInt32 i = 0; i < data->dropTargets.Size(); ++i)
        if (data->dropTargets[i] == control) return;
    const UInt32 n = data->dropTargets.Size();
    data->dropTargets.Resize(n + 1, 0);
    data->dropTargets[n] = control;
}

ControlRef CheckDropTargetControl(WindowRef window, Point where)
{
    WindowDragData* data = DragDataOf(window);
    if (!data) return nullptr;
    for (UInt32 i = 0; i < data->dropTargets.Size(); ++i) {
        const Rect r = GetControlBounds(data->dropTargets[i]);
        if (where.h >= r.left && where.h < r.right && where.v >= r.top && where.v < r.bottom)
            return data->dropTargets[i];
    }
    return nullptr;
}
