// One-time GL set-up, the built-in programs, the engine's matrices, the
// scissor clip, powers of two and the GL error helpers.
#include "NQ_OpenGL.h"

#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <new>
#include <stack>
#include <vector>

#include "NQP_GL.h"

namespace {

// Set only once the whole set-up has succeeded, so after a failure the next InitOpenGL goes
// through all the steps again.
bool openGLInited = false;
float glVersion = 0;
UInt8 shaderFlag = 0xFF; // not asked yet
SInt32 maxTextureSize = 0;

// Maps a GL program name to the attribute and uniform locations found for it. Built on first use,
// so it does not depend on the order in which globals are set up.
std::map<SInt32, ShaderParams>& ShaderTable()
{
    static auto* table = new std::map<SInt32, ShaderParams>; // lives for the whole run
    return *table;
}

std::map<std::string, bool>& ExtensionCache()
{
    static auto* cache = new std::map<std::string, bool>;
    return *cache;
}

// One stack serves the projection, view and model matrices, and an entry does not record which it
// was. Pops have to mirror the pushes: after pushing projection and then model, pop model first,
// or each would receive the other's matrix.
std::stack<glm::mat4, std::deque<glm::mat4>> matrixStack;

// On GL ES this sets the default float precision. Elsewhere it defines the precision words as
// nothing, so that the same shader text, with its `lowp`, compiles on both.
const char* const kPreamble =
    "\n#ifdef GL_ES\n\tprecision highp "
    "float;\n#else\n\n\t#define\tlowp\n\n\t#define\tmediump\n\n\t#define\thighp\n\n#endif\n";

std::string Source(const char* body)
{
    return std::string(kPreamble) + body;
}

const std::string vertexSource =
    Source("attribute vec3 position;attribute vec4 color;attribute vec2 texcoord;varying lowp vec4\tvColor;"
           "varying vec2\t\tvTexcoord;uniform mat4\tmvp;void main(void){    gl_Position = mvp*vec4( "
           "position, 1.0 );\tvTexcoord = texcoord;    vColor = color;}");
// The texel is multiplied by the vertex colour, so white at full alpha leaves the texture as it
// is.
const std::string fragmentSource =
    Source("varying lowp vec4\tvColor;varying vec2\t\tvTexcoord;uniform sampler2D\ttexture;void "
           "main(void){\tlowp vec4\ttexel = texture2D( texture, vTexcoord.xy );\t\tgl_FragColor = "
           "vColor*texel;}");
// Positions have two components here and z is fixed at 1.0; no texture is read, so the vertex
// colour alone decides the result.
const std::string fadeVertexSource = Source(
    "attribute vec2 position;attribute lowp vec4 color;varying lowp vec4\tvColor;uniform mat4\tmvp;void "
    "main(void){    gl_Position = mvp*vec4( position, 1.0, 1.0 );\tvColor = color;}");
const std::string fadeFragmentSource =
    Source("varying lowp vec4\t\tvColor;void main(void){\tgl_FragColor = vColor;}");

} // namespace

// These point into the strings above, so they must stay below them: globals in one source file are
// set up from top to bottom. The strings are const, which keeps the pointers valid.
const char* vertexShaderStr = vertexSource.c_str();
const char* fragmentShaderStr = fragmentSource.c_str();
const char* fadeVertexShaderStr = fadeVertexSource.c_str();
const char* fadeFragmentShaderStr = fadeFragmentSource.c_str();

GLShader mainSHADER, fadeSHADER;

// The last two are products: mv = view * model and mvp = projection * mv. The setters below renew
// them. Code that assigns one of the first three directly leaves the products out of date.
glm::mat4 modelMatrixGL(1.0f), viewMatrixGL(1.0f), projectionMatrixGL(1.0f), mvMatrixGL(1.0f),
    mvpMatrixGL(1.0f);

SInt32 glERROR = 0;
UInt8 glCheckErrors = 0;

// ---- set-up and queries -------------------------------------------------------------

SInt32 InitOpenGL()
{
    if (openGLInited) return 0;
    // GLEW loads the context's functions first and GLX's own after them. A
    // context made through EGL (the toolkit's Wayland platform) has no GLX
    // display, which GLEW reports once the context's functions are all in:
    // the engine calls no GLX function, so that context is as good.
    const GLenum glew = glewInit();
    if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) return SInt32(glew);
    // GLEW's own probing may leave an error behind; it is not ours to report.
    DrainGLErrors();
    // Below version 2.0 no program is built, yet the set-up still counts as a success.
    if (OpenGLVersion() >= 2.0f) {
        SInt32 err;
        // The vertex and fragment shaders of a pair go into the same program object, so both have
        // to be compiled before it is linked.
        if ((err = SInt32(mainSHADER.Compile(vertexShaderStr, GL_VERTEX_SHADER))) != 0) return err;
        if ((err = SInt32(mainSHADER.Compile(fragmentShaderStr, GL_FRAGMENT_SHADER))) != 0) return err;
        if ((err = SInt32(fadeSHADER.Compile(fadeVertexShaderStr, GL_VERTEX_SHADER))) != 0) return err;
        if ((err = SInt32(fadeSHADER.Compile(fadeFragmentShaderStr, GL_FRAGMENT_SHADER))) != 0) return err;
        mainSHADER.Link();
        fadeSHADER.Link();
        // Enabling also checks the link and records the locations, so a program that does not link
        // shows up here as -1. The Disable below leaves no program in use when the set-up ends.
        if (!mainSHADER.Enable()) return -1;
        if (!fadeSHADER.Enable()) return -1;
        fadeSHADER.Disable();
    }
    openGLInited = true;
    return 0;
}

SInt32 DisposeOpenGL()
{
    if (openGLInited) {
        if (OpenGLVersion() >= 2.0f) mainSHADER.Dispose();
        openGLInited = false;
    }
    return 0;
}

float ParseGLVersion(const char* text)
{
    float version = 0;
    if (!text || !text[0]) return 0;
    // The number may follow other words, so the first dot is found and the digits before it are
    // walked back over. "OpenGL ES 3.2" is read from the 3 and gives 3.2; "4.6.0" gives 4.6, as
    // the scan stops at the second dot. A text without a dot gives 0.
    const char* dot = std::strchr(text + 1, '.');
    if (!dot) return 0;
    const char* start = dot;
    while (start > text && start[-1] >= '0' && start[-1] <= '9')
        --start;
    if (std::sscanf(start, "%f", &version) != 1) return 0;
    return version;
}

float OpenGLVersion()
{
    // Zero means not known yet, so a call made before a context can answer does not fix the result
    // for later ones.
    if (glVersion != 0) return glVersion;
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!text) return glVersion;
    glVersion = ParseGLVersion(text);
    return glVersion;
}

bool HasShaders()
{
    if (shaderFlag == 0xFF) {
        // Unknown until a context answers: asked again next time.
        if (!glGetString(GL_VERSION)) return false;
        shaderFlag = (OpenGLVersion() >= 2.0f && glGetString(GL_SHADING_LANGUAGE_VERSION) != nullptr) ? 1 : 0;
    }
    return shaderFlag == 1;
}

SInt32 MaxTextureSize()
{
    // Zero also stands for unknown here: if the query leaves `size` at 0, the next call asks
    // again.
    if (maxTextureSize == 0) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        maxTextureSize = size;
    }
    return maxTextureSize;
}

SInt32 GetShaderByID()
{
    if (!HasShaders()) return 0;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

void SetShaderByID(SInt32 program)
{
    // Asking for the current program first spares a glUseProgram call when it is already the one
    // in use.
    if (program != GetShaderByID()) glUseProgram(GLuint(program));
}

bool GLContextIsCurrent()
{
    return NQP_GLGetCurrentContext() != nullptr;
}

bool HasGLExtension(const char* name)
{
    if (!name) return false;
    auto& cache = ExtensionCache();
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Without a list nothing is stored, so the same name can still be found once a context
    // answers.
    if (!list) return false;
    bool found = false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        // The name has to stand as a whole word between spaces or the ends of the list. Otherwise
        // a search for GL_EXT_texture would succeed on GL_EXT_texture3D.
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) {
            found = true;
            break;
        }
    }
    cache[name] = found;
    return found;
}

// Forgets only the answers to queries. The set-up flag, the programs with their locations and the
// matrices stay as they are.
void ResetGLCachesForTesting()
{
    glVersion = 0;
    shaderFlag = 0xFF;
    maxTextureSize = 0;
    ExtensionCache().clear();
}

// ---- shader programs ----------------------------------------------------------------

ShaderParams::ShaderParams()
{
    // GL itself answers -1 for a name that is not active in a program, so "not looked up" and "not
    // there" read the same.
    for (const char* a : {"position", "color", "normal", "texcoord"})
        attributes[a] = -1;
    for (const char* u : {"texture", "mvp", "constColor"})
        uniforms[u] = -1;
}

void ShaderParams::Update(GLuint program)
{
    // A program of 0 stands for the one in use.
    if (program == 0) program = GLuint(GetShaderByID());
    for (const char* a : {"position", "color", "normal", "texcoord"})
        attributes[a] = glGetAttribLocationARB(program, a);
    for (const char* u : {"texture", "mvp", "constColor"})
        uniforms[u] = glGetUniformLocationARB(program, u);
}

ShaderParams* FindShaderParams(SInt32 program)
{
    auto& table = ShaderTable();
    auto it = table.find(program);
    // Null for a program that has not passed the link check in GLShader::Program. The pointer
    // stays good while other programs are added, as map entries do not move, and ends when Dispose
    // erases the entry.
    return it == table.end() ? nullptr : &it->second;
}

GLenum GLShader::Compile(const char* source, GLenum kind)
{
    // A further shader changes the program, so Program() has to check its link state again before
    // the next use.
    linked = 0;
    if (!HasShaders()) return GL_INVALID_OPERATION;
    // The checks below must see this shader's errors, not older ones.
    DrainGLErrors();
    if (program == 0) program = glCreateProgramObjectARB();
    if (program == 0) return GL_INVALID_OPERATION;
    const GLhandleARB shader = glCreateShaderObjectARB(kind);
    if (shader == 0) {
        // The whole program goes, along with a shader attached by an earlier call, so after this
        // failure both kinds have to be compiled again.
        glDeleteProgram(program);
        program = 0;
        return GL_INVALID_OPERATION;
    }
    if (glGetError() == GL_NO_ERROR) {
        glShaderSourceARB(shader, 1, &source, nullptr);
        if (glGetError() == GL_NO_ERROR) {
            glCompileShaderARB(shader);
            GLint status = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
            if (status != 0 && glGetError() == GL_NO_ERROR) {
                // The shader's name is not kept in the object; Dispose asks the program for its
                // attached shaders when it deletes them.
                glAttachObjectARB(program, shader);
                return glGetError();
            }
        }
    }
    glDeleteObjectARB(shader);
    return glGetError();
}

SInt32 GLShader::CompileFile(const char* path, GLenum kind)
{
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) return fnfErr;
    // The file is read in binary mode, so its bytes reach the compiler unchanged. Compile takes
    // the text up to its first zero byte.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SInt32(Compile(text.c_str(), kind));
}

void GLShader::Link()
{
    if (!program) return;
    linked = 0;
    // The outcome is not looked at here; Program() asks for it on the next use.
    glLinkProgramARB(program);
}

GLuint GLShader::Program()
{
    if (program == 0) return 0;
    // The first use after a compile or link settles the state: a program not yet linked gets one
    // attempt here, and its locations are stored on success. Later calls go straight to the
    // return.
    if (!linked) {
        GLint status = 0;
        glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
        if (status == 0) {
            Link();
            glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
        }
        if (status != 0) {
            linked = 1;
            ShaderTable()[SInt32(program)].Update(program);
        } else {
            // Dispose sets `program` to 0, so the return below hands 0 to the caller, which Enable
            // turns into false.
            Dispose();
        }
    }
    return program;
}

bool GLShader::Enable()
{
    const GLuint p = Program();
    // On failure the program in use before the call stays in use.
    if (p == 0) return false;
    SetShaderByID(SInt32(p));
    return true;
}

void GLShader::Disable()
{
    // Drops whichever program is in use, even if it is not this one.
    if (Program() != 0) SetShaderByID(0);
}

bool GLShader::Enabled()
{
    return program != 0 && GetShaderByID() == SInt32(Program());
}

GLint GLShader::FindAttribute(const char* name)
{
    // Asks GL each time instead of the stored table, so it also finds names the table does not
    // hold. Locations exist only after a successful link.
    return program ? glGetAttribLocation(program, name) : -1;
}

GLint GLShader::FindUniform(const char* name)
{
    return program ? glGetUniformLocation(program, name) : -1;
}

void GLShader::Dispose()
{
    if (!program) return;
    // GL names can be deleted only with a context current. Without one, just the object's own
    // records are cleared.
    if (GLContextIsCurrent()) {
        GLint count = 0;
        glGetObjectParameterivARB(program, GL_OBJECT_ATTACHED_OBJECTS_ARB, &count);
        if (count > 0) {
            std::vector<GLhandleARB> objects(size_t(count), 0);
            GLsizei got = 0;
            glGetAttachedObjectsARB(program, count, &got, objects.data());
            // Deleting an attached shader merely marks it; GL frees it when the program that holds
            // it goes, just below.
            for (GLsizei i = 0; i < got; ++i)
                glDeleteObjectARB(objects[size_t(i)]);
        }
        glDeleteProgram(program);
    }
    // The entry is erased while `program` still holds its key. Left behind, it would offer old
    // locations to a later program that GL gives the same name.
    ShaderTable().erase(SInt32(program));
    program = 0;
    linked = 0;
}

// ---- matrices ------------------------------------------------------------------------

void SetProjectionMatrixGL(const float* matrix)
{
    // Reads 16 floats, column by column as GL lays them out. The view and model product does not
    // depend on the projection, so just the last product is renewed.
    projectionMatrixGL = glm::make_mat4(matrix);
    mvpMatrixGL = projectionMatrixGL * mvMatrixGL;
}

void SetViewMatrixGL(const float* matrix)
{
    viewMatrixGL = glm::make_mat4(matrix);
    // The order matters: mvp is built from the mv computed on this line.
    mvMatrixGL = viewMatrixGL * modelMatrixGL;
    mvpMatrixGL = projectionMatrixGL * mvMatrixGL;
}

void SetModelMatrixGL(const float* matrix)
{
    modelMatrixGL = glm::make_mat4(matrix);
    mvMatrixGL = viewMatrixGL * modelMatrixGL;
    mvpMatrixGL = projectionMatrixGL * mvMatrixGL;
}

static void CopyOut(const glm::mat4& m, float* out)
{
    // A null destination is allowed and skips the copy, which lets PopMatrixGL(nullptr) discard
    // the top entry.
    if (out) std::memcpy(out, glm::value_ptr(m), sizeof(float) * 16);
}

void GetProjectionMatrixGL(float* matrix)
{
    CopyOut(projectionMatrixGL, matrix);
}
void GetViewMatrixGL(float* matrix)
{
    CopyOut(viewMatrixGL, matrix);
}
void GetModelMatrixGL(float* matrix)
{
    CopyOut(modelMatrixGL, matrix);
}
void GetMVMatrixGL(float* matrix)
{
    CopyOut(mvMatrixGL, matrix);
}
void GetMVPMatrixGL(float* matrix)
{
    CopyOut(mvpMatrixGL, matrix);
}

bool PushMatrixGL(const float* matrix)
{
    try {
        // If memory runs out, nothing is pushed, and the false tells the caller not to make the
        // matching pop.
        matrixStack.push(glm::make_mat4(matrix));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PopMatrixGL(float* matrix)
{
    // With an empty stack the caller's array is left untouched.
    if (matrixStack.empty()) return false;
    CopyOut(matrixStack.top(), matrix);
    matrixStack.pop();
    return true;
}

bool PushProjectionMatrixGL()
{
    return PushMatrixGL(glm::value_ptr(projectionMatrixGL));
}
bool PushViewMatrixGL()
{
    return PushMatrixGL(glm::value_ptr(viewMatrixGL));
}
bool PushModelMatrixGL()
{
    return PushMatrixGL(glm::value_ptr(modelMatrixGL));
}

bool PopProjectionMatrixGL()
{
    float m[16];
    if (!PopMatrixGL(m)) return false;
    // Going through the setter brings the products up to date with the restored matrix.
    SetProjectionMatrixGL(m);
    return true;
}

bool PopViewMatrixGL()
{
    float m[16];
    if (!PopMatrixGL(m)) return false;
    SetViewMatrixGL(m);
    return true;
}

bool PopModelMatrixGL()
{
    float m[16];
    if (!PopMatrixGL(m)) return false;
    SetModelMatrixGL(m);
    return true;
}

// ---- clipping ------------------------------------------------------------------------

void ClipRectGL(const Rect& rect)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float w = float(viewport[2]), h = float(viewport[3]);
    const glm::mat4& P = projectionMatrixGL;
    // The left-top and right-bottom corners go through the projection alone, so the view and model
    // matrices do not move the clip. The results run from -1 to 1 across the viewport and are
    // scaled to pixels below.
    float ax = P[0][0] * rect.left + P[1][0] * rect.top + P[3][0];
    float ay = P[0][1] * rect.left + P[1][1] * rect.top + P[3][1];
    float bx = P[0][0] * rect.right + P[1][0] * rect.bottom + P[3][0];
    float by = P[0][1] * rect.right + P[1][1] * rect.bottom + P[3][1];
    ax = ax * (w / 2) + w / 2;
    bx = bx * (w / 2) + w / 2;
    ay = ay * (h / 2) + h / 2;
    by = by * (h / 2) + h / 2;
    // A scissor box starts at its lower-left corner, hence the bottom edge for Y. In an 800 x 600
    // viewport whose projection has y pointing down, left 100, top 50, right 300, bottom 150
    // becomes X 100, Y 450, W 200, H 100. Sizes come from the rounded edges, so rectangles that
    // share an edge neither overlap nor leave a gap.
    const GLint X = GLint(std::lround(ax));
    GLint Y = GLint(std::lround(by));
    const GLint W = GLint(std::lround(bx)) - X;
    GLint H = GLint(std::lround(ay)) - Y;
    // With a projection that does not flip y, the bottom edge lands above the top one. Y 150 with
    // H -100 becomes Y 50 with H 100, as glScissor refuses negative sizes.
    if (H < 0) {
        Y += H;
        H = -H;
    }
    glScissor(X, Y, W, H);
    glEnable(GL_SCISSOR_TEST);
}

void DisableClipGL()
{
    glDisable(GL_SCISSOR_TEST);
}

// ---- errors ----------------------------------------------------------------------------

GLenum GLGetErr()
{
    return glGetError();
}

GLenum GLGetErr(GLenum code)
{
    return code;
}

void GLFlushErr()
{
    if (glCheckErrors)
        glCheckErrors = 0;
    else
        glCheckErrors = glERROR != 0;
}

// GL can hold several errors at once and glGetError hands over one per call, so a single call may
// not clear them all.
void DrainGLErrors()
{
    // A bounded loop: a lost context can report errors forever.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}
