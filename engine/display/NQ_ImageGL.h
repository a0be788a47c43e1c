// Textured images: one texture with the state needed to draw it as textured,
// coloured, optionally turned and mirrored quads.
#pragma once

#include "NQ_ImageBuffer.h"
#include "NQ_OpenGL.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

// Named here without their headers because this header uses them only through pointers; code that
// looks inside one has to include its definition.
class MeshGL;
class BufferGL;
class VertexAttribute;

class DrawVarsGL
{
  public:
    float red, green, blue, alpha;
    float angle; // degrees, clockwise on the y-down logical area
    UInt8 flipHorizontal;
    UInt8 flipVertical;

    // The defaults change nothing when drawing: a factor of one for each colour channel and for
    // alpha, no turn and no mirroring.
    DrawVarsGL() : red(1), green(1), blue(1), alpha(1), angle(0), flipHorizontal(0), flipVertical(0) {}
};

class ImageGL
{
  public:
    DrawVarsGL vars;
    GLuint texture;
    Rect textureRect;
    GLint filter;
    // The size before `scale` is applied. TextureWidth and TextureHeight multiply it by `scale` to
    // get texture pixels, so a change to either field changes their answers at once.
    SInt16 width;
    SInt16 height;
    float scale;
    UInt8 drawing;
    // Corner i has its u at index 2 * i and its v at 2 * i + 1, so the lower-left corner, third in
    // the order, is at 4 and 5.
    float texCoords[8]; // upper-left, upper-right, lower-left, lower-right (u, v)
    RectF defaultDest;
    float yOffset, xOffset, pivotYOffset, pivotXOffset;
    UInt8 blend;
    UInt8 useTextureRect;
    UInt8 premultiplied;
    UInt8 alphaOnly;

    ImageGL();
    ~ImageGL();
    // An image holds a GL texture name. A copy would hold the same name, and deleting the texture
    // through one would leave the other with a name that no longer stands for it.
    ImageGL(const ImageGL&) = delete;
    ImageGL& operator=(const ImageGL&) = delete;

    void New(const void* pixels, SInt32 rowBytes, SInt32 depth, const Rect& rect, float scale,
             const RGBColor8* palette, SInt32 paletteCount);
    void New(ImageBuffer* buffer, const Rect& rect, float scale);
    void New(const Rect& rect, SInt32 depth, float scale);
    void New(PixMapHandle pixMap, const Rect& rect, PixMapHandle alphaMap, UInt8 whiteIsClear, float scale);
    void Update(const void* pixels, SInt32 rowBytes, SInt32 depth, const Rect& rect, const RGBColor8* palette,
                SInt32 paletteCount);
    void Update(ImageBuffer* buffer, const Rect& rect, SInt32 depth);
    void Update(const Rect& rect, SInt32 depth);
    void Update(PixMapHandle pixMap, const Rect& rect, PixMapHandle alphaMap, UInt8 whiteIsClear);
    SInt16 Load(ImageBuffer* buffer, const char* path, UInt8 keepAlpha, float scale);
    void SetTextureRect(const Rect& rect);
    void Dispose();
    // Sets the three colour channels to the same value and leaves alpha as it was, so 0.5 gives an
    // even half brightness at the current opacity.
    void SetBright(float value) { vars.red = vars.green = vars.blue = value; }

    SInt16 Width() const { return width; }
    SInt16 Height() const { return height; }
    // GL never hands out 0 as the name of a generated texture, so 0 can stand for having none.
    bool HasTexture() const { return texture != 0; }
    // The fraction is cut off, not rounded: a width of 25 at scale 1.5 gives 37.5 and answers 37.
    // The product has to fit an SInt16, which ends at 32767.
    SInt16 TextureWidth() const { return SInt16(SInt32(float(width) * scale)); }
    SInt16 TextureHeight() const { return SInt16(SInt32(float(height) * scale)); }
    // Starts from the cut-off texture size, not from the unscaled width.
    SInt16 Pow2TextureWidth() const { return SInt16(NextPowTwo(TextureWidth())); }
    SInt16 Pow2TextureHeight() const { return SInt16(NextPowTwo(TextureHeight())); }

    void BeginDraw();
    void EndDraw();
    // A call without arguments picks this overload, as the Rect one has no default for its
    // destinations. A bare nullptr fits both equally and does not compile, so a null has to be
    // passed as a typed pointer.
    void Draw(const RectF* destinations = nullptr, SInt32 count = 1, const RectF* sources = nullptr,
              const glm::vec4* colours = nullptr, const glm::vec3* normals = nullptr);
    void Draw(const Rect* destinations, SInt32 count = 1, const Rect* sources = nullptr,
              const glm::vec4* colours = nullptr, const glm::vec3* normals = nullptr);
    void DrawArray(SInt32 vertexCount, const float* positions, const float* texCoords, const float* colours,
                   const float* normals);
    void DrawLine(int, int, int, int, int, int, int, int, int) {}

    // Drawing through buffer objects and meshes.
    void DrawMesh(MeshGL* mesh);
    void DrawBuffer(BufferGL** buffers, SInt32 bufferCount, VertexAttribute* attributes,
                    SInt32 attributeCount);
};

// The pointers start null and the type has no destructor, so whoever fills in the arrays has to
// free them. Copying an object copies the pointers, and both copies then share the same arrays.
class ImageArrayGL
{
  public:
    ImageGL* image;
    float* positions;
    float* texCoords;
    float* colours;
    float* normals;
    float scale;
    float yOffset, xOffset;

    ImageArrayGL()
        : image(nullptr), positions(nullptr), texCoords(nullptr), colours(nullptr), normals(nullptr),
          scale(1), yOffset(0), xOffset(0)
    {
    }
    void Draw(const RectF* destinations, SInt32 count, const RectF* sources, const glm::vec4* colours,
              const glm::vec3* normals);
};

// Allocates a power-of-two texture holding the rectangle of the pixels in its
// top-left corner, with one column and row of edge padding; answers (0, 0)-(pw, ph).
Rect NewTextureFromBuffer(GLuint* name, const void* pixels, SInt32 rowBytes, SInt32 depth, const Rect& rect,
                          const RGBColor8* palette, SInt32 paletteCount);
void ConvertRGBAtoBRGA(PixMapHandle pixMap, const Rect& rect);
void RectToTriangles(const RectF& rect, float* out);
SInt32 SetRectArrayGL(const RectF& image, SInt32 count, SInt32 first, const RectF* destinations,
                      const RectF* sources, const glm::vec4* colours, const glm::vec3* normals,
                      float* positions, float* texCoords, float* colourOut, float* normalOut);
