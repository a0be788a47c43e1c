// Buffer objects, vertex-array meshes, frame buffers and the screen fade.
// Vertex-array objects are the GL 3.0 / ARB_vertex_array_object ones.
#include "NQ_BufferGL.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>

#include "NQ_Globals.h"
#include "NQ_ProgramUtils.h"

namespace {
BufferGL* gCurrentBufferGL = nullptr;
MeshGL* gCurrentMeshGL = nullptr;
} // namespace

GLFader glFADER;
ImageGL faderImage;

BufferGL* CurrentBufferGL()
{
    return gCurrentBufferGL;
}

MeshGL* CurrentMeshGL()
{
    return gCurrentMeshGL;
}

// ---- BufferGL ---------------------------------------------------------------------------

BufferGL::BufferGL(UInt32 n, UInt8 s, const void* data, GLenum usage, UInt8 isIndexed)
    : buffer(0), count(0), size(0), indexed(0), enabled(0)
{
    Dispose();
    if (n && s) {
        if (isIndexed)
            InitIndexed(n, s, data, usage);
        else
            Init(n, s, data, usage);
    }
}

GLenum BufferGL::Init(UInt32 n, UInt8 s, const void* data, GLenum usage)
{
    const bool wasEnabled = enabled;
    if (!buffer) glGenBuffers(1, &buffer);
    if (!buffer) return glGetError();
    count = n;
    size = s;
    Enable();
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * size, nullptr, usage);
    const GLenum result = Update(data, count, 0);
    if (!wasEnabled) Disable();
    return result;
}

GLenum BufferGL::InitIndexed(UInt32 n, UInt8 s, const void* data, GLenum usage)
{
    const bool wasEnabled = enabled;
    if (!buffer) glGenBuffers(1, &buffer);
    if (!buffer) return glGetError();
    count = n;
    size = s;
    indexed = 1;
    Enable();
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * size, data, usage);
    const GLenum result = Update(data, count, 0);
    if (!wasEnabled) Disable();
    return result;
}

GLenum BufferGL::Update(const void* data, UInt32 n, UInt32 first)
{
    if (!data) return 0;
    const bool wasEnabled = enabled;
    Enable();
    if (UInt64(first) + n > count) n = first >= count ? 0 : count - first;
    if (n) glBufferSubData(Target(), GLintptr(first) * size, GLsizeiptr(n) * size, data);
    if (!wasEnabled) Disable();
    return 0;
}

bool BufferGL::Enable()
{
    if (!buffer) return false;
    glBindBuffer(Target(), buffer);
    enabled = 1;
    gCurrentBufferGL = this;
    return true;
}

void BufferGL::Disable()
{
    if (!buffer) return;
    glBindBuffer(Target(), 0);
    enabled = 0;
    gCurrentBufferGL = nullptr;
}

BufferGL* BufferGL::Dispose()
{
    if (buffer) {
        if (GLContextIsCurrent()) glDeleteBuffers(1, &buffer);
        buffer = 0;
    }
    if (gCurrentBufferGL == this) gCurrentBufferGL = nullptr;
    count = 0;
    size = 0;
    indexed = 0;
    enabled = 0;
    return this;
}

GLenum IndexSizeToType(UInt32 size)
{
    switch (size) {
    case 1:
        return GL_UNSIGNED_BYTE;
    case 2:
        return GL_UNSIGNED_SHORT;
    case 4:
        return GL_UNSIGNED_INT;
    default:
        return GL_INVALID_VALUE;
    }
}

// ---- MeshGL -----------------------------------------------------------------------------

GLenum MeshGL::Update(BufferGL** list, SInt32 n, SInt32 first)
{
    if (!vertexArray) glGenVertexArrays(1, &vertexArray);
    if (!vertexArray) return glGetError();
    if (!list || n <= 0 || first < 0) return 0;
    const bool wasEnabled = enabled;
    Enable();
    if (buffers.size() < size_t(first + n)) buffers.resize(size_t(first + n), nullptr);
    for (SInt32 i = 0; i < n; ++i) {
        buffers[size_t(first + i)] = list[i];
        // The vertex array records the index buffer bound while it is.
        if (list[i] && list[i]->indexed) list[i]->Enable();
    }
    if (!wasEnabled) Disable();
    return 0;
}

GLenum MeshGL::SetAttribute(SInt32 slot, GLuint index, GLint components, GLenum type, UInt8 normalised,
                            SInt32 offset, GLsizei stride)
{
    BufferGL* b = Buffer(slot);
    if (!b) return GL_INVALID_OPERATION;
    const bool wasEnabled = enabled;
    Enable();
    b->Enable();
    if (stride < 0) stride = b->size;
    VertexAttribute& a = attributes[index];
    a.index = index;
    a.components = components;
    a.type = type;
    a.normalised = normalised;
    a.stride = stride;
    a.offset = offset;
    a.enabled = 0;
    a.buffer = b;
    glVertexAttribPointer(index, components, type, normalised, stride,
                          reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
    if (!wasEnabled) Disable();
    return 0;
}

bool MeshGL::GetAttribute(GLuint index, VertexAttribute* out) const
{
    auto it = attributes.find(index);
    if (it == attributes.end()) return false;
    if (out) *out = it->second;
    return true;
}

bool MeshGL::AttributeEnabled(GLuint index)
{
    return attributes[index].enabled != 0;
}

GLenum MeshGL::SetAttributeEnabled(GLuint index, bool flag)
{
    Enable();
    attributes[index].enabled = flag ? 1 : 0;
    if (flag) {
        glEnableVertexAttribArray(index);
    } else {
        glDisableVertexAttribArray(index);
        Disable();
    }
    return 0;
}

bool MeshGL::Enable()
{
    if (!vertexArray) return false;
    glBindVertexArray(vertexArray);
    enabled = 1;
    gCurrentMeshGL = this;
    return true;
}

void MeshGL::Disable()
{
    if (!vertexArray) return;
    glBindVertexArray(0);
    enabled = 0;
    gCurrentMeshGL = nullptr;
}

BufferGL* MeshGL::Buffer(int slot) const
{
    if (slot < 0 || size_t(slot) >= buffers.size()) return nullptr;
    return buffers[size_t(slot)];
}

UInt32 MeshGL::Count() const
{
    bool any = false;
    UInt32 n = 0;
    for (BufferGL* b : buffers) {
        if (!b) continue;
        n = any ? std::min(n, b->count) : b->count;
        any = true;
    }
    return n;
}

BufferGL* MeshGL::IndexedBuffer() const
{
    for (BufferGL* b : buffers)
        if (b && b->indexed) return b;
    return nullptr;
}

UInt32 MeshGL::IndexedSize() const
{
    BufferGL* b = IndexedBuffer();
    return b ? b->size : 0;
}

UInt32 MeshGL::IndexedCount() const
{
    BufferGL* b = IndexedBuffer();
    return b ? b->count : 0;
}

GLenum MeshGL::IndexedType() const
{
    BufferGL* b = IndexedBuffer();
    return b ? IndexSizeToType(b->size) : GLenum(GL_INVALID_VALUE);
}

MeshGL* MeshGL::Dispose()
{
    if (vertexArray) {
        if (GLContextIsCurrent()) glDeleteVertexArrays(1, &vertexArray);
        vertexArray = 0;
    }
    if (gCurrentMeshGL == this) gCurrentMeshGL = nullptr;
    buffers.clear();
    attributes.clear();
    enabled = 0;
    return this;
}

// ---- drawing through an image -------------------------------------------------------------

void ImageGL::DrawMesh(MeshGL* mesh)
{
    if (!texture) return;
    const bool began = !drawing;
    if (began) BeginDraw();
    MeshGL* previous = CurrentMeshGL();
    if (!mesh) mesh = previous;
    if (mesh) {
        mesh->Enable();
        if (!(OpenGLVersion() < 2.0f)) {
            if (ShaderParams* params = FindShaderParams(GetShaderByID())) {
                const SInt32 t = params->uniforms["texture"];
                if (t != -1) glUniform1i(t, 0);
                const SInt32 mvp = params->uniforms["mvp"];
                if (mvp != -1) glUniformMatrix4fv(mvp, 1, GL_FALSE, glm::value_ptr(mvpMatrixGL));
            }
        }
        if (mesh->Indexed())
            glDrawElements(GL_TRIANGLES, GLsizei(mesh->IndexedCount()), mesh->IndexedType(), nullptr);
        else
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(mesh->Count()));
        mesh->Disable();
    }
    if (previous) previous->Enable();
    if (began) EndDraw();
}

void ImageGL::DrawBuffer(BufferGL** list, SInt32 n, VertexAttribute* attrs, SInt32 m)
{
    if (!texture) return;
    const bool began = !drawing;
    if (began) BeginDraw();
    BufferGL* indexedBuffer = nullptr;
    UInt32 vertexCount = 2147483647u;
    for (SInt32 i = 0; i < n; ++i) {
        BufferGL* b = list ? list[i] : nullptr;
        if (!b) continue;
        if (b->indexed) {
            indexedBuffer = b;
            continue;
        }
        b->Enable();
        for (SInt32 k = 0; k < m; ++k) {
            const VertexAttribute& a = attrs[k];
            if (a.buffer != b) continue;
            glVertexAttribPointer(a.index, a.components, a.type, a.normalised, a.stride,
                                  reinterpret_cast<const void*>(static_cast<intptr_t>(a.offset)));
            if (a.enabled)
                glEnableVertexAttribArray(a.index);
            else
                glDisableVertexAttribArray(a.index);
        }
        vertexCount = std::min(vertexCount, b->count);
    }
    if (indexedBuffer) {
        indexedBuffer->Enable();
        glDrawElements(GL_TRIANGLES, GLsizei(indexedBuffer->count), IndexSizeToType(indexedBuffer->size),
                       nullptr);
    } else if (vertexCount != 2147483647u) {
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertexCount));
    }
    if (began) EndDraw();
}

// ---- GLFrameBuffer ------------------------------------------------------------------------

GLFrameBuffer::GLFrameBuffer()
    : frameBuffer(0), previousFrameBuffer(0), image(nullptr), width(-1), height(-1), viewport{0, 0, 0, 0},
      scale(1), mode(0), enabled(0)
{
}

GLenum GLFrameBuffer::Init(ImageGL* target, SInt32 w, SInt32 h, float s, bool depthBuffer,
                           bool useFramebuffer)
{
    width = w;
    height = h;
    scale = s;
    if (!useFramebuffer) {
        image = target;
        mode = 0;
        return 0;
    }
    if (!target) return GL_INVALID_VALUE;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFrameBuffer);
    if (Pow2TextureWidth() > MaxTextureSize() + 2 || Pow2TextureHeight() > MaxTextureSize() + 2)
        return GL_INVALID_VALUE;
    target->Update(Rect{0, 0, SInt16(h), SInt16(w)}, 32);
    if (!frameBuffer) glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glBindTexture(GL_TEXTURE_2D, target->texture);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
    if (depthBuffer) {
        GLint previousRenderBuffer = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderBuffer);
        GLuint renderBuffer = 0;
        glGenRenderbuffers(1, &renderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Pow2TextureWidth(), Pow2TextureHeight());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previousRenderBuffer));
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    GLenum result = status;
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        image = target;
        mode = 1;
        result = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFrameBuffer));
    glBindTexture(GL_TEXTURE_2D, 0);
    return result;
}

bool GLFrameBuffer::Enable(ImageGL* attach)
{
    if (enabled || !Initialized()) return false;
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (frameBuffer) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFrameBuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glViewport(0, 0, width, height);
        if (attach)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, attach->texture, 0);
    }
    PushProjectionMatrixGL();
    glm::mat4 p(1.0f);
    p = glm::scale(p, glm::vec3(2.0f / float(width), -2.0f / float(height), 1));
    p = glm::translate(p, glm::vec3(float(-(width / 2)), float(-(height / 2)), 0));
    p = glm::scale(p, glm::vec3(1, -1, 1));
    p = glm::translate(p, glm::vec3(0, float(-height), 0));
    SetProjectionMatrixGL(glm::value_ptr(p));
    if (OpenGLVersion() < 2.0f) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMultMatrixf(glm::value_ptr(projectionMatrixGL));
        glMatrixMode(GL_MODELVIEW);
    }
    enabled = 1;
    return true;
}

void GLFrameBuffer::Disable()
{
    if (!enabled) return;
    if (Initialized()) {
        if (frameBuffer) {
            glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFrameBuffer));
        }
        if (mode == 0) {
            glBindTexture(GL_TEXTURE_2D, image->texture);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, TextureWidth(), TextureHeight());
        }
        PopProjectionMatrixGL();
        if (OpenGLVersion() < 2.0f) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMultMatrixf(glm::value_ptr(projectionMatrixGL));
            glMatrixMode(GL_MODELVIEW);
        }
    }
    enabled = 0;
}

bool GLFrameBuffer::SetMode(UInt8 newMode)
{
    if (enabled) return false;
    mode = newMode;
    return true;
}

GLFrameBuffer* GLFrameBuffer::Dispose()
{
    if (frameBuffer) {
        if (GLContextIsCurrent()) glDeleteFramebuffers(1, &frameBuffer);
        frameBuffer = 0;
    }
    image = nullptr;
    width = height = -1;
    mode = 0;
    return this;
}

// ---- brightness and fades -------------------------------------------------------------------

SInt16 Brightness_GL()
{
    return glFADER.Bright();
}

SInt16 MinBright_GL()
{
    return 0;
}

SInt16 NormBright_GL()
{
    return 255;
}

SInt16 MaxBright_GL()
{
    return 255;
}

void Brighter_GL(UInt8 step)
{
    glFADER.SetBright(SInt16(std::min(255, glFADER.Bright() + step)));
}

void Darker_GL(UInt8 step)
{
    glFADER.SetBright(SInt16(std::max(0, glFADER.Bright() - step)));
}

void FadeIn_GL(UInt8 step)
{
    if (step == 0) return; // a zero step would never end
    while (Brightness_GL() < 255) {
        StartTicks();
        Brighter_GL(step);
        FlushToScreen(nullptr);
        WaitTicks(1);
    }
}

void FadeOut_GL(UInt8 step)
{
    if (step == 0) return;
    while (Brightness_GL() > 0) {
        StartTicks();
        Darker_GL(step);
        FlushToScreen(nullptr);
        WaitTicks(1);
    }
}

void FadeGL(const Rect* rect)
{
    const SInt16 b = Brightness_GL();
    if (b == 255) return;
    faderImage.SetBright(0);
    faderImage.blend = 0;
    faderImage.premultiplied = 0;
    faderImage.vars.alpha = float(255 - b) / 255.0f;
    fadeSHADER.Enable();
    RectF r = rect ? RectF(*rect) : RectF(mainRECT);
    faderImage.Draw(&r, 1, nullptr, nullptr, nullptr);
    fadeSHADER.Disable();
}

glm::vec4 PremultiplyAlpha(const glm::vec4& c)
{
    return glm::vec4(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
}
