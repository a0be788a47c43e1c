// Type and creator of items as the file dialogs' filters ask for them.
#include "FilesTestEnv.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"

namespace {

class TypeCreatorTest : public FilesTest
{
  protected:
    // An application folder with an Info.plist in the engine's property-list text.
    void MakeApp(const std::string& path, const std::string& type, const std::string& signature)
    {
        fs::create_directories(path + "/Contents/MacOS");
        std::string text = "<dict>\n";
        if (!type.empty()) text += "\t<key>CFBundlePackageType</key>\n\t<string>" + type + "</string>\n";
        if (!signature.empty())
            text += "\t<key>CFBundleSignature</key>\n\t<string>" + signature + "</string>\n";
        text += "</dict>\n";
        WriteText(path + "/Contents/Info.plist", text);
    }
};

TEST_F(TypeCreatorTest, ItemsAsTheFiltersSeeThem)
{
    MakeApp(work + "/Tarnhollow.app", "APPL", "TNH\xC6");
    MakeApp(work + "/Other.app", "APPL", "OTHR");
    MakeApp(work + "/Bare.app", "", "");
    fs::create_directories(work + "/Broken.app/Contents");
    WriteText(work + "/Broken.app/Contents/Info.plist", "not a property list");
    fs::create_directories(work + "/Plain Folder");
    WriteText(work + "/picture.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    WriteText(work + "/photo.jpg", "\xFF\xD8\xFF\xE0 JFIF");
    WriteText(work + "/paper.pdf", "%PDF-1.4\n");
    WriteText(work + "/scan.tif", std::string("II*\0", 4) + "....");
    WriteText(work + "/anim.gif", "GIF89a....");
    WriteText(work + "/old.bmp", "BM......");
    WriteText(work + "/layers.psd", "8BPS....");
    WriteText(work + "/notes.txt", "just some text");
    WriteText(work + "/empty", "");

    struct Case
    {
        const char* name;
        OSStatus result;
        OSType type, creator;
    };
    const Case cases[] = {
        {"Tarnhollow.app", noErr, FourCC("APPL"), FourCC("TNH\xC6")},
        {"Other.app", noErr, FourCC("APPL"), FourCC("OTHR")},
        {"Bare.app", noErr, kAnyFileType, kAnyFileType},
        {"Broken.app", kLSApplicationNotFoundErr, 0, 0},
        {"Plain Folder", kLSApplicationNotFoundErr, 0, 0},
        {"picture.png", noErr, FourCC("PNGf"), kAnyFileType},
        {"photo.jpg", noErr, FourCC("JPEG"), kAnyFileType},
        {"paper.pdf", noErr, FourCC("PDF "), kAnyFileType},
        {"scan.tif", noErr, FourCC("TIFF"), kAnyFileType},
        {"anim.gif", noErr, FourCC("GIFf"), kAnyFileType},
        {"old.bmp", noErr, FourCC("BMP "), kAnyFileType},
        {"layers.psd", noErr, FourCC("8BPS"), kAnyFileType},
        {"notes.txt", kLSApplicationNotFoundErr, 0, 0},
        {"empty", kLSApplicationNotFoundErr, 0, 0},
        {"missing item", kLSApplicationNotFoundErr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference keeps its path after the item is gone.
        FSRef ref{};
        std::strncpy(ref.path, (work + "/" + c.name).c_str(), sizeof ref.path - 1);
        const OSType untouched = FourCC("xxxx");
        OSType type = untouched, creator = untouched;
        EXPECT_EQ(LSGetApplicationTypeCreator(&ref, &type, &creator), c.result);
        EXPECT_EQ(type, c.result == noErr ? c.type : untouched);
        EXPECT_EQ(creator, c.result == noErr ? c.creator : untouched);
    }
}

TEST_F(TypeCreatorTest, BundleInfoTellsPackagesFromFolders)
{
    MakeApp(work + "/Game.app", "APPL", "TNH\xC6");
    fs::create_directories(work + "/Folder/Contents");
    BundleInfo info;
    ASSERT_TRUE(ReadBundleInfo((work + "/Game.app").c_str(), &info));
    EXPECT_TRUE(info.readable);
    EXPECT_EQ(info.packageType, "APPL");
    EXPECT_EQ(info.signature, "TNH\xC6");
    EXPECT_FALSE(ReadBundleInfo((work + "/Folder").c_str(), &info));
    EXPECT_FALSE(ReadBundleInfo((work + "/Game.app/Contents/Info.plist").c_str(), &info));
    EXPECT_FALSE(ReadBundleInfo("", &info));
    EXPECT_FALSE(ReadBundleInfo(nullptr, &info));
}

} // namespace
