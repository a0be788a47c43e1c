// Every window of the parameter nib, saved as a PNG in the build tree for a
// person to look at (the Exits sheet closed and open).
#include <filesystem>
#include <memory>
#include <set>

#include "NQ_ImageUtilsOLD.h"

#include "ParamsKit.h"

namespace paramstest {
namespace {

NQPResponse Grab(const std::string& path)
{
    NQPResponse r;
    r.kind = kNQPRespondGrab;
    r.text = path;
    return r;
}

using Screens = ParamCell;

TEST_F(Screens, EveryParameterWindowIsSaved)
{
    const struct
    {
        UInt16 piece;
        const char* file;
    } windows[] = {{3, "Timing"},
                   {1299, "Timing 2"},
                   {1024, "Timing 3"},
                   {2826, "Timing 3 Option"},
                   {257, "Generator"},
                   {267, "Generator Global Option"},
                   {265, "Multi-Generator"},
                   {3593, "Lasers"},
                   {2304, "Platform"},
                   {274, "Option"},
                   {1038, "Basic Option"},
                   {1032, "Basic Option 2"},
                   {8, "Text"}};
    const std::string dir = LevelWindowEnvironment::BuildDir() + "/params-screens/";
    // A picture left by an earlier run must not stand for one not taken now.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (const auto& w : windows) {
        files.push_back(dir + w.file + ".png");
        Edit(w.piece, {Grab(files.back()), Press(FourCC("not!"))});
    }
    files.push_back(dir + "Exits.png");
    files.push_back(dir + "Exits open.png");
    Edit(1792,
         {Grab(files[files.size() - 2]), Press(FourCC("xpnd")), Grab(files.back()), Press(FourCC("not!"))});
    // Each picture shows a window: some size, and more than its background.
    for (const std::string& f : files) {
        int w = 0, h = 0;
        std::unique_ptr<UInt8[]> rgba(LoadPNG(f.c_str(), &w, &h, 0, nullptr, nullptr));
        ASSERT_NE(rgba, nullptr) << f;
        EXPECT_GT(w, 100) << f;
        EXPECT_GT(h, 50) << f;
        std::set<UInt32> colours;
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            colours.insert(UInt32(rgba[i * 4]) << 16 | UInt32(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2]);
        EXPECT_GT(colours.size(), 2u) << f;
    }
}

} // namespace
} // namespace paramstest
