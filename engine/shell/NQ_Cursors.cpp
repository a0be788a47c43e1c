/*
 * Turns PNG pictures from the bundle into colour cursors and passes showing, hiding and disposal
 * on to the platform layer. Both getters end in one loader, which makes sure the hot-spot table
 * has been read, decodes the picture, repacks its pixels and asks the platform for a cursor. A
 * failure on the way gives null.
 */
#include "NQ_Cursors.h"

#include <map>
#include <string>

#include "NQ_FileClass.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PLISTs.h"
#include "NQP_Cursor.h"

namespace {

std::map<std::string, Point>& HotSpots()
{
    static std::map<std::string, Point> spots;
    return spots;
}
bool hotSpotsRead = false;

std::string CursorsFolder()
{
    return GetResourcesPath() + "/Cursors";
}

CCrsrHandle LoadCursor(const std::string& name)
{
    LoadCursorHotSpots();
    const std::string path = CursorsFolder() + "/" + name + ".png";
    int width = 0, height = 0;
    UInt8* rgba = LoadPNG(path.c_str(), &width, &height, 0, nullptr, nullptr);
    if (!rgba) return nullptr;
    if (width > kMaxCursorSide || height > kMaxCursorSide) {
        delete[] rgba;
        return nullptr;
    }
    std::string argbBytes(size_t(width) * size_t(height) * 4, '\0');
    UInt32* argb = reinterpret_cast<UInt32*>(argbBytes.data());
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const UInt8* p = rgba + i * 4;
        // R, G, B, A bytes become one 0xAARRGGBB word: 10 20 30 FF (hex) gives 0xFF102030.
        argb[i] = (UInt32(p[3]) << 24) | (UInt32(p[0]) << 16) | (UInt32(p[1]) << 8) | UInt32(p[2]);
    }
    delete[] rgba;
    Point hot{0, 0};
    auto found = HotSpots().find(name);
    if (found != HotSpots().end()) hot = found->second;
    NQPCursor* made = NQP_NewCursor(argb, width, height, hot.h, hot.v);
    if (!made) return nullptr;
    CCrsr* cursor = new CCrsr;
    cursor->cursor = made;
    cursor->width = SInt16(width);
    cursor->height = SInt16(height);
    int h = 0, v = 0;
    // Read back from the made cursor, so the record holds the hot spot the platform kept, which
    // need not be the one asked for.
    NQP_CursorHotSpot(made, &h, &v);
    cursor->hotSpot = Point{SInt16(v), SInt16(h)};
    return cursor;
}

} // namespace

void LoadCursorHotSpots()
{
    if (hotSpotsRead) return;
    // Set before the file is opened, so a missing or unreadable plist is not tried again for each
    // cursor.
    hotSpotsRead = true;
    const std::string path = CursorsFolder() + "/Hot Spots.plist";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    PlistTag tree;
    if (tree.LoadFile(file) == 0) {
        for (UInt32 i = 0; i < tree.NumChildren(); ++i) {
            PlistTag* entry = tree.GetChild(i);
            if (!entry) continue;
            short h = 0, v = 0;
            entry->GetShort("Hot Spot H", &h, 0);
            entry->GetShort("Hot Spot V", &v, 0);
            HotSpots()[entry->GetName()] = Point{v, h};
        }
    }
    std::fclose(file);
    tree.DeleteChildren();
}

CCrsrHandle GetCCursor(SInt16 id)
{
    return LoadCursor(std::to_string(id));
}

CCrsrHandle GetNamedCCursor(const char* name)
{
    // The name becomes part of a path, and a slash could lead out of the Cursors folder.
    if (!name || !*name || std::string(name).find('/') != std::string::npos) return nullptr;
    return LoadCursor(name);
}

void DisposeCCursor(CCrsrHandle cursor)
{
    if (!cursor) return;
    NQP_DisposeCursor(cursor->cursor);
    delete cursor;
}

void SetCCursor(CCrsrHandle cursor)
{
    NQP_SetCursor(cursor ? cursor->cursor : nullptr);
}

void HideCursor()
{
    NQP_HideCursor();
}

void ShowCursor()
{
    NQP_ShowCursor();
}
