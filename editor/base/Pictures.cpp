/*
 * Loads PNG images and draws pictures into pixel maps, both by way of global scratch storage, so
 * each call overwrites what the last one left there.
 */
#include "Pictures.h"

#include <string>

#include "Globals.h"
#include "NQ_FileClass.h"
#include "NQ_ImageBuffer.h"
#include "NQ_Ports.h"

void LoadImage(ImageGL* image, const char* name, UInt8 blend)
{
    if (!image || !name) return;
    imageBUFF.Clear();
    // The name is a picture of the bundle's resources.
    std::string path = std::string(name) + ".png";
    if (path[0] != '/') path = GetResourcesPath() + "/" + path;
    image->Load(&imageBUFF, path.c_str(), blend, 1.0f);
    image->blend = blend;
}

void DrawPicture_Fix(PicHandle picture, const Rect* rect, PixMapHandle dest, SInt16 mode)
{
    if (!rect || !dest || !build32PMAP) return;
    PushPort();
    SetPort_(build32PMAP, nullptr);
    // The scratch map keeps earlier drawing, which CopyBits would carry over wherever the picture
    // does not paint.
    EraseRect(rect);
    DrawPicture(picture, rect);
    CopyBits(build32PMAP, dest, rect, rect, mode, nullptr);
    PopPort();
}
