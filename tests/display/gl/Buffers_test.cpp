// Buffer objects, meshes, frame buffers and the fade.
#include "GLTestKit.h"

#include <vector>

#include "NQ_BufferGL.h"

// ---- without GL ------------------------------------------------------------------------

TEST(Fader, BrightnessSteps)
{
    // Brightness is held to 0..255: 200 + 100 stops at 255, and below 50 - 100 stops at 0.
    glFADER.SetBright(200);
    Brighter_GL(100);
    EXPECT_EQ(Brightness_GL(), 255);
    glFADER.SetBright(50);
    Darker_GL(100);
    EXPECT_EQ(Brightness_GL(), 0);
    EXPECT_EQ(MaxBright_GL(), 255);
    EXPECT_EQ(NormBright_GL(), 255);
    EXPECT_EQ(MinBright_GL(), 0);
    FadeOut_GL(0); // a zero step would never end: nothing happens
    FadeIn_GL(0);
    EXPECT_EQ(Brightness_GL(), 0);
    // The fader is a global that other tests use too, so full brightness is put back.
    glFADER.SetBright(255);
}

TEST(Fader, PremultiplyAndIndexTypes)
{
    // Colour is scaled by alpha and alpha itself is kept: 1 * 0.5 = 0.5, 0.5 * 0.5 = 0.25.
    EXPECT_EQ(PremultiplyAlpha(glm::vec4(1, 0.5f, 0, 0.5f)), glm::vec4(0.5f, 0.25f, 0, 0.5f));
    EXPECT_EQ(IndexSizeToType(1), GLenum(GL_UNSIGNED_BYTE));
    EXPECT_EQ(IndexSizeToType(2), GLenum(GL_UNSIGNED_SHORT));
    EXPECT_EQ(IndexSizeToType(4), GLenum(GL_UNSIGNED_INT));
    // No GL index type is three bytes wide; the error code is the returned value here.
    EXPECT_EQ(IndexSizeToType(3), GLenum(GL_INVALID_VALUE));
}

TEST(FrameBufferState, ModeAndDefaults)
{
    GLFrameBuffer fb;
    EXPECT_FALSE(fb.Initialized());
    EXPECT_EQ(fb.Width(), -1);
    EXPECT_TRUE(fb.SetMode(1));
    EXPECT_EQ(fb.GetMode(), 1);
    // The flag is set by hand, since this frame buffer has not been initialised; while it is on, a
    // mode change is refused and the old mode stays.
    fb.enabled = 1;
    EXPECT_FALSE(fb.SetMode(0));
    EXPECT_EQ(fb.GetMode(), 1);
    fb.enabled = 0;
    EXPECT_FALSE(fb.Enable(nullptr)); // not initialised
}

// ---- with GL ---------------------------------------------------------------------------

TEST_F(GLFixture, BufferUpdateStaysInsideTheBuffer)
{
    palette.context.BeginDraw(-1, -1);
    BufferGL b(4, 4, nullptr, GL_DYNAMIC_DRAW, 0);
    ASSERT_NE(b.Buffer(), 0u);
    EXPECT_EQ(b.Count(), 4u);
    const UInt32 zeros[4] = {0, 0, 0, 0}, values[4] = {1, 2, 3, 4};
    // The buffer was made without data, so zeros give its elements a known value before the
    // partial writes.
    b.Update(zeros, 4, 0);
    EXPECT_EQ(b.Update(values, 4, 4), 0u); // first = count: nothing
    // Elements 2 and 3 are all that is left of four, so values 1 and 2 are written and the third
    // is dropped. The cut still returns 0, giving 0, 0, 1, 2 in the buffer.
    EXPECT_EQ(b.Update(values, 3, 2), 0u); // only two fit
    // Nines can come from neither update, so a read that fetched nothing would show.
    UInt32 back[4] = {9, 9, 9, 9};
    b.Enable();
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof back, back);
    b.Disable();
    EXPECT_EQ(back[0], 0u);
    EXPECT_EQ(back[1], 0u);
    EXPECT_EQ(back[2], 1u);
    EXPECT_EQ(back[3], 2u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    b.Dispose();
    EXPECT_EQ(b.Buffer(), 0u);
    EXPECT_EQ(b.Count(), 0u);
    palette.context.EndDraw();
}

TEST_F(GLFixture, MeshCountsAndIndexBuffers)
{
    palette.context.BeginDraw(-1, -1);
    MeshGL empty;
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_EQ(empty.IndexedType(), GLenum(GL_INVALID_VALUE));
    BufferGL six(6, 12, nullptr, GL_STATIC_DRAW, 0), four(4, 8, nullptr, GL_STATIC_DRAW, 0);
    const UInt16 idx[3] = {0, 1, 2};
    BufferGL indices(3, 2, idx, GL_STATIC_DRAW, 1);
    // The third slot is left empty on purpose: it tests the refusal below and later takes the
    // index buffer.
    BufferGL* list[3] = {&six, &four, nullptr};
    MeshGL mesh;
    EXPECT_EQ(mesh.Update(list, 3, 0), 0u);
    EXPECT_EQ(mesh.NumBuffers(), 3);
    // The shorter vertex buffer bounds the mesh: with 6 and 4 elements, only 4 vertices have data
    // in both.
    EXPECT_EQ(mesh.Count(), 4u);
    EXPECT_FALSE(mesh.Indexed());
    // Slots run from 0 to 2, so these two lie just outside either end and give null.
    EXPECT_EQ(mesh.Buffer(-1), nullptr);
    EXPECT_EQ(mesh.Buffer(3), nullptr);
    EXPECT_EQ(mesh.SetAttribute(2, 0, 3, GL_FLOAT, 0, 0, -1), GLenum(GL_INVALID_OPERATION)); // empty slot
    EXPECT_EQ(mesh.SetAttribute(0, 1, 3, GL_FLOAT, 0, 0, -1), 0u);
    VertexAttribute a;
    ASSERT_TRUE(mesh.GetAttribute(1, &a));
    EXPECT_EQ(a.stride, 12); // a negative stride is the element size
    EXPECT_FALSE(mesh.AttributeEnabled(1));
    mesh.EnableAttribute(1);
    EXPECT_TRUE(mesh.AttributeEnabled(1));
    EXPECT_TRUE(mesh.Enabled()); // switching on leaves the mesh bound
    mesh.DisableAttribute(1);
    EXPECT_FALSE(mesh.Enabled());
    BufferGL* more[1] = {&indices};
    // The last argument is the first slot to fill, so the index buffer goes into empty slot 2 and
    // the vertex buffers stay. Its final constructor argument of 1, where the others have 0, goes
    // with its use for indices, and its 2-byte elements give the unsigned short type.
    mesh.Update(more, 1, 2);
    EXPECT_TRUE(mesh.Indexed());
    EXPECT_EQ(mesh.IndexedCount(), 3u);
    EXPECT_EQ(mesh.IndexedType(), GLenum(GL_UNSIGNED_SHORT));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
}

TEST_F(GLFixture, MeshDrawsThroughAnImage)
{
    // Two triangles covering logical (0,0)-(64,64), textured with a green image.
    ImageBuffer green(8, 8, 32, true);
    green.paintColor.red = 0;
    green.paintColor.blue = 0;
    green.PaintRect(Rect{0, 0, 8, 8});
    Frame(0, 0, 0);
    ImageGL image;
    image.New(&green, Rect{0, 0, 8, 8}, 1.0f);
    image.BeginDraw(); // the main program in use
    ShaderParams* params = FindShaderParams(GetShaderByID());
    ASSERT_NE(params, nullptr);
    // A row is nine floats: position (3), texture coordinate (2) and colour (4), 36 bytes in all.
    // The triangles share the diagonal from (64,0) to (0,64). Every vertex samples the image's
    // centre, and white leaves the green as it is.
    const float quad[6][9] = {{0, 0, 0, 0.5f, 0.5f, 1, 1, 1, 1},  {64, 0, 0, 0.5f, 0.5f, 1, 1, 1, 1},
                              {0, 64, 0, 0.5f, 0.5f, 1, 1, 1, 1}, {0, 64, 0, 0.5f, 0.5f, 1, 1, 1, 1},
                              {64, 0, 0, 0.5f, 0.5f, 1, 1, 1, 1}, {64, 64, 0, 0.5f, 0.5f, 1, 1, 1, 1}};
    BufferGL vertices(6, sizeof quad[0], quad, GL_STATIC_DRAW, 0);
    BufferGL* list[1] = {&vertices};
    MeshGL mesh;
    mesh.Update(list, 1, 0);
    // Locations are looked up by name in the program that BeginDraw put in use, so this must come
    // after it.
    const GLuint pos = GLuint(params->attributes["position"]), tex = GLuint(params->attributes["texcoord"]),
                 col = GLuint(params->attributes["color"]);
    mesh.SetAttribute(0, pos, 3, GL_FLOAT, 0, 0, -1);
    // Offsets are in bytes within a row: the texture coordinate follows 3 floats at 12, the colour
    // follows 2 more at 20. The stride of -1 becomes the 36-byte element size.
    mesh.SetAttribute(0, tex, 2, GL_FLOAT, 0, 12, -1);
    mesh.SetAttribute(0, col, 4, GL_FLOAT, 0, 20, -1);
    mesh.EnableAttribute(pos);
    mesh.EnableAttribute(tex);
    mesh.EnableAttribute(col);
    // Enabling attributes leaves the mesh bound, so it is unbound here and DrawMesh has to bind it
    // for itself.
    mesh.Disable();
    image.DrawMesh(&mesh);
    image.EndDraw();
    EXPECT_TRUE(Near(ReadPixel(10, 10), Pixel{0, 255, 0, 255}, 0));
    // x = 70 lies beyond the 64-wide square, so the black of the frame must still show.
    EXPECT_TRUE(Near(ReadPixel(70, 10), Pixel{0, 0, 0, 255}, 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
}

TEST_F(GLFixture, FrameBufferDrawsIntoAnImage)
{
    ImageBuffer red(8, 8, 32, true);
    red.paintColor.green = 0;
    red.paintColor.blue = 0;
    red.PaintRect(Rect{0, 0, 8, 8});
    Frame(0, 0, 0);
    ImageGL source, target;
    source.New(&red, Rect{0, 0, 8, 8}, 1.0f);
    target.New(Rect{0, 0, 32, 32}, 32, 1.0f);
    GLFrameBuffer fb;
    ASSERT_EQ(fb.Init(&target, 32, 32, 1.0f, true, true), 0u);
    EXPECT_TRUE(fb.Initialized());
    EXPECT_EQ(fb.GetMode(), 1);
    // Drawing into the image may change the global projection; Disable must bring back exactly
    // this one, or later drawing to the frame would be misplaced.
    const glm::mat4 before = projectionMatrixGL;
    ASSERT_TRUE(fb.Enable(nullptr));
    // glClear obeys the scissor box, so the test is switched off to let blue reach the whole
    // target.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The order is top, left, bottom, right: rows 0 to 16 across the full width of 32.
    RectF topHalf(0, 0, 16, 32);
    source.Draw(&topHalf, 1, nullptr, nullptr, nullptr);
    fb.Disable();
    EXPECT_EQ(projectionMatrixGL, before);
    glEnable(GL_SCISSOR_TEST);
    // The image now shows red over its top half and blue below.
    RectF dst(0, 0, 32, 32);
    target.Draw(&dst, 1, nullptr, nullptr, nullptr);
    // One point in each half also catches an image that comes back upside down.
    EXPECT_TRUE(Near(ReadPixel(16, 4), Pixel{255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(16, 28), Pixel{0, 0, 255, 255}, 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLFrameBuffer huge;
    // A width of four times the largest texture side must be refused with a returned error.
    EXPECT_EQ(huge.Init(&target, MaxTextureSize() * 4, 8, 1.0f, false, true), GLenum(GL_INVALID_VALUE));
    palette.context.EndDraw();
}

TEST_F(GLFixture, FadeOverlayColour)
{
    palette.context.BeginDraw(-1, -1);
    glFADER.SetBright(255);
    // An arbitrary mark: if it survives the call, FadeGL left the overlay alone.
    faderImage.vars.alpha = 0.7f;
    FadeGL(nullptr); // normal brightness: nothing
    EXPECT_FLOAT_EQ(faderImage.vars.alpha, 0.7f);
    glFADER.SetBright(0);
    FadeGL(nullptr);
    EXPECT_FLOAT_EQ(faderImage.vars.red, 0);
    EXPECT_FLOAT_EQ(faderImage.vars.alpha, 1);
    // The overlay's alpha is the missing share of brightness: 1 - 153 / 255 = 0.4.
    glFADER.SetBright(153);
    FadeGL(nullptr);
    EXPECT_FLOAT_EQ(faderImage.vars.alpha, 0.4f);
    EXPECT_EQ(GetShaderByID(), 0); // the fade program is switched off again
    glFADER.SetBright(255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
}
