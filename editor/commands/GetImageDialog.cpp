// The image file dialog and the importer behind the sky-map editor's Import
// button and its drops.
#include "GetImageDialog.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "Clipboard.h"
#include "NQ_Dialogs.h"
#include "NQ_Files.h"
#include "NQ_OSXFrameworks.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Image.h"

#include <sys/stat.h>

namespace {

// Decides which files count as images, lets the user choose one, and turns a file into a picture.
// The dialog calls ShowItem for its items, which hands them to ImageFilterProc; that judges by
// extension first and by file type second. Loading takes two steps in a fixed order:
// GetGraphicsImporterForFile reads the bytes and the size, then GraphicsImportGetAsPicture decodes
// those bytes. LoadPictFile_Quicktime runs both.
struct ImageKind
{
    const char* extension;
    OSType type;
};
constexpr ImageKind kImageKinds[] = {
    {"jpg", FourCC("JPEG")},  {"jpeg", FourCC("JPEG")}, {"pdf", FourCC("pdf ")},
    {"tiff", FourCC("TIFF")}, {"gif", FourCC("GIFf")},  {"png", FourCC("PNGf")},
    {"tga", FourCC("TPIC")},  {"bmp", FourCC("BMPf")},  {"psd", FourCC("8BPS")},
};

// Passes mode 0, the one mode in which ImageFilterProc tests anything; other modes accept every
// item.
bool ShowItem(const char* path, void* data)
{
    return ImageFilterProc(path, nullptr, data, 0);
}

} // namespace

OSType ImageTypeOfExtension(const unsigned char* extension)
{
    if (!extension) return 0;
    const std::string ext(reinterpret_cast<const char*>(extension + 1), extension[0]);
    // The match is exact and the table is lower case, so "JPG" gives 0 unless the caller
    // lower-cases it first.
    for (const ImageKind& k : kImageKinds)
        if (ext == k.extension) return k.type;
    return 0;
}

void GetFileNameExtension(unsigned char* name, unsigned char* extension)
{
    if (!name || !extension) return;
    extension[0] = 0;
    // Searching from the end finds the last point: in "a.tar.PNG" it is at 6 of 9, so n is 3 and
    // the result "png". A name ending in a point gives n = 0, an empty extension.
    for (int i = name[0]; i >= 1; --i)
        if (name[i] == '.') {
            const int n = name[0] - i;
            for (int k = 0; k < n; ++k)
                extension[k + 1] = UInt8(std::tolower(name[i + 1 + k]));
            extension[0] = UInt8(n);
            return;
        }
}

Boolean ImageFilterProc(const char* path, void*, void*, short filterMode)
{
    if (filterMode != 0) return true;
    if (!path) return false;
    const FSRef ref = FSRefOfPath(path);
    if (!FSRefIsValid(&ref)) return false;
    OSType type = 0, creator = 0;
    const OSStatus info = LSGetApplicationTypeCreator(&ref, &type, &creator);
    // Having no application for the file is no reason to refuse it yet, since its extension may
    // still be known. The type is used further down only when this call succeeded.
    if (info != noErr && info != kLSApplicationNotFoundErr) return false;
    Str255 name;
    if (FSRefGetName(&ref, name) != noErr) return false;
    // The whole name is the extension when there is no point in it.
    Str255 extension;
    GetFileNameExtension(name, extension);
    // An empty extension alone is not enough: "photo." has one too, but memchr finds its point. A
    // file named just "PNG" passes as "png".
    if (extension[0] == 0 && std::memchr(name + 1, '.', name[0]) == nullptr) {
        for (int i = 0; i <= name[0]; ++i)
            extension[i] = UInt8(i ? std::tolower(name[i]) : name[0]);
    }
    if (ImageTypeOfExtension(extension)) return true;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false; // folders, packages, applications
    if (info != noErr) return false;
    // Fewer kinds than the table holds: a GIF, for instance, is shown by its extension but not by
    // its type alone.
    return type == FourCC("PICT") || type == FourCC("TIFF") || type == FourCC("PNGf") ||
           type == FourCC("JPEG");
}

Boolean GetImageDialog(const FileClass* location, FileClass* file)
{
    NQP_FlushEvents(kMouseAndKeyEvents);
    const std::string folder = location ? PathOfFSRef(&location->ref) : std::string();
    std::string chosen;
    if (!NQP_OpenFileDialog("Select Graphics folder", folder.c_str(), ShowItem, nullptr, &chosen))
        return false;
    if (file) *file = FileClassOfPath(chosen.c_str());
    return true;
}

OSErr GetGraphicsImporterForFile(const FSRef* file, GraphicsImporter* importer)
{
    if (!file || !importer || !FSRefIsValid(file)) return kImporterNotFoundErr;
    // The order matters: the read fills the bytes and format that the size check needs. After an
    // error the importer may be partly filled, so use it only on noErr.
    if (!NQP_ReadImageFile(PathOfFSRef(file).c_str(), &importer->bytes, &importer->format) ||
        NQP_ImageDataSize(importer->bytes.data(), importer->bytes.size(), importer->format, kMaxPNGSide,
                          &importer->width, &importer->height) != kNQPImageOK)
        return kImporterNotFoundErr;
    return noErr;
}

OSErr GraphicsImportGetAsPicture(const GraphicsImporter* importer, PicHandle* picture)
{
    if (!importer || !picture) return paramErr;
    *picture = nullptr;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (NQP_LoadImageData(importer->bytes.data(), importer->bytes.size(), importer->format, kMaxPNGSide,
                          &pixels, &w, &h) != kNQPImageOK)
        return kImportFailedErr;
    // Sized by what the decoder returned, not by the importer's stored width and height, so that
    // the picture fits the pixels copied into it.
    PicHandle p = NewPicture(w, h);
    if (!p) return memFullErr;
    std::copy(pixels.begin(), pixels.end(), (*p)->pixels);
    *picture = p;
    return noErr;
}

OSErr LoadPictFile_Quicktime(PicHandle* picture, const FSRef* file)
{
    // Cleared here as well, because a failure in the first step returns before
    // GraphicsImportGetAsPicture can clear it.
    if (picture) *picture = nullptr;
    GraphicsImporter importer;
    if (const OSErr err = GetGraphicsImporterForFile(file, &importer); err != noErr) return err;
    return GraphicsImportGetAsPicture(&importer, picture);
}
