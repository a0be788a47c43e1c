// Image files for the sky-map editor: the file dialog that shows only images,
// its filter, and the importer that turns a chosen file into a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NQ_FileClass.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

// The importer errors, as the graphics importer reported them.
enum : OSErr {
    kImporterNotFoundErr = -2003, // no importer takes the file (or its size)
    kImportFailedErr = -8969,     // the importer could not read its pixels
};

// A file's image kind: an extension of the kinds table ("jpg", "jpeg", "pdf",
// "tiff", "gif", "png", "tga", "bmp", "psd"), compared lower-cased, gives its
// file type; 0 for any other extension.
OSType ImageTypeOfExtension(const unsigned char* extension);
// The text after the last "." of a length-prefixed name, lower-cased; empty
// when there is no "."; a null argument does nothing.
void GetFileNameExtension(unsigned char* name, unsigned char* extension);

// The image file dialog at `location` (a folder): true with the chosen file.
Boolean GetImageDialog(const FileClass* location, FileClass* file);
// Whether the file dialog shows an item: images by extension, or by their
// content's type for the kinds the dialog knows; folders are listed so that
// they can be opened.
Boolean ImageFilterProc(const char* path, void* data, void* userData, short filterMode);

// A graphics importer: the file's bytes, read once, the reader that takes
// them and the image's size.
struct GraphicsImporter
{
    std::vector<uint8_t> bytes;
    std::string format;
    int width = 0, height = 0;
};
// An importer for the file, whose size was read from its header; an image
// wider or higher than 16,384 pixels is refused here, before any decoding.
OSErr GetGraphicsImporterForFile(const FSRef* file, GraphicsImporter* importer);
OSErr GraphicsImportGetAsPicture(const GraphicsImporter* importer, PicHandle* picture);
// The file as a picture: 0, or the error of the importer call that failed.
OSErr LoadPictFile_Quicktime(PicHandle* picture, const FSRef* file);
