/*
 * Keeps the scenes of the open level windows in one list, each map with a count of its users.
 * Sharing builds the map first and then looks for its equal by pixels, so a match costs a build
 * but no lasting memory. Each share needs one release of the same handle, since the count alone
 * decides when the map is destroyed.
 */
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
    // Only the pixels of a row are compared, not its padding: 100 pixels at depth 16 give 200
    // bytes, whatever the stride.
    const size_t rowBytes = size_t(ra.right - ra.left) * size_t(GetPixDepth(a)) / 8;
    // The top bit of a PixMap's row bytes is a flag, so it is masked off the stride.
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
    PixMapHandle made = MakeSkyScene(source, area, view);
    if (!made) return nullptr;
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
            // A handle not found in the list is set to null without being destroyed.
            break;
        }
    *scene = nullptr;
}

size_t SkySceneCount()
{
    return Scenes().size();
}
