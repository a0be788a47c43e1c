// GL objects beyond single images: buffer objects, vertex-array meshes,
// drawing into an image's texture, and the screen fade.
#pragma once

#include <map>
#include <vector>

#include "NQ_ImageGL.h"
#include "NQ_OpenGL.h"
#include "NQ_Types.h"

// Ties the lifetime of GL names to C++ objects: the buffer, mesh and frame buffer classes forbid
// copying and call Dispose from their destructors. A mesh gathers pointers to buffers and keeps
// one attribute record per attribute index, with a buffer pointer in the record. A frame buffer
// pairs an image with an unscaled size and derives the texture sizes from it on demand. The fader
// stands apart and holds a single number, from which the brightness is computed.
class BufferGL
{
  public:
    GLuint buffer;
    UInt32 count;
    UInt8 size; // bytes per element
    UInt8 indexed;
    UInt8 enabled;

    BufferGL(UInt32 count = 0, UInt8 size = 0, const void* data = nullptr, GLenum usage = GL_STATIC_DRAW,
             UInt8 indexed = 0);
    ~BufferGL() { Dispose(); }
    // A copy would hold the same GL name, and both destructors would then run Dispose on it.
    BufferGL(const BufferGL&) = delete;
    BufferGL& operator=(const BufferGL&) = delete;

    GLenum Init(UInt32 count, UInt8 size, const void* data, GLenum usage);
    GLenum InitIndexed(UInt32 count, UInt8 size, const void* data, GLenum usage);
    GLenum Update(const void* data, UInt32 count, UInt32 first);
    bool Enable();
    void Disable();
    BufferGL* Dispose();

    GLuint Buffer() const { return buffer; }
    UInt32 Count() const { return count; }
    UInt8 Size() const { return size; }
    UInt8 Indexed() const { return indexed; }
    UInt8 Enabled() const { return enabled; }
    UInt32 Total() const { return buffer * count * size; }

    // Vertex data and indices bind to different GL targets, so indexed has to be right before the
    // buffer is bound. GL records an element array binding in the bound vertex array, which is not
    // so for GL_ARRAY_BUFFER.
    GLenum Target() const { return indexed ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER; }
};

GLenum IndexSizeToType(UInt32 size);

class VertexAttribute
{
  public:
    GLuint index;
    GLint components;
    GLenum type;
    UInt8 normalised;
    GLsizei stride;
    SInt32 offset;
    UInt8 enabled;
    BufferGL* buffer;

    // All zeros with no buffer, which is also what operator[] on the attributes map inserts for an
    // index it has not seen.
    VertexAttribute()
        : index(0), components(0), type(0), normalised(0), stride(0), offset(0), enabled(0), buffer(nullptr)
    {
    }
};

class MeshGL
{
  public:
    GLuint vertexArray;
    std::vector<BufferGL*> buffers;
    std::map<GLuint, VertexAttribute> attributes;
    UInt8 enabled;

    MeshGL() : vertexArray(0), enabled(0) {}
    ~MeshGL() { Dispose(); }
    MeshGL(const MeshGL&) = delete;
    MeshGL& operator=(const MeshGL&) = delete;

    GLenum Update(BufferGL** buffers, SInt32 count, SInt32 first);
    GLenum SetAttribute(SInt32 slot, GLuint index, GLint components, GLenum type, UInt8 normalised,
                        SInt32 offset, GLsizei stride);
    bool GetAttribute(GLuint index, VertexAttribute* out) const;
    bool AttributeEnabled(GLuint index);
    GLenum SetAttributeEnabled(GLuint index, bool flag);
    GLenum EnableAttribute(GLuint index) { return SetAttributeEnabled(index, true); }
    GLenum DisableAttribute(GLuint index) { return SetAttributeEnabled(index, false); }
    bool Enable();
    void Disable();
    bool Enabled() const { return enabled; }
    int NumBuffers() const { return int(buffers.size()); }
    BufferGL* Buffer(int slot) const;
    UInt32 Count() const;
    BufferGL* IndexedBuffer() const;
    // Nothing is cached: the answer comes from IndexedBuffer on each call, so the two cannot
    // disagree.
    bool Indexed() const { return IndexedBuffer() != nullptr; }
    UInt32 IndexedSize() const;
    UInt32 IndexedCount() const;
    GLenum IndexedType() const;
    MeshGL* Dispose();
};

BufferGL* CurrentBufferGL();
MeshGL* CurrentMeshGL();

class GLFrameBuffer
{
  public:
    GLuint frameBuffer;
    GLint previousFrameBuffer;
    ImageGL* image;
    SInt32 width, height;
    GLint viewport[4];
    float scale;
    UInt32 mode; // 0 copy into the texture, 1 draw straight into it
    UInt8 enabled;

    GLFrameBuffer();
    ~GLFrameBuffer() { Dispose(); }
    GLFrameBuffer(const GLFrameBuffer&) = delete;
    GLFrameBuffer& operator=(const GLFrameBuffer&) = delete;

    GLenum Init(ImageGL* image, SInt32 width, SInt32 height, float scale, bool depthBuffer,
                bool useFramebuffer);
    bool Enable(ImageGL* attach);
    void Disable();
    // The image pointer doubles as the ready flag, so whatever sets or clears it changes this
    // answer too.
    bool Initialized() const { return image != nullptr; }
    UInt8 GetMode() const { return UInt8(mode); }
    bool SetMode(UInt8 newMode);
    SInt32 Width() const { return width; }
    SInt32 Height() const { return height; }
    UInt8 Enabled() const { return enabled; }
    // Scales first and then drops the fraction: a width of 101 at scale 0.5 gives 50.
    SInt32 TextureWidth() const { return SInt32(float(width) * scale); }
    SInt32 TextureHeight() const { return SInt32(float(height) * scale); }
    // The rounding works on the scaled size: 640 at scale 1.5 passes 960 to NextPowTwo, not 640.
    SInt32 Pow2TextureWidth() const { return NextPowTwo(TextureWidth()); }
    SInt32 Pow2TextureHeight() const { return NextPowTwo(TextureHeight()); }
    GLFrameBuffer* Dispose();
};

class GLFader
{
  public:
    SInt16 dimming; // 255 minus the brightness

    GLFader() : dimming(0) {}
    SInt16 Bright() const { return SInt16(255 - dimming); }
    // Stores the complement, so 200 is kept as 55 and Bright gives 200 back. Nothing is clamped:
    // 300 is kept as -45, which the signed type can hold.
    void SetBright(SInt16 brightness) { dimming = SInt16(255 - brightness); }
};

extern GLFader glFADER;
extern ImageGL faderImage;

SInt16 Brightness_GL();
SInt16 MinBright_GL();
SInt16 NormBright_GL();
SInt16 MaxBright_GL();
void Brighter_GL(UInt8 step);
void Darker_GL(UInt8 step);
void FadeIn_GL(UInt8 step);
void FadeOut_GL(UInt8 step);
void FadeGL(const Rect* rect);
glm::vec4 PremultiplyAlpha(const glm::vec4& colour);
