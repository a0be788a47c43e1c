#include "SkyScenes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Globals.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"

namespace {

struct Scene
{
    PixMapHandle map;
    int users;
};

std::vector<Scene>& Scenes()
{
    static std::vector<Scene> scenes;
    return scenes;
}

bool SamePixels(PixMapHandle a, PixMapHandle b)
{
    const Rect ra = GetPixBounds(a), rb = GetPixBounds(b);
    if (std::memcmp(&ra, &rb, sizeof ra) != 0 || GetPixDepth(a) != GetPixDepth(b)) return false;
    const size_t rowBytes = size_t(ra.right - ra.left) * size_t(GetPixDepth(a)) / 8;
    const long strideA = GetPixRowBytes(a) & 0x7FFF, strideB = GetPixRowBytes(b) & 0x7FFF;
    const char* pa = GetPixBaseAddr(a);
    const char* pb = GetPixBaseAddr(b);
    for (SInt16 row = ra.top; row < ra.bottom; ++row, pa += strideA, pb += strideB)
        if (std::memcmp(pa, pb, rowBytes) != 0) return false;
    return true;
}

} // namespace

PixMapHandle ShareSkyScene(PixMapHandle source, const Rect& area, const Rect& view)
{
    const SInt16 height = std::max<SInt16>(area.bottom, SInt16(view.bottom - view.top));
    const SInt16 width = std::max<SInt16>(area.right, SInt16(view.right - view.left));
    PixMapHandle made = nullptr;
    if (CreatePixMap(SInt8(APPL.depth), &made, Rect{0, 0, height, width}, 1, 0, 1) != noErr || !made)
        return nullptr;
    // A view larger than the picture shows it repeated, as the game's sky repeats.
    const SInt16 stepV = SInt16(area.bottom - area.top), stepH = SInt16(area.right - area.left);
    if (source && stepV > 0 && stepH > 0)
        for (SInt16 top = area.top; top < height; top = SInt16(top + stepV))
            for (SInt16 left = area.left; left < width; left = SInt16(left + stepH)) {
                Rect to{top, left, SInt16(top + stepV), SInt16(left + stepH)};
                CopyBits(source, made, &area, &to, srcCopy, nullptr);
            }
    for (Scene& scene : Scenes())
        if (SamePixels(scene.map, made)) {
            DestroyPixMap(&made);
            ++scene.users;
            return scene.map;
        }
    SetPixMapName(made, PStr("a level window's scene"));
    Scenes().push_back(Scene{made, 1});
    return made;
}

void ReleaseSkyScene(PixMapHandle* scene)
{
    if (!scene || !*scene) return;
    std::vector<Scene>& scenes = Scenes();
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].map == *scene) {
            if (--scenes[i].users == 0) {
                DestroyPixMap(&scenes[i].map);
                scenes.erase(scenes.begin() + std::ptrdiff_t(i));
            }
            break;
        }
    *scene = nullptr;
}

size_t SkySceneCount()
{
    return Scenes().size();
}

void LendSkyPictureMap(SkyMap& sky)
{
    if (sky.pmap[0]) return;
    CreatePixMap2(16, &sky.pmap[0], Rect{0, 0, 480, 640}, 1, 0, 1);
}

void EndSkyPictureMap(SkyMap& sky)
{
    if (sky.pmap[0]) DestroyPixMap(&sky.pmap[0]);
    sky.alphaPmap[0] = nullptr;
}
