// Contexts, windows and the frame protocol on a real GL.
#include "GLTestKit.h"

TEST_F(GLFixture, ContextMadeAndGLEWReady)
{
    EXPECT_EQ(InitOpenGL(), 0);
    EXPECT_GE(OpenGLVersion(), 2.0f);
    EXPECT_TRUE(HasShaders());
    EXPECT_NE(glGenBuffers, nullptr); // GLEW resolved the entry points
    EXPECT_TRUE(GLIsContext(&palette.context));
    EXPECT_EQ(palette.context.Width(), kSize);
    EXPECT_EQ(palette.context.Height(), kSize);
    EXPECT_EQ(palette.context.WindowWidth(), kSize);
    // Every later context shares with the first.
    EXPECT_EQ(GLGetSharedContext(), &Anchor().context);
}

TEST_F(GLFixture, FrameLeavesNoGLError)
{
    Frame(0, 0, 0);
    EXPECT_EQ(GLGetContext(), &palette.context);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
    EXPECT_EQ(GLGetContext(), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLFixture, ClearColourReadsBack)
{
    Frame(1, 0, 0);
    EXPECT_TRUE(Near(ReadPixel(0, 0), Pixel{255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(255, 255), Pixel{255, 0, 0, 255}, 0));
    palette.context.EndDraw();
}
