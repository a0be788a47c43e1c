// The shared GL header: GL entry points (GLEW), the engine's colour type and
// constant colours and axes, the one-time set-up with the two built-in shader
// programs, the engine's matrices, the scissor clip, powers of two and errors.
#pragma once

#include <GL/glew.h>

#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>

#include <map>
#include <string>

#include "NQ_MathUtils.h" // the powers of two of textures
#include "NQ_Types.h"

// Red, green, blue, alpha; opaque white when made.
class RGBAColorF
{
  public:
    float red, green, blue, alpha;

    RGBAColorF() { Reset(); }
    RGBAColorF& Reset()
    {
        red = green = blue = alpha = 1.0f;
        return *this;
    }
    RGBAColorF& SetBright(float value)
    {
        red = green = blue = value;
        return *this;
    }
};

// A float rectangle, in the field order of Rect.
struct RectF
{
    float top, left, bottom, right;

    RectF() : top(0), left(0), bottom(0), right(0) {}
    RectF(float t, float l, float b, float r) : top(t), left(l), bottom(b), right(r) {}
    RectF(const Rect& r) : top(r.top), left(r.left), bottom(r.bottom), right(r.right) {}
    RectF& operator=(const Rect& r)
    {
        top = r.top;
        left = r.left;
        bottom = r.bottom;
        right = r.right;
        return *this;
    }
};

inline RectF& SetRect2(RectF& r, float left, float top, float width, float height)
{
    r.left = left;
    r.top = top;
    r.right = left + width;
    r.bottom = top + height;
    return r;
}

// Each file that includes this header keeps its own copy.
static const glm::vec4 kClearGL(0, 0, 0, 0);
static const glm::vec4 kBlackGL(0, 0, 0, 1);
static const glm::vec4 kWhiteGL(1, 1, 1, 1);
static const glm::vec4 kDarkGrayGL(0.25f, 0.25f, 0.25f, 1);
static const glm::vec4 kGrayGL(0.5f, 0.5f, 0.5f, 1);
static const glm::vec4 kLightGrayGL(0.75f, 0.75f, 0.75f, 1);
static const glm::vec4 kRedGL(1, 0, 0, 1);
static const glm::vec4 kGreenGL(0, 1, 0, 1);
static const glm::vec4 kBlueGL(0, 0, 1, 1);
static const glm::vec3 kOriginGL(0, 0, 0);
static const glm::vec3 kPositiveXGL(1, 0, 0);
static const glm::vec3 kPositiveYGL(0, 1, 0);
static const glm::vec3 kPositiveZGL(0, 0, 1);

// ---- set-up and queries -------------------------------------------------------------

SInt32 InitOpenGL();
SInt32 DisposeOpenGL();
float OpenGLVersion();
// The major.minor number of a GL version string ("2.1 Mesa ..." -> 2.1); 0 without one.
float ParseGLVersion(const char* text);
bool HasShaders();
SInt32 MaxTextureSize();
SInt32 GetShaderByID();
void SetShaderByID(SInt32 program);
// Whether a GL context is current: GL objects are released only then (at exit none is).
bool GLContextIsCurrent();
// Whether the GL offers an extension (read once per context group).
bool HasGLExtension(const char* name);

// ---- shader programs ----------------------------------------------------------------

class GLShader
{
  public:
    GLuint program;
    UInt8 linked;

    GLShader() : program(0), linked(0) {}
    ~GLShader() { Dispose(); }
    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    GLenum Compile(const char* source, GLenum kind);
    SInt32 CompileFile(const char* path, GLenum kind);
    void Link();
    GLuint Program();
    bool Enable();
    void Disable();
    bool Enabled();
    GLint FindAttribute(const char* name);
    GLint FindUniform(const char* name);
    void Dispose();
};

class ShaderParams
{
  public:
    std::map<std::string, SInt32> attributes;
    std::map<std::string, SInt32> uniforms;

    ShaderParams();
    void Update(GLuint program);
};

// The locations of every linked program, by program name; null when the
// program has none.
ShaderParams* FindShaderParams(SInt32 program);

extern GLShader mainSHADER, fadeSHADER;
extern const char* vertexShaderStr;
extern const char* fragmentShaderStr;
extern const char* fadeVertexShaderStr;
extern const char* fadeFragmentShaderStr;

// ---- matrices ------------------------------------------------------------------------

extern glm::mat4 modelMatrixGL, viewMatrixGL, projectionMatrixGL, mvMatrixGL, mvpMatrixGL;

void SetProjectionMatrixGL(const float* matrix);
void SetViewMatrixGL(const float* matrix);
void SetModelMatrixGL(const float* matrix);
void GetProjectionMatrixGL(float* matrix);
void GetViewMatrixGL(float* matrix);
void GetModelMatrixGL(float* matrix);
void GetMVMatrixGL(float* matrix);
void GetMVPMatrixGL(float* matrix);
bool PushMatrixGL(const float* matrix);
bool PopMatrixGL(float* matrix);
bool PushProjectionMatrixGL();
bool PushViewMatrixGL();
bool PushModelMatrixGL();
bool PopProjectionMatrixGL();
bool PopViewMatrixGL();
bool PopModelMatrixGL();

// ---- clipping ------------------------------------------------------------------------

void ClipRectGL(const Rect& rect);
void DisableClipGL();

// ---- errors ----------------------------------------------------------------------------

extern SInt32 glERROR;
extern UInt8 glCheckErrors;
GLenum GLGetErr();
GLenum GLGetErr(GLenum code);
void GLFlushErr();
// Clears every error the GL has pending, so that a later check sees only its own.
void DrainGLErrors();

// Test access: forget the cached version, shader flag and maximum texture size.
void ResetGLCachesForTesting();
