// The pixel-map registry and the drawing of the engine's off-screen worlds.
//
// A world is a port over a pixel map of plain memory: 8-bit indices into the
// world's copy of a colour table, 16-bit x1r5g5b5 words or 32-bit xRGB words.
// Every map starts at (0, 0); its row bytes are a multiple of 8 below 0x4000.
// The registry records, for each map made here, its world, its 8-bit alpha
// companion, two owners' flags and a name, and installs the port hook that
// makes SetPort_ with a map draw into that map's world.
#pragma once

#include <map>
#include <string>

#include "NQ_ColorTables.h"
#include "NQ_PlatformTypes.h"

typedef SInt16 QDErr;

// World flags the engine passes; kept for the record, they change nothing here.
enum : UInt32 {
    keepLocal = 0x08,
    kNativeEndianPixMap = 0x100,
};

enum {
    srcCopy = 0,
    srcOr = 1,
    transparent = 36,
    srcXor = 2,
    srcBic = 3,
    ditherCopy = 64,
    patCopy = 8,
    patXor = 10,
    cDepthErr = -157,
};

// A picture: its frame and an owned 32-bit xRGB image of the frame's size.
struct Picture
{
    Rect picFrame;
    SInt32 width, height;
    UInt32* pixels;
};
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

// A region: the rows of its bounding box, each a sorted list of [left, right) spans.
struct Region;
typedef Region* RgnHandle;

struct PixMapInfo
{
    PixMapHandle alpha;
    GWorldPtr gWorld;
    UInt8 clutUpdate;
    UInt8 inUse;
    UInt8 aligned;
    UInt8 alignPad;
    Str255 name;
    Str255 pictName;
};

// Never destroyed: pixel maps made for the program's whole run (and their
// alpha companions, which only the registry holds) stay registered to the end.
extern std::map<PixMapHandle, PixMapInfo>& pixmapMAP;
extern PixMapHandle buildPMAP;
extern GWorldPtr buildWORLD;
extern Ptr buildBASE;
extern SInt32 buildROWB;

class PixMaps
{
  public:
    PixMaps(); // installs the port hook, whatever was there
    static void SetPort_(PixMapHandle pixMap, GDHandle device);
};
extern PixMaps pixMaps;

// ---- the registry ------------------------------------------------------------------

OSErr CreatePixMap(SInt8 depth, PixMapHandle* pixMap, Rect bounds, UInt8 report, UInt8 aligned, UInt8 erase);
OSErr CreatePixMap2(SInt8 depth, PixMapHandle* pixMap, Rect bounds, UInt8 report, UInt8 aligned, UInt8 erase);
void DestroyPixMap(PixMapHandle* pixMap);
PixMapHandle GetPixMapAlpha(PixMapHandle pixMap);
void SetPixMapInUse(PixMapHandle pixMap, UInt8 flag);
UInt8 GetPixMapInUse(PixMapHandle pixMap);
void SetClutUpdate(PixMapHandle pixMap, UInt8 flag);
UInt8 GetClutUpdate(PixMapHandle pixMap);
void SetPixMapName(PixMapHandle pixMap, const unsigned char* name);
void GetPixMapName(PixMapHandle pixMap, unsigned char* name);
void SetPixMapPictName(PixMapHandle pixMap, const unsigned char* name);
void GetPixMapPictName(PixMapHandle pixMap, unsigned char* name);
GWorldPtr GetPixMapGWorld(PixMapHandle pixMap);
void LockPixMaps();
void UnlockPixMaps();
void InitBuildWorld();

// ---- pictures ------------------------------------------------------------------------

PicHandle MakePicture(PixMapHandle pixMap, const Rect* rect);
void KillPicture(PicHandle picture);
Rect QDGetPictureBounds(PicHandle picture);
// Draws the picture scaled (nearest pixel) into `rect` of the current port.
void DrawPicture(PicHandle picture, const Rect* rect);
Rect PlacePicHandle_Point(PicHandle pict, PixMapHandle pixMap, SInt16 h, SInt16 v, UInt8 centred,
                          WindowRef window, Rect* placed);
Rect PlacePicHandle_Coord(PicHandle pict, PixMapHandle pixMap, SInt16 left, SInt16 top, SInt16 right,
                          SInt16 bottom, WindowRef window, Rect* placed);
Rect PlacePicHandle_Rect(PicHandle pict, PixMapHandle pixMap, Rect rect, WindowRef window, Rect* placed);
Rect PlacePicHandle_Base(PicHandle pict, PixMapHandle pixMap, Rect* rect, WindowRef window, Rect* placed);
// No picture-file format is read by this program: these draw nothing and
// give the empty rectangle.
Rect PlacePictFile_Point(const char* path, PixMapHandle pixMap, SInt16 h, SInt16 v, WindowRef window,
                         Rect* placed);
Rect PlacePictFile_Coord(const char* path, PixMapHandle pixMap, SInt16 left, SInt16 top, SInt16 right,
                         SInt16 bottom, WindowRef window, Rect* placed);
Rect PlacePictFile_Rect(const char* path, PixMapHandle pixMap, Rect* rect, WindowRef window, Rect* placed);
Rect PlacePictFile_Base(const char* path, PixMapHandle pixMap, Rect* rect, WindowRef window, Rect* placed);
// Reports a failed resource look-up: fnf-like codes name the resource, any
// other non-zero code is a memory error.
void ReportPictError(OSType code, const unsigned char* name, OSErr error);

class FileClass;
// Writes the picture as the file name + ".pct" in the folder (made when
// missing): 512 zero bytes, then the picture's frame (top, left, bottom,
// right) and its xRGB pixels row by row, all big-endian. The old contents are
// replaced only when every write succeeded. 0, or a file-system error (-1 for
// a failed write).
OSErr SavePictFile(PicHandle picture, const unsigned char* name, FileClass* folder);

// ---- worlds, maps and ports ---------------------------------------------------------

QDErr NewGWorld(GWorldPtr* world, SInt16 depth, const Rect* bounds, CTabHandle table, GDHandle device,
                UInt32 flags);
QDErr NewGWorldFromPtr(GWorldPtr* world, UInt32 pixelFormat, const Rect* bounds, CTabHandle table,
                       GDHandle device, UInt32 flags, Ptr base, SInt32 rowBytes);
void DisposeGWorld(GWorldPtr world);
// Drops the colours, pen and clip kept for a port that is gone.
void ForgetPortState(const NQPPort* port);
// How many ports have drawing state kept (every live port that drew at most).
size_t PortStateCount();
PixMapHandle GetGWorldPixMap(GWorldPtr world);
// The map of any port: a world's, or a window's.
PixMapHandle GetPortPixMap(CGrafPtr port);
Boolean LockPixels(PixMapHandle pixMap);
void UnlockPixels(PixMapHandle pixMap);
void LockPortBits(GWorldPtr world);
void UnlockPortBits(GWorldPtr world);
Ptr GetPixBaseAddr(PixMapHandle pixMap);
SInt32 GetPixRowBytes(PixMapHandle pixMap); // low 15 bits
Rect GetPixBounds(PixMapHandle pixMap);
SInt16 GetPixDepth(PixMapHandle pixMap);
// The world's own copy of its colour table (nil for a window's map).
CTabHandle GetPixMapColorTable(PixMapHandle pixMap);
// Gives an 8-bit map a copy of `table` (seed kept); maps of other depths keep it for CopyBits.
void SetPixMapColorTable(PixMapHandle pixMap, CTabHandle table);

// ---- drawing in the current port ------------------------------------------------------

void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
// The port's clip rectangle (wide open at first): text and the rectangle
// fills below draw only inside it.
void ClipRect(const Rect* rect);
Rect GetPortClipRect(CGrafPtr port);
void EraseRect(const Rect* rect);
void PaintRect(const Rect* rect);
// A one-pixel frame in the foreground colour, through the pen's pattern.
void FrameRect(const Rect* rect);
void GetCPixel(SInt16 h, SInt16 v, RGBColor* color);
void SetCPixel(SInt16 h, SInt16 v, const RGBColor* color);
// The colour of an index of the current port's table, and the nearest index of a colour.
void Index2Color(SInt32 index, RGBColor* color);
SInt32 Color2Index(const RGBColor* color);
// The current port's pixel value of a colour at its depth.
UInt32 ColorToPixel(const PixMap* map, const RGBColor* color);

// Text in the current port: font number, face bits, mode and size; the pen.
void TextFont(SInt16 font);
void TextFace(SInt16 face);
void TextMode(SInt16 mode);
void TextSize(SInt16 size);
SInt16 GetPortTextFont(CGrafPtr port);
SInt16 GetPortTextFace(CGrafPtr port);
SInt16 GetPortTextMode(CGrafPtr port);
SInt16 GetPortTextSize(CGrafPtr port);
// Font numbers by family name: 0 is the toolkit's default family.
void GetFNum(const unsigned char* name, SInt16* font);
void MoveTo(SInt16 h, SInt16 v);
void GetPen(Point* pen);
// The current port's text as a text painter takes it (the shell draws text:
// NQ_PortText.h): the map (null without a current port), the clip, the pen,
// the foreground and back colours as the map's pixel values, the transfer
// mode, and the font as a family name (UTF-8, empty for the toolkit's
// default), size and face bits. Without a port, the defaults.
struct PortText
{
    const PixMap* map = nullptr;
    Rect clip{0, 0, 0, 0};
    Point pen{0, 0};
    UInt32 fore = 0, back = 0;
    SInt16 mode = 0;
    std::string family;
    SInt16 size = 0;
    UInt8 face = 0;
};
PortText CurrentPortText();

// ---- patterns ------------------------------------------------------------------------

// An 8 x 8 one-bit pattern, one byte a row, the high bit leftmost.
struct Pattern
{
    UInt8 pat[8];
};

// QuickDraw's standard patterns: every bit set, none, and alternate pixels.
Pattern* GetQDGlobalsBlack(Pattern* pattern);
Pattern* GetQDGlobalsWhite(Pattern* pattern);
Pattern* GetQDGlobalsGray(Pattern* pattern);

// The current port's pen pattern, aligned to the port's local coordinates
// (pixel (h, v) is drawn when bit 0x80 >> (h & 7) of row v & 7 is set).
// PenNormal puts back the solid pen.
void PenPat(const Pattern* pattern);
// The pen's transfer mode: patCopy paints, patXor (or srcXor, 2) inverts the pixels under
// the pen (drawing the same frame twice removes it).
void PenMode(SInt16 mode);
// The pen's width (left and right sides) and height (top and bottom).
void PenSize(SInt16 width, SInt16 height);
// The solid pen, patCopy, 1 x 1.
void PenNormal();
// A line from the pen to (h, v), both ends drawn, clipped to the port; the pen
// then stands at (h, v). The pen's rectangle (its width and height, below and
// right of each point) is drawn at every point, in the foreground colour
// through the pen's pattern and mode; an inverting pen inverts each pixel once.
void LineTo(SInt16 h, SInt16 v);
// The oval inscribed in the rectangle, filled in the foreground colour.
void PaintOval(const Rect* rect);

// ---- rectangles and regions ----------------------------------------------------------

Boolean EmptyRect(const Rect* r);
Boolean SectRect(const Rect* a, const Rect* b, Rect* out);
RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
// The regions made and not yet disposed of.
SInt32 CountRegions();
void RectRgn(RgnHandle rgn, const Rect* rect);
// The rounded rectangle with corner ovals ovalWidth x ovalHeight.
void RoundRectRgn(RgnHandle rgn, const Rect* rect, SInt16 ovalWidth, SInt16 ovalHeight);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle out);
Boolean PtInRgn(Point pt, RgnHandle rgn);
// Whether the point (h, v) lies in the region; false for none.
bool CoordInRgn(SInt16 h, SInt16 v, Region* r);
Boolean EmptyRgn(RgnHandle rgn);

// ---- copying between maps -----------------------------------------------------------

// Copies srcRect of src onto dstRect of dst, scaled to the destination's size
// (nearest pixel), clipped to both maps, converting between depths through
// the colour tables (an 8-bit destination takes the nearest entry) and the
// 16/32-bit widenings. Only the pixels inside `mask` (destination
// coordinates; nil: all) are written.
// ditherCopy colourises by the current port's colours, black becoming the
// foreground and white the background ((~c & fore) | (c & back) per
// channel, so black on white copies unchanged), and diffuses what the
// destination cannot hold to the next pixels. transparent leaves out the
// source pixels of the current port's background colour (as the source's
// depth holds it). Every other mode copies plainly.
void CopyBits(const PixMap* src, const PixMap* dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle mask);
void CopyBits(PixMapHandle src, const PixMap* dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle mask);
// The same copy made pixel by pixel whatever the maps: what CopyBits's row copies
// between maps of one depth must equal, bit for bit.
void CopyBitsPixelByPixel(const PixMap* src, const PixMap* dst, const Rect* srcRect, const Rect* dstRect,
                          SInt16 mode, RgnHandle mask);
void CopyBits(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle mask);
