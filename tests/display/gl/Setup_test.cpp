// The GL set-up, shaders, the engine's matrices and the powers of two.
#include "GLTestKit.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

// ---- without GL ------------------------------------------------------------------------

TEST(GLVersion, ParsesMajorAndMinor)
{
    // The number is read up to the minor version and no further: in "2.1 Mesa 22.3.6" the later
    // 22.3 must not be taken. "10.1" covers a major version of two digits.
    EXPECT_FLOAT_EQ(ParseGLVersion("2.1 Mesa 22.3.6"), 2.1f);
    EXPECT_FLOAT_EQ(ParseGLVersion("1.5.8"), 1.5f);
    EXPECT_FLOAT_EQ(ParseGLVersion("1.4.2"), 1.4f);
    EXPECT_FLOAT_EQ(ParseGLVersion("10.1"), 10.1f);
    EXPECT_FLOAT_EQ(ParseGLVersion("4.5 (Compatibility Profile) Mesa"), 4.5f);
    // Text that does not start with a digit, and a null pointer, give exactly 0. A plain float
    // parse would read ".5" as 0.5.
    EXPECT_EQ(ParseGLVersion("no version"), 0.0f);
    EXPECT_EQ(ParseGLVersion(".5"), 0.0f);
    EXPECT_EQ(ParseGLVersion(nullptr), 0.0f);
}

TEST(PowersOfTwo, Table)
{
    const struct
    {
        // `prev` and `log` round down and `next` rounds up: 1000 lies between 512 (2^9) and 1024,
        // so its row is 1024, 512, 9. Zero and negative input has no power, which gives 0, 0 and
        // INT32_MIN.
        SInt32 n, next, prev, log;
    } cases[] = {{0, 0, 0, INT32_MIN}, {-5, 0, 0, INT32_MIN}, {1, 1, 1, 0},
                 {2, 2, 2, 1},         {3, 4, 2, 1},          {64, 64, 64, 6},
                 {65, 128, 64, 6},     {1000, 1024, 512, 9},  {1024, 1024, 1024, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(NextPowTwo(c.n), c.next) << c.n;
        EXPECT_EQ(PrevPowTwo(c.n), c.prev) << c.n;
        EXPECT_EQ(LogBaseTwo(c.n), c.log) << c.n;
    }
    // 2^32 does not fit an SInt32, so the answer is -1.
    EXPECT_EQ(PowBaseTwo(32), -1);
    EXPECT_EQ(PowBaseTwo(10), 1024);
    // Rounds up where LogBaseTwo rounds down: 1000 gives 10 here and 9 there, while an exact power
    // gives the same in both.
    EXPECT_EQ(NextLogTwo(1000), 10);
    EXPECT_EQ(NextLogTwo(1024), 10);
    EXPECT_EQ(NextLogTwo(1), 0);
}

class Matrices : public ::testing::Test
{
  protected:
    void SetUp() override { Reset(); }
    // The drawing tests after these draw with the identity matrices.
    void TearDown() override { Reset(); }
    static void Reset()
    {
        const glm::mat4 id(1.0f);
        SetProjectionMatrixGL(glm::value_ptr(id));
        SetViewMatrixGL(glm::value_ptr(id));
        SetModelMatrixGL(glm::value_ptr(id));
        float scratch[16];
        // The stack outlives a test, so entries left by one that failed halfway are popped here
        // until it reports empty. They go to `scratch`, which leaves the identities set above in
        // place.
        while (PopMatrixGL(scratch)) {
        }
    }
};

TEST_F(Matrices, ProductsFollowEverySetter)
{
    // The factors are small integers and halves, exact in a float, so the products can be compared
    // with ==. The origin goes to (3, 4) by the model, (6, 8) by the view and (3, -4) by the
    // projection; multiplied the other way round, model and view would leave it at (3, 4).
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(3, 4, 0));
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(2, 2, 1));
    const glm::mat4 proj = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, -0.5f, 1));
    SetModelMatrixGL(glm::value_ptr(model));
    SetViewMatrixGL(glm::value_ptr(view));
    EXPECT_EQ(mvMatrixGL, view * model);
    SetProjectionMatrixGL(glm::value_ptr(proj));
    EXPECT_EQ(mvpMatrixGL, proj * (view * model));
    float out[16];
    GetMVPMatrixGL(out);
    EXPECT_EQ(glm::make_mat4(out), mvpMatrixGL);
}

TEST_F(Matrices, OneStackForAllThree)
{
    const glm::mat4 p = glm::scale(glm::mat4(1.0f), glm::vec3(2, 2, 2));
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    SetProjectionMatrixGL(glm::value_ptr(p));
    SetModelMatrixGL(glm::value_ptr(m));
    EXPECT_TRUE(PushProjectionMatrixGL());
    EXPECT_TRUE(PushModelMatrixGL());
    const glm::mat4 id(1.0f);
    // Both are overwritten so that the pops have something to restore. The model was pushed last
    // and has to be popped first.
    SetProjectionMatrixGL(glm::value_ptr(id));
    SetModelMatrixGL(glm::value_ptr(id));
    EXPECT_TRUE(PopModelMatrixGL());
    EXPECT_TRUE(PopProjectionMatrixGL());
    EXPECT_EQ(projectionMatrixGL, p);
    EXPECT_EQ(modelMatrixGL, m);
    EXPECT_EQ(mvpMatrixGL, p * m);
    // Popped in the other order, the two are exchanged.
    PushProjectionMatrixGL();
    PushModelMatrixGL();
    PopProjectionMatrixGL();
    PopModelMatrixGL();
    EXPECT_EQ(projectionMatrixGL, m);
    EXPECT_EQ(modelMatrixGL, p);
    // The stack is empty by now. The 7 shows that a failed pop leaves the caller's buffer as it
    // was.
    float keep[16] = {7};
    EXPECT_FALSE(PopMatrixGL(keep));
    EXPECT_EQ(keep[0], 7.0f);
    EXPECT_FALSE(PopViewMatrixGL());
}

TEST_F(Matrices, PopViewRecomputesTheProducts)
{
    const glm::mat4 v = glm::scale(glm::mat4(1.0f), glm::vec3(3, 3, 1));
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0));
    SetModelMatrixGL(glm::value_ptr(m));
    SetViewMatrixGL(glm::value_ptr(v));
    PushViewMatrixGL();
    const glm::mat4 id(1.0f);
    // This makes the model-view product equal to `m`, which moves x by 1. After the pop it has to
    // be `v * m`, which moves x by 3, so a product not recomputed would show.
    SetViewMatrixGL(glm::value_ptr(id));
    EXPECT_TRUE(PopViewMatrixGL());
    EXPECT_EQ(viewMatrixGL, v);
    EXPECT_EQ(mvMatrixGL, v * m);
    EXPECT_EQ(modelMatrixGL, m);
}

TEST(GLErrors, Helpers)
{
    EXPECT_EQ(GLGetErr(GLenum(1282)), GLenum(1282));
    glERROR = 5;
    glCheckErrors = 0;
    GLFlushErr();
    // Starting from 0, the first call turns the flag on and the second turns it off again.
    EXPECT_EQ(glCheckErrors, 1);
    GLFlushErr();
    EXPECT_EQ(glCheckErrors, 0);
    glERROR = 0;
}

// ---- with GL ---------------------------------------------------------------------------

TEST_F(GLFixture, InitOpenGLOnceAndTheBuiltInPrograms)
{
    EXPECT_EQ(InitOpenGL(), 0);
    // A second call has to succeed as well.
    EXPECT_EQ(InitOpenGL(), 0);
    ASSERT_NE(mainSHADER.Program(), 0u);
    ASSERT_NE(fadeSHADER.Program(), 0u);
    ShaderParams* main = FindShaderParams(SInt32(mainSHADER.Program()));
    ASSERT_NE(main, nullptr);
    // GL's location for a name the program does not use is -1; 0 is a valid location, so the
    // checks compare with -1.
    EXPECT_NE(main->attributes["position"], -1);
    EXPECT_NE(main->attributes["texcoord"], -1);
    EXPECT_NE(main->uniforms["mvp"], -1);
    EXPECT_EQ(main->attributes["normal"], -1); // not declared by the program
    EXPECT_EQ(main->uniforms["constColor"], -1);
    ShaderParams* fade = FindShaderParams(SInt32(fadeSHADER.Program()));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->attributes["texcoord"], -1);
    EXPECT_GT(MaxTextureSize(), 0);
}

TEST_F(GLFixture, ProgramsEnableAndDisable)
{
    palette.context.BeginDraw(-1, -1);
    EXPECT_TRUE(fadeSHADER.Enable());
    EXPECT_TRUE(fadeSHADER.Enabled());
    // Only one program is in use at a time, so enabling one means the other no longer reports
    // itself enabled.
    EXPECT_FALSE(mainSHADER.Enabled());
    fadeSHADER.Disable();
    EXPECT_EQ(GetShaderByID(), 0);
    palette.context.EndDraw();
}

TEST_F(GLFixture, ImageKeepsAProgramAlreadyInUse)
{
    ImageGL image;
    ImageBuffer b(8, 8, 32, true);
    palette.context.BeginDraw(-1, -1);
    image.New(&b, Rect{0, 0, 8, 8}, 1.0f);
    // Clears whatever program is current, so that BeginDraw finds none and has to choose.
    SetShaderByID(0);
    image.BeginDraw();
    EXPECT_TRUE(mainSHADER.Enabled()); // none in use: the main program
    image.EndDraw();
    fadeSHADER.Enable();
    image.BeginDraw();
    EXPECT_TRUE(fadeSHADER.Enabled());
    image.EndDraw();
    fadeSHADER.Disable();
    palette.context.EndDraw();
}

TEST_F(GLFixture, ShadersThatFailAndMissingFiles)
{
    palette.context.BeginDraw(-1, -1);
    GLShader bad;
    // A shader that does not compile is dropped without a GL error and not attached.
    EXPECT_EQ(bad.Compile("this is not GLSL", GL_VERTEX_SHADER), GLenum(GL_NO_ERROR));
    ASSERT_NE(bad.program, 0u);
    // Starts at -1 so that a query that writes nothing cannot pass for a count of 0.
    GLint attached = -1;
    glGetObjectParameterivARB(bad.program, GL_OBJECT_ATTACHED_OBJECTS_ARB, &attached);
    EXPECT_EQ(attached, 0);
    // A program that does not link is disposed of by its first Program().
    EXPECT_EQ(bad.Compile("void missing(); void main(void){ missing(); gl_Position = vec4(0.0); }",
                          GL_VERTEX_SHADER),
              GLenum(GL_NO_ERROR));
    bad.Link();
    // After this call `bad` has no program left, which is why Enable fails next.
    EXPECT_EQ(bad.Program(), 0u);
    EXPECT_FALSE(bad.Enable());
    EXPECT_EQ(bad.CompileFile("/nonexistent/shader.vert", GL_VERTEX_SHADER), -43);
    EXPECT_EQ(bad.program, 0u);
    // Errors raised by the failed shaders would otherwise stay queued in the context for a later
    // check to find.
    DrainGLErrors();
    palette.context.EndDraw();
}
