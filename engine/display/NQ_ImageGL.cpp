// Textured images: upload into power-of-two textures with edge padding, the
// per-image GL state and the quad geometry.
#include "NQ_ImageGL.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "NQ_Engine.h"

namespace {

// Turns blocks of pixels into GL textures and draws them as quads of two triangles each. New
// records an image's size and scale and hands over to Update, which uploads the scaled area
// through NewTextureFromBuffer and sets the texture coordinates. Draw builds vertex arrays from
// rectangles with SetRectArrayGL and passes them to DrawArray, which feeds either the fixed
// pipeline or the current shader. DrawArray opens and closes the GL state itself unless the caller
// has already called BeginDraw. Uploads and draws need a current context, and all images share the
// scratch arrays.
struct TextureFormat
{
    GLint internal;
    GLenum format;
    GLenum type;
    SInt32 bytes; // per pixel of the source, 0 when not uploaded from memory
};

// The depth is either a number of bits or a GL depth-format constant. The depth formats report 0
// bytes, which makes NewTextureFromBuffer reserve storage without uploading. A value not listed,
// 24 for example, is treated as four-byte RGBA.
TextureFormat FormatForDepth(SInt32 depth)
{
    switch (depth) {
    case 8:
        return {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1};
    case 16:
        return {GL_RGB, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
        return {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT, 0};
    case GL_DEPTH_STENCIL:
    case GL_UNSIGNED_INT_24_8:
        return {GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0};
    default:
        return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    }
}

bool FixedFunction()
{
    // This one test decides between the matrix stack with client arrays and the model matrix with
    // shader attributes, so both branches of a drawing method must be kept in step.
    return OpenGLVersion() < 2.0f;
}

// Scratch vertex arrays reused by every draw (one thread draws).
std::vector<float>& Scratch(int which)
{
    // The vectors keep their capacity between draws, so repeated draws of similar size need no
    // allocation. Their contents last only until the next Draw of any image.
    static std::vector<float> arrays[4];
    return arrays[which];
}

} // namespace

// ---- upload --------------------------------------------------------------------------

Rect NewTextureFromBuffer(GLuint* name, const void* pixels, SInt32 rowBytes, SInt32 depth, const Rect& r,
                          const RGBColor8* palette, SInt32 count)
{
    const TextureFormat f = FormatForDepth(depth);
    const SInt16 w = SInt16(r.right - r.left), h = SInt16(r.bottom - r.top);
    // GL gets a power-of-two texture and the image sits at its top left: 100 by 60 pixels occupy
    // part of a 128 by 64 texture. The rectangle returned is the size of the texture, not of the
    // image.
    const SInt32 pw = NextPowTwo(w), ph = NextPowTwo(h);
    const Rect answer{0, 0, SInt16(ph), SInt16(pw)};
    if (!name) return answer;
    // An existing name is reused, so an update keeps the texture's identity while its storage is
    // replaced.
    if (*name == 0) glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    // The null pointer only reserves storage with undefined contents. Calls without pixels, with
    // an empty rectangle or with a depth format end just after this.
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, pw, ph, 0, f.format, f.type, nullptr);
    if (!pixels || w <= 0 || h <= 0 || f.bytes == 0) return answer;

    const auto* base = static_cast<const UInt8*>(pixels);
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    // Rows are taken as tightly packed. At the default alignment of 4, GL would step 8 bytes for a
    // one-byte row of 5 pixels. The caller's setting is put back at the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With a palette the source holds one index byte per pixel, and the depth selects only the
    // texture's format. Each texel is uploaded by its own call, so this path is slow for large
    // images.
    if (palette) {
        for (SInt32 i = 0; i < h; ++i) {
            for (SInt32 j = 0; j < w; ++j) {
                const UInt8 index = base[size_t(r.top + i) * size_t(rowBytes) + size_t(r.left + j)];
                UInt8 value[4] = {0, 0, 0, 0};
                // An index beyond the palette leaves the value at zero, which is transparent black
                // in a 32-bit texture.
                if (index < count) {
                    const RGBColor8& c = palette[index];
                    if (f.bytes == 1) {
                        // A one-channel texture takes the red component as its brightness.
                        value[0] = c.red;
                    } else if (f.bytes == 2) {
                        // Alpha is bit 15, then red, green and blue take five bits each downward,
                        // as the BGRA 1_5_5_5_REV layout demands. Pure red gives 0xFC00.
                        const UInt16 v =
                            UInt16(0x8000 | ((c.red >> 3) << 10) | ((c.green >> 3) << 5) | (c.blue >> 3));
                        std::memcpy(value, &v, 2);
                    } else {
                        value[0] = c.red;
                        value[1] = c.green;
                        value[2] = c.blue;
                        value[3] = 255;
                    }
                }
                glTexSubImage2D(GL_TEXTURE_2D, 0, j, i, 1, 1, f.format, f.type, value);
            }
        }
    } else {
        // The row length is counted in pixels: 512 bytes of RGBA are 128. It lets GL step over the
        // part of each source row outside the rectangle.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes / f.bytes);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, f.format, f.type,
                        base + size_t(r.top) * size_t(rowBytes) + size_t(r.left) * size_t(f.bytes));
    }
    // Edge padding: linear filtering at the right and bottom edges samples the
    // image's own edge instead of uninitialised texels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes / f.bytes);
    auto at = [&](SInt32 x, SInt32 y) {
        return base + size_t(y) * size_t(rowBytes) + size_t(x) * size_t(f.bytes);
    };
    // A strip one texel wide still advances by whole source rows thanks to the row length. For a
    // width of 100 in a texture of 128, column 100 becomes a copy of column 99.
    if (w < pw) {
        const SInt32 n = std::min<SInt32>({h, 4096, ph});
        glTexSubImage2D(GL_TEXTURE_2D, 0, w, 0, 1, n, f.format, f.type, at(r.left + w - 1, r.top));
    }
    if (h < ph) {
        const SInt32 n = std::min<SInt32>({w, 4096, pw});
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, h, n, 1, f.format, f.type, at(r.left, r.top + h - 1));
    }
    // Filtering at the bottom right corner also samples the diagonal texel, which neither strip
    // covers.
    if (w < pw && h < ph)
        glTexSubImage2D(GL_TEXTURE_2D, 0, w, h, 1, 1, f.format, f.type, at(r.left + w - 1, r.top + h - 1));
    // Back to GL's default of 0; a leftover row length would make later uploads step through their
    // memory wrongly.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    return answer;
}

// Exchanges the first and third byte of each pixel in place and zeroes the fourth. A second call
// on the same pixels exchanges them back. It expects four bytes per pixel and touches only the
// part of the rectangle inside the map.
void ConvertRGBAtoBRGA(PixMapHandle pixMap, const Rect& r)
{
    if (!pixMap || !*pixMap) return;
    PixMap& m = **pixMap;
    // The top bit of rowBytes is not part of the length and is masked off.
    const SInt32 rowBytes = m.rowBytes & 0x7FFFFFFF;
    const SInt32 top = std::max(r.top, m.bounds.top), bottom = std::min(r.bottom, m.bounds.bottom);
    const SInt32 left = std::max(r.left, m.bounds.left), right = std::min(r.right, m.bounds.right);
    for (SInt32 y = top; y < bottom; ++y) {
        UInt8* row = static_cast<UInt8*>(m.baseAddr) + size_t(y - m.bounds.top) * size_t(rowBytes);
        for (SInt32 x = left; x < right; ++x) {
            UInt8* p = row + size_t(x - m.bounds.left) * 4;
            std::swap(p[0], p[2]);
            p[3] = 0;
        }
    }
}

// ---- ImageGL: creation ----------------------------------------------------------------

ImageGL::ImageGL()
    : texture(0), textureRect{0, 0, 0, 0}, filter(GL_LINEAR), width(0), height(0), scale(1),
      drawing(0), texCoords{0, 0, 1, 0, 0, 1, 1, 1}, defaultDest(100, 100, 200, 200), yOffset(0), xOffset(0),
      pivotYOffset(0), pivotXOffset(0), blend(0), useTextureRect(0), premultiplied(1), alphaOnly(0)
{
    SetBright(1);
}

ImageGL::~ImageGL()
{
    Dispose();
}

void ImageGL::Dispose()
{
    if (texture) {
        // Without a current context (at exit) the texture goes with the context.
        if (GLContextIsCurrent()) glDeleteTextures(1, &texture);
        // Zero marks the image as having no texture: a second Dispose does nothing, the draw
        // methods return early, and the next Update generates a new name.
        texture = 0;
    }
}

// Width and height hold the size before scaling. The scale must be stored before Update runs,
// because Update multiplies the rectangle by it.
void ImageGL::New(const void* pixels, SInt32 rowBytes, SInt32 depth, const Rect& r, float s,
                  const RGBColor8* palette, SInt32 count)
{
    width = SInt16(r.right - r.left);
    height = SInt16(r.bottom - r.top);
    scale = s;
    Update(pixels, rowBytes, depth, r, palette, count);
}

void ImageGL::New(ImageBuffer* buffer, const Rect& r, float s)
{
    if (!buffer) return;
    New(buffer->pixels, buffer->rowBytes, 32, r, s, buffer->palette, buffer->paletteCount);
}

// Reserves a texture without uploading pixels; its contents are undefined until something is
// written to it.
void ImageGL::New(const Rect& r, SInt32 depth, float s)
{
    width = SInt16(r.right - r.left);
    height = SInt16(r.bottom - r.top);
    scale = s;
    Update(r, depth);
}

void ImageGL::New(PixMapHandle pixMap, const Rect& r, PixMapHandle alphaMap, UInt8 whiteIsClear, float s)
{
    width = SInt16(r.right - r.left);
    height = SInt16(r.bottom - r.top);
    scale = s;
    Update(pixMap, r, alphaMap, whiteIsClear);
}

void ImageGL::Update(const void* pixels, SInt32 rowBytes, SInt32 depth, const Rect& r,
                     const RGBColor8* palette, SInt32 count)
{
    Rect scaled;
    // The last two arguments are extents, not edges. A 200 by 100 rectangle at scale 0.5 selects
    // 100 by 50 pixels, exactly where LoadImage leaves a reduced picture.
    SetRect2(&scaled, SInt32(float(r.left) * scale), SInt32(float(r.top) * scale),
             SInt32(float(r.right - r.left) * scale), SInt32(float(r.bottom - r.top) * scale));
    NewTextureFromBuffer(&texture, pixels, rowBytes, depth, scaled, palette, count);
    Rect zero;
    // The upload moves the selected area to the texture's origin, so the texture rectangle starts
    // at 0 wherever the source rectangle lay.
    SetRect2(&zero, 0, 0, scaled.right - scaled.left, scaled.bottom - scaled.top);
    SetTextureRect(zero);
}

namespace {

// The depth of an existing texture, from its internal format.
SInt32 TextureDepth(GLuint texture, SInt32 depth)
{
    // Without a texture the requested depth counts; otherwise the texture's present format
    // overrides it. The query binds the texture and leaves it bound.
    if (!texture) return depth;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    // A driver may report the plain or the sized name of a format, so both are listed.
    switch (internal) {
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_ALPHA8:
    case GL_LUMINANCE8:
    case GL_INTENSITY8:
        return 8;
    case GL_ALPHA16:
    case GL_LUMINANCE16:
    case GL_INTENSITY16:
    case GL_RGB5:
        return 16;
    default:
        return 32;
    }
}

} // namespace

void ImageGL::Update(ImageBuffer* buffer, const Rect& r, SInt32 depth)
{
    if (!buffer) return;
    // The buffer's bytes are read at the texture's depth, not at the buffer's, so the two must
    // agree once the texture exists.
    depth = TextureDepth(texture, depth);
    Update(buffer->pixels, buffer->rowBytes, depth, r, nullptr, 0);
}

void ImageGL::Update(const Rect& r, SInt32 depth)
{
    depth = TextureDepth(texture, depth);
    // The null pixels make this a fresh reservation: the texture keeps its name but loses its
    // picture.
    Update(nullptr, 0, depth, r, nullptr, 0);
}

void ImageGL::Update(PixMapHandle pixMap, const Rect& r, PixMapHandle alphaMap, UInt8 whiteIsClear)
{
    if (!pixMap || !*pixMap) return;
    PixMap& m = **pixMap;
    const SInt32 rowBytes = m.rowBytes & 0x7FFFFFFF;
    if (m.pixelSize == 32) {
        // The caller's pixels are changed in place. Updating twice from the same unchanged map
        // would exchange red and blue back again.
        ConvertRGBAtoBRGA(pixMap, r);
        const SInt32 top = std::max(r.top, m.bounds.top), bottom = std::min(r.bottom, m.bounds.bottom);
        const SInt32 left = std::max(r.left, m.bounds.left), right = std::min(r.right, m.bounds.right);
        const PixMap* a = alphaMap && *alphaMap ? *alphaMap : nullptr;
        for (SInt32 y = top; y < bottom; ++y) {
            UInt8* row = static_cast<UInt8*>(m.baseAddr) + size_t(y - m.bounds.top) * size_t(rowBytes);
            for (SInt32 x = left; x < right; ++x) {
                UInt8* p = row + size_t(x - m.bounds.left) * 4;
                if (a) {
                    // Both maps share one coordinate system, and the alpha map has one byte per
                    // pixel. Pixels outside the alpha map keep the 0 that ConvertRGBAtoBRGA left,
                    // so they are transparent.
                    const SInt32 ay = y - a->bounds.top, ax = x - a->bounds.left;
                    if (ay >= 0 && ax >= 0 && ay < a->bounds.bottom - a->bounds.top &&
                        ax < a->bounds.right - a->bounds.left)
                        p[3] = static_cast<const UInt8*>(
                            a->baseAddr)[size_t(ay) * size_t(a->rowBytes & 0x7FFFFFFF) + size_t(ax)];
                } else if (whiteIsClear) {
                    // Only exact white is cleared, colour included, which also suits premultiplied
                    // blending; 254 in one channel is enough to stay opaque.
                    if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                        std::memset(p, 0, 4);
                    else
                        p[3] = 255;
                }
            }
        }
        // With neither an alpha map nor a white key, the alpha bytes remain 0 and carry no
        // meaning, so the image does not ask for blending.
        blend = (a || whiteIsClear) ? 1 : 0;
    }
    // Rectangles are in the map's own coordinates; the rows start at its bounds.
    Rect local{SInt16(r.top - m.bounds.top), SInt16(r.left - m.bounds.left), SInt16(r.bottom - m.bounds.top),
               SInt16(r.right - m.bounds.left)};
    // The rectangle is now relative to the first row: a top of 30 in a map whose bounds start at
    // 20 means row 10. Update still applies the scale to it.
    Update(m.baseAddr, rowBytes, m.pixelSize, local, nullptr, 0);
}

SInt16 ImageGL::Load(ImageBuffer* buffer, const char* path, UInt8 keepAlpha, float s)
{
    if (!buffer) return -1;
    // No padding is requested, because the upload repeats the image's edge itself. On an error the
    // image keeps its old size and texture.
    const SInt16 err = buffer->LoadImage(path, s, keepAlpha != 0, false);
    if (err) return err;
    width = buffer->ImageWidth();
    height = buffer->ImageHeight();
    scale = s;
    // The rectangle has the unreduced size. A 400 by 200 file at scale 0.5 leaves 200 by 100
    // pixels in the buffer; Update scales the rectangle to match and uploads them into a 256 by
    // 128 texture.
    Rect r{0, 0, height, width};
    Update(buffer->pixels, buffer->rowBytes, 32, r, buffer->palette, buffer->paletteCount);
    return 0;
}

void ImageGL::SetTextureRect(const Rect& r)
{
    const float pw = float(Pow2TextureWidth()), ph = float(Pow2TextureHeight());
    // Without a texture size the old coordinates stay, and the divisions below are avoided.
    if (pw <= 0 || ph <= 0) return;
    const float l = float(r.left) / pw, t = float(r.top) / ph, rr = float(r.right) / pw,
                b = float(r.bottom) / ph;
    // Corner order is top left, top right, bottom left, bottom right, four points per quad. Draw
    // does not read these; it has SetRectArrayGL compute six points per quad.
    const float coords[8] = {l, t, rr, t, l, b, rr, b};
    std::memcpy(texCoords, coords, sizeof coords);
}

// ---- ImageGL: drawing -------------------------------------------------------------------

void ImageGL::BeginDraw()
{
    // Tells DrawArray that the state is ready, so several draws can share one BeginDraw and
    // EndDraw pair.
    drawing = 1;
    if (useTextureRect) SetTextureRect(textureRect);
    const bool fixed = FixedFunction();
    if (fixed) glEnable(GL_TEXTURE_2D);
    if (texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    // A tint counts as blending because the fixed pipeline otherwise replaces the vertex colour
    // with the texel, and the tint would not show.
    const bool tinted = vars.red != 1 || vars.green != 1 || vars.blue != 1;
    const bool blending = blend || vars.alpha < 1 || tinted;
    if (blending) {
        glEnable(GL_BLEND);
        // Premultiplied texels already contain their alpha, so the source factor is 1 and the
        // vertex colour must be multiplied too: white at alpha 0.5 becomes 0.5 in all four
        // components. Otherwise GL does the multiplication through GL_SRC_ALPHA.
        if (premultiplied) {
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            if (fixed)
                glColor4f(vars.red * vars.alpha, vars.green * vars.alpha, vars.blue * vars.alpha, vars.alpha);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if (fixed) glColor4f(vars.red, vars.green, vars.blue, vars.alpha);
        }
        // Only the alpha channel of the target is written. The mask outlives the draw, so EndDraw
        // has to lift it or later drawing would lose its colours.
        if (alphaOnly) {
            glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        }
    }
    // Modulating multiplies texel and vertex colour, and replacing ignores the latter. With
    // shaders, one already chosen by the caller is kept, and the main shader steps in only when
    // none is active.
    if (fixed)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, blending ? GL_MODULATE : GL_REPLACE);
    else if (GetShaderByID() == 0)
        mainSHADER.Enable();
}

void ImageGL::EndDraw()
{
    if (alphaOnly) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawing = 0;
}

void ImageGL::Draw(const Rect* dst, SInt32 n, const Rect* src, const glm::vec4* colours,
                   const glm::vec3* normals)
{
    // Without destinations the source rectangles are dropped as well, and the image goes to its
    // default place.
    if (!dst) {
        Draw(static_cast<const RectF*>(nullptr), n, nullptr, colours, normals);
        return;
    }
    // A negative count becomes 0, which would otherwise turn into a huge vector size. A source
    // array must hold as many rectangles as the destination array.
    std::vector<RectF> d(dst, dst + std::max<SInt32>(n, 0));
    std::vector<RectF> s;
    if (src) s.assign(src, src + std::max<SInt32>(n, 0));
    Draw(d.data(), n, src ? s.data() : nullptr, colours, normals);
}

void ImageGL::Draw(const RectF* dst, SInt32 n, const RectF* src, const glm::vec4* colours,
                   const glm::vec3* normals)
{
    if (!texture) return;
    const bool fixed = FixedFunction();
    const bool turned = vars.angle != 0;
    if (turned) {
        // The whole batch turns about the centre of its first rectangle, shifted by the pivot
        // offsets: edges at 100 and 300 with no offset give a pivot x of 200.
        const RectF& first = dst ? dst[0] : defaultDest;
        const float px = first.left + (first.right - first.left) / 2 + pivotXOffset;
        const float py = first.top + (first.bottom - first.top) / 2 + pivotYOffset;
        if (fixed) {
            glPushMatrix();
            // The transformation written last reaches the vertices first: the pivot moves to the
            // origin, the turn happens there, and the first translation moves it back.
            glTranslatef(px, py, 0);
            glRotatef(vars.angle, 0, 0, 1);
            glTranslatef(-px, -py, 0);
        } else {
            PushModelMatrixGL();
            glm::mat4 m = modelMatrixGL;
            m = glm::translate(m, glm::vec3(px, py, 0));
            m = glm::rotate(m, glm::radians(vars.angle), glm::vec3(0, 0, 1));
            m = glm::translate(m, glm::vec3(-px, -py, 0));
            SetModelMatrixGL(glm::value_ptr(m));
        }
    }
    // The default place is a single rectangle, so the count passed in is ignored.
    if (!dst) {
        dst = &defaultDest;
        n = 1;
    }
    if (n < 1) n = 0;
    RectF flipped;
    // A flip exchanges the edges of the quad while its texture coordinates stay put, which mirrors
    // the picture. It applies to single quads only, and works on a copy so that the caller's
    // rectangle is unchanged.
    if (n == 1) {
        flipped = dst[0];
        if (vars.flipHorizontal) {
            const float l = flipped.left;
            flipped.left = flipped.right;
            flipped.right = float(SInt16(l));
        }
        if (vars.flipVertical) {
            const float t = flipped.top;
            flipped.top = flipped.bottom;
            flipped.bottom = float(SInt16(t));
        }
        dst = &flipped;
    }
    std::vector<float>& pos = Scratch(0);
    std::vector<float>& tex = Scratch(1);
    std::vector<float>& col = Scratch(2);
    std::vector<float>& nor = Scratch(3);
    // Each quad has six vertices: 18 position floats, 12 texture coordinates, 24 colour components
    // and 18 normal components.
    pos.resize(size_t(n) * 18);
    tex.resize(size_t(n) * 12);
    col.resize(size_t(n) * 24);
    nor.resize(size_t(n) * 18);
    RectF image;
    SetRect2(image, 0, 0, width, height);
    SetRectArrayGL(image, n, 0, dst, src, colours, normals, pos.data(), tex.data(),
                   colours ? col.data() : nullptr, normals ? nor.data() : nullptr);
    // Colours passed in take the place of the image's own colour and alpha; the two are not
    // multiplied.
    if (!colours) {
        for (SInt32 v = 0; v < n * 6; ++v) {
            col[size_t(v) * 4 + 0] = vars.red;
            col[size_t(v) * 4 + 1] = vars.green;
            col[size_t(v) * 4 + 2] = vars.blue;
            col[size_t(v) * 4 + 3] = vars.alpha;
        }
    }
    // Matches the blend factors of BeginDraw: red 1 at alpha 0.25 becomes 0.25. Alpha itself is
    // left alone, so the order of the three components does not matter.
    if (premultiplied) {
        for (SInt32 v = 0; v < n * 6; ++v)
            for (int c = 0; c < 3; ++c)
                col[size_t(v) * 4 + size_t(c)] *= col[size_t(v) * 4 + 3];
    }
    DrawArray(n * 6, pos.data(), tex.data(), col.data(), normals ? nor.data() : nullptr);
    if (turned) {
        if (fixed)
            glPopMatrix();
        else
            PopModelMatrixGL();
    }
}

void ImageGL::DrawArray(SInt32 count, const float* positions, const float* texcoords, const float* colours,
                        const float* normals)
{
    if (!texture) return;
    // The count is in vertices, not quads. State opened here is closed here too; a BeginDraw made
    // by the caller stays open for further draws.
    const bool began = !drawing;
    if (began) BeginDraw();
    // While a buffer is bound, GL takes array pointers as offsets into it. These arrays lie in
    // main memory, so the bindings are removed for the draw and restored afterwards.
    GLint arrayBuffer = 0, elementBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    if (arrayBuffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (elementBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const bool fixed = FixedFunction();
    if (fixed) {
        glEnableClientState(GL_VERTEX_ARRAY);
        if (positions) glVertexPointer(3, GL_FLOAT, 0, positions);
        if (texcoords) glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
        if (colours) glColorPointer(4, GL_FLOAT, 0, colours);
        if (normals) glNormalPointer(GL_FLOAT, 0, normals);
    } else if (ShaderParams* params = FindShaderParams(GetShaderByID())) {
        const struct
        {
            const char* name;
            GLint components;
            const float* data;
        } inputs[] = {{"position", 3, positions},
                      {"texcoord", 2, texcoords},
                      {"color", 4, colours},
                      {"normal", 3, normals}};
        for (const auto& in : inputs) {
            // A location of -1 means the shader has no such input. Skipping it, along with arrays
            // not given, lets one routine serve shaders with different inputs.
            const SInt32 loc = params->attributes[in.name];
            if (!in.data || loc == -1) continue;
            glVertexAttribPointer(GLuint(loc), in.components, GL_FLOAT, GL_TRUE, 0, in.data);
            glEnableVertexAttribArray(GLuint(loc));
        }
        const SInt32 textureLoc = params->uniforms["texture"];
        // The sampler reads texture unit 0.
        if (textureLoc != -1) glUniform1i(textureLoc, 0);
        const SInt32 mvpLoc = params->uniforms["mvp"];
        // The matrix is read at the time of the draw, so a rotation has to be set before this call
        // and may be undone only after it.
        if (mvpLoc != -1) glUniformMatrix4fv(mvpLoc, 1, GL_FALSE, glm::value_ptr(mvpMatrixGL));
        const SInt32 constLoc = params->uniforms["constColor"];
        // A uniform holds one value, so it takes the colour of the first vertex for the whole
        // batch.
        if (constLoc != -1 && colours) glUniform4fv(constLoc, 1, colours);
    }
    glDrawArrays(GL_TRIANGLES, 0, count);
    if (fixed) glDisableClientState(GL_VERTEX_ARRAY);
    if (arrayBuffer) glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    if (elementBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
    if (began) EndDraw();
}

// ---- geometry ---------------------------------------------------------------------------

void RectToTriangles(const RectF& r, float* out)
{
    // Top left, top right, bottom left, then bottom left, top right, bottom right, at depth 0. The
    // texture coordinates in SetRectArrayGL use the same order; changing one alone would distort
    // the picture.
    const float v[18] = {r.left, r.top,    0, r.right, r.top, 0, r.left,  r.bottom, 0,
                         r.left, r.bottom, 0, r.right, r.top, 0, r.right, r.bottom, 0};
    std::memcpy(out, v, sizeof v);
}

// Writes n quads starting at quad number first, so a large array can be filled in pieces. The
// inputs are read from index 0, and only the outputs are offset. Null outputs are skipped, and the
// others need room for first + n quads.
SInt32 SetRectArrayGL(const RectF& img, SInt32 n, SInt32 first, const RectF* dst, const RectF* src,
                      const glm::vec4* colours, const glm::vec3* normals, float* pos, float* tex, float* col,
                      float* nor)
{
    // Coordinates are fractions of the power-of-two size: a width of 400 ends at 400 / 512 =
    // 0.78125. A picture loaded at half scale fills 200 of 256 texels, the same fraction, so the
    // unscaled size serves here.
    const float pw = float(NextPowTwo(SInt32(img.right - img.left)));
    const float ph = float(NextPowTwo(SInt32(img.bottom - img.top)));
    for (SInt32 i = 0; i < n; ++i) {
        const size_t q = size_t(first + i);
        if (pos) RectToTriangles(dst ? dst[i] : img, pos + q * 18);
        if (tex) {
            const RectF& s = src ? src[i] : img;
            const float l = pw ? s.left / pw : 0, r = pw ? s.right / pw : 0;
            const float t = ph ? s.top / ph : 0, b = ph ? s.bottom / ph : 0;
            const float v[12] = {l, t, r, t, l, b, l, b, r, t, r, b};
            std::memcpy(tex + q * 12, v, sizeof v);
        }
        if (col) {
            // One colour serves all six vertices of a quad, and white stands in when none is
            // given.
            const glm::vec4 c = colours ? colours[i] : kWhiteGL;
            for (int k = 0; k < 6; ++k)
                std::memcpy(col + q * 24 + size_t(k) * 4, glm::value_ptr(c), sizeof(float) * 4);
        }
        if (nor) {
            // Without normals the quads face along positive z.
            const glm::vec3 c = normals ? normals[i] : kPositiveZGL;
            for (int k = 0; k < 6; ++k)
                std::memcpy(nor + q * 18 + size_t(k) * 3, glm::value_ptr(c), sizeof(float) * 3);
        }
    }
    // The result counts quads; a vertex count for DrawArray is six times as large.
    return n;
}

void ImageArrayGL::Draw(const RectF* dst, SInt32 n, const RectF*, const glm::vec4*,
                        const glm::vec3* normalsGiven)
{
    // The arrays were filled beforehand and must hold at least n * 6 vertices. The destination
    // serves only to find the pivot, the source rectangles and colours are ignored, and the
    // normals argument merely switches the stored normals on.
    if (!image || !image->texture) return;
    const float ox = xOffset + image->xOffset, oy = yOffset + image->yOffset;
    const bool transform = image->vars.angle != 0 || ox != 0 || oy != 0;
    const bool fixed = FixedFunction();
    if (transform) {
        const RectF& first = dst ? dst[0] : image->defaultDest;
        const float px = first.left + (first.right - first.left) / 2 + image->pivotXOffset;
        const float py = first.top + (first.bottom - first.top) / 2 + image->pivotYOffset;
        if (fixed) {
            glPushMatrix();
            glTranslatef(px, py, 0);
            glRotatef(image->vars.angle, 0, 0, 1);
            // The offset is added before the turn, so it rotates with the image: at 90 degrees an
            // x offset of 10 shifts the picture along y.
            glTranslatef(-px + ox, -py + oy, 0);
        } else {
            PushModelMatrixGL();
            glm::mat4 m = modelMatrixGL;
            m = glm::translate(m, glm::vec3(px, py, 0));
            m = glm::scale(m, glm::vec3(scale, scale, 1));
            m = glm::rotate(m, glm::radians(image->vars.angle), glm::vec3(0, 0, 1));
            m = glm::translate(m, glm::vec3(-px + ox, -py + oy, 0));
            SetModelMatrixGL(glm::value_ptr(m));
        }
    }
    // Drawing through the image uses its texture, filter and blending, and joins a BeginDraw
    // already open on it.
    image->DrawArray(n * 6, positions, texCoords, colours, normalsGiven ? normals : nullptr);
    if (transform) {
        if (fixed)
            glPopMatrix();
        else
            PopModelMatrixGL();
    }
}
