// Contexts, windows and the frame protocol on a real GL.
#include "GLTestKit.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include "NQP_Events.h"
#include "platform/events/EventTestKit.h"

// Checks how GL contexts are made, listed, moved between windows, sized and disposed, and how the
// calls keyed by a window find them. The GLFixture tests work on a 256 x 256 palette that SetUp
// gives a context and TearDown disposes, while the plain tests use bare contexts or pure letterbox
// arithmetic. A frame runs from BeginDraw, which makes the context current, to EndDraw, which
// swaps and leaves none current, so pixels are read back between the two. The context list and the
// main window are globals shared by the tests, which is why several of them reset or restore
// entries by hand.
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
    // glGetError hands back a recorded error and clears it, so checking once before EndDraw and
    // once after tells a drawing error from one raised by ending the frame.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
    EXPECT_EQ(GLGetContext(), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLFixture, ClearColourReadsBack)
{
    Frame(1, 0, 0);
    // Channels of 0 and 1 convert exactly to 0 and 255, hence the tolerance of 0. Near compares
    // red, green and blue only, so the alpha given here is not tested.
    EXPECT_TRUE(Near(ReadPixel(0, 0), Pixel{255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(255, 255), Pixel{255, 0, 0, 255}, 0));
    palette.context.EndDraw();
}

// ---- the letterbox (no GL needed) ------------------------------------------------------

TEST(Letterbox, SameSizeMapsOneToOne)
{
    // The arguments are the logical width and height, then the window's width and height.
    const LetterboxGL b = Letterbox(32, 128, 32, 128);
    EXPECT_EQ(b.scale, 1.0f);
    // Clip space is 2 units across, so one logical unit of 32 covers 2/32 of it. The vertical
    // factor is negative because logical y runs down while clip y runs up.
    EXPECT_FLOAT_EQ(b.kx, 2.0f / 32);
    EXPECT_FLOAT_EQ(b.ky, -2.0f / 128);
    const glm::vec4 origin = b.projection * glm::vec4(0, 0, 0, 1);
    EXPECT_FLOAT_EQ(origin.x, -1);
    EXPECT_FLOAT_EQ(origin.y, 1);
    const glm::vec4 corner = b.projection * glm::vec4(32, 128, 0, 1);
    EXPECT_FLOAT_EQ(corner.x, 1);
    EXPECT_FLOAT_EQ(corner.y, -1);
}

TEST(Letterbox, WideWindowGivesSideBands)
{
    const LetterboxGL b = Letterbox(640, 460, 1280, 460);
    // The width would allow 1280 / 640 = 2 but the height only 460 / 460 = 1, and the smaller
    // ratio wins. The 640 pixels left over are split into two bands of 320.
    EXPECT_EQ(b.scale, 1.0f);
    EXPECT_EQ(b.offX, 320.0f);
    EXPECT_EQ(b.offY, 0.0f);
    // The logical left edge lands 320 pixels into the window.
    const glm::vec4 left = b.projection * glm::vec4(0, 0, 0, 1);
    // Turns clip x back into a window pixel: a left edge at -0.5 gives 0.5 / 2 * 1280 = 320, and
    // the right edge at 0.5 gives 960.
    EXPECT_NEAR((left.x + 1) / 2 * 1280, 320, 1e-3);
    const glm::vec4 right = b.projection * glm::vec4(640, 0, 0, 1);
    EXPECT_NEAR((right.x + 1) / 2 * 1280, 960, 1e-3);
}

TEST(Letterbox, DoubleSizeScalesByTwoWithoutBands)
{
    const LetterboxGL b = Letterbox(640, 460, 1280, 920);
    // Both ratios are 2, so nothing is left over for bands.
    EXPECT_EQ(b.scale, 2.0f);
    EXPECT_EQ(b.offX, 0.0f);
    EXPECT_EQ(b.offY, 0.0f);
    const glm::vec4 c = b.projection * glm::vec4(640, 460, 0, 1);
    EXPECT_FLOAT_EQ(c.x, 1);
    EXPECT_FLOAT_EQ(c.y, -1);
}

// ---- the list of contexts (no GL needed) -----------------------------------------------------

TEST(ContextList, OrderUniquenessAndRemoval)
{
    GLContext a, b;
    // The list may not exist yet, or may hold contexts of earlier tests such as the anchor, so the
    // count below is relative.
    const size_t before = contextLIST ? contextLIST->size() : 0;
    EXPECT_TRUE(GLAddContext(&a));
    EXPECT_TRUE(GLAddContext(&b));
    EXPECT_TRUE(GLAddContext(&a)); // listed once
    EXPECT_EQ(contextLIST->size(), before + 2);
    // New entries go to the end: b follows a, and nothing follows b.
    EXPECT_EQ(GLNextContext(&a), &b);
    EXPECT_EQ(GLNextContext(&b), nullptr);
    EXPECT_TRUE(GLRemoveContext(&a));
    // The second removal finds nothing and says so with false, unlike a second add, which still
    // answers true.
    EXPECT_FALSE(GLRemoveContext(&a));
    EXPECT_FALSE(GLIsContext(&a));
    EXPECT_TRUE(GLRemoveContext(&b));
    GLContext unlisted;
    EXPECT_EQ(GLNextContext(&unlisted), nullptr);
}

TEST(ContextList, UnboundContextDoesNothing)
{
    GLContext c;
    // Start with no current context, so that one seen after BeginDraw could only have come from
    // that call.
    currentCONTEXT = nullptr;
    c.BeginDraw(10, 10);
    EXPECT_EQ(GLGetContext(), nullptr);
    EXPECT_EQ(c.Width(), 0); // BeginDraw returned before taking the size
    EXPECT_EQ(c.WindowWidth(), 0);
    c.Dispose();
    c.Dispose();
    EXPECT_EQ(c.Context(), nullptr);
    // With no GL context to ask, sync is reported as on.
    EXPECT_EQ(c.VBLSyncEnabled(), 1);
    EXPECT_EQ(c.clearColor.red, 1.0f);
}

TEST(WindowKeyed, NoContextForTheWindow)
{
    NQPWindow* w = NQP_NewWindow(0, 0, 8, 8, 32, 0);
    EXPECT_TRUE(VBLSyncEnabled(EngineWindow(w)));
    GLBeginDraw(EngineWindow(w), 8, 8); // nothing found: nothing done
    EXPECT_EQ(GLGetContext(), nullptr);
    NQP_DisposeWindow(w);
}

// ---- contexts on windows ---------------------------------------------------------------------

TEST_F(GLFixture, BeginDrawSizes)
{
    // A size of -1 x -1 stands for the window's own size, here 256.
    palette.context.BeginDraw(-1, -1);
    EXPECT_EQ(palette.context.Width(), kSize);
    palette.context.BeginDraw(128, 64);
    EXPECT_EQ(palette.context.Width(), 128);
    EXPECT_EQ(palette.context.Height(), 64);
    palette.context.BeginDraw(32, -1); // both must be given
    // The half-given size is ignored as a whole: the width stays at the 128 of the call before,
    // neither 32 nor the window's 256.
    EXPECT_EQ(palette.context.Width(), 128);
    palette.context.EndDraw();
}

TEST_F(GLFixture, InitAgainMovesTheContextToAnotherWindow)
{
    NQPWindow* other = NQP_NewWindow(300, 40, 64, 32, 32, kNQPWindowFloating);
    const AGLContext gl = palette.context.Context();
    WindowRef first = palette.context.Window();
    // Init on a context that already has a window keeps the GL context and changes only the
    // window, so textures made earlier stay usable.
    ASSERT_TRUE(palette.context.Init(EngineWindow(other), -1, -1, 0));
    EXPECT_EQ(palette.context.Context(), gl);
    EXPECT_EQ(palette.context.Window(), EngineWindow(other));
    EXPECT_EQ(palette.context.Width(), 64);
    EXPECT_EQ(GLFindContext(EngineWindow(other)), &palette.context);
    EXPECT_EQ(GLFindContext(first), nullptr);
    // Counts the palette in the list, since a second Init must not list it twice.
    size_t entries = 0;
    for (GLContext* c : *contextLIST)
        entries += c == &palette.context;
    EXPECT_EQ(entries, 1u);
    // The context no longer refers to its first window, so the Dispose in TearDown will not reach
    // it and it has to be disposed here.
    NQP_DisposeWindow(PlatformWindow(first));
}

TEST_F(GLFixture, DisposeReleasesContextAndWindowAndCanInitAgain)
{
    // Taken before Dispose, because Window() is null afterwards.
    NQPWindow* win = PlatformWindow(palette.context.Window());
    palette.context.Dispose();
    EXPECT_EQ(palette.context.Context(), nullptr);
    EXPECT_EQ(palette.context.Window(), nullptr);
    EXPECT_FALSE(NQP_IsWindow(win));
    EXPECT_FALSE(GLIsContext(&palette.context));
    palette.context.Dispose(); // harmless
    NQPWindow* again = NQP_NewWindow(40, 40, kSize, kSize, 32, kNQPWindowFloating);
    ASSERT_TRUE(palette.context.Init(EngineWindow(again), -1, -1, 0));
    // Drawing and reading a green frame shows that the new context really works, beyond Init
    // returning true.
    Frame(0, 1, 0);
    EXPECT_TRUE(Near(ReadPixel(5, 5), Pixel{0, 255, 0, 255}, 0));
    palette.context.EndDraw();
}

TEST_F(GLFixture, DrawsIntoAWindowNotShownYet)
{
    GLWindow hidden;
    NQPWindow* win = NQP_NewWindow(40, 320, 64, 64, 32, kNQPWindowFloating);
    ASSERT_TRUE(hidden.context.Init(EngineWindow(win), -1, -1, 0));
    EXPECT_FALSE(NQP_IsWindowVisible(win));
    hidden.context.BeginDraw(-1, -1);
    // BeginDraw leaves clipping to the logical area on, so it is switched off to clear the whole
    // window, as Frame does.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The height must be passed for a window that is not 256 high: row 3 from the top is GL row 64
    // - 1 - 3 = 60, whereas the default would give 252, outside the window.
    EXPECT_TRUE(Near(ReadPixel(3, 3, 64), Pixel{0, 0, 255, 255}, 0));
    hidden.context.EndDraw(); // the swap is skipped, not an error
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLFixture, TextureNamesForTheTiledCopy)
{
    // The last argument asks for the texture names used by the tiled copy. The window already has
    // a context, so that one is extended and returned instead of a second being made.
    GLContext* c = GLBuildForWindow(palette.context.Window(), -1, -1, 1);
    EXPECT_EQ(c, &palette.context); // the window's own context, now with names
    ASSERT_NE(c->Texture(), nullptr);
    for (int i = 0; i < kContextTextureCount; ++i)
        EXPECT_NE(c->Texture()[i], 0u);
}

TEST_F(GLFixture, TiledCopyLetterboxesAWorld)
{
    GLContext* c = GLBuildForWindow(palette.context.Window(), -1, -1, 1);
    ASSERT_NE(c, nullptr);
    // A 128 x 64 world of 32-bit pixels: left half red, right half blue.
    std::vector<UInt32> pixels(128 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            pixels[size_t(y) * 128 + size_t(x)] = x < 64 ? 0x00FF0000u : 0x000000FFu;
    NQPPort world{};
    // The row length is in bytes, 128 * 4 = 512, and the bounds run top, left, bottom, right.
    world.pixMap = NQPPixMap{pixels.data(), 128 * 4, NQPRect{0, 0, 64, 128}, 32, nullptr};
    // Cleared to green so that black bands can only come from the copy itself.
    Frame(0, 1, 0);
    glDisable(GL_SCISSOR_TEST);
    GLCopyGWorldToWindow(&world, palette.context.Window());
    // Scaled by 2 into 256 x 128, centred: black bands above and below.
    EXPECT_TRUE(Near(ReadPixel(40, 128), Pixel{255, 0, 0, 255}, 2));
    // Window x 200 is world x 100, in the blue half, and x 40 is world x 20, in the red one. The
    // picture fills rows 64 to 191, so rows 20 and 240 below lie in the bands.
    EXPECT_TRUE(Near(ReadPixel(200, 128), Pixel{0, 0, 255, 255}, 2));
    EXPECT_TRUE(Near(ReadPixel(128, 20), Pixel{0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(ReadPixel(128, 240), Pixel{0, 0, 0, 255}, 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
}

TEST_F(GLFixture, TiledCopyOfAHugeWorldStopsAtSixtyFourTiles)
{
    GLContext* c = GLBuildForWindow(palette.context.Window(), -1, -1, 1);
    ASSERT_NE(c, nullptr);
    // 4000 x 600 at 16 bits needs 16 x 3 tiles of 254: fine. 9000 x 600 needs more than 64.
    const int w = 9000, h = 600;
    // 9000 / 254 rounds up to 36 columns and 600 / 254 to 3 rows, 108 tiles in all. The test asks
    // only that the copy ends without a GL error, not what it shows.
    std::vector<UInt16> pixels(size_t(w) * h, 0x7C00);
    NQPPort world{};
    world.pixMap = NQPPixMap{pixels.data(), w * 2, NQPRect{0, 0, SInt16(h), SInt16(w)}, 16, nullptr};
    Frame(0, 0, 0);
    glDisable(GL_SCISSOR_TEST);
    GLCopyGWorldToWindow(&world, palette.context.Window());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    palette.context.EndDraw();
}

TEST_F(GLFixture, EngineMainWindowAndTheWindowKeyedCalls)
{
    // Zeroed so that the 320 and 240 read below can only have been set by InitWindowGL.
    windowSIZE = Point{0, 0};
    InitWindowGL(320, 240);
    ASSERT_NE(mainWIND, nullptr);
    EXPECT_EQ(windowSIZE.h, 320);
    EXPECT_EQ(windowSIZE.v, 240);
    // The main rectangle follows the game size, not the window size passed in, and the context
    // takes its logical width from that rectangle.
    EXPECT_EQ(mainRECT.right, APPL.gameSize.width);
    EXPECT_EQ(mainRECT.bottom, APPL.gameSize.height);
    GLContext* c = GLFindContext(mainWIND);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->Texture(), nullptr);
    EXPECT_EQ(c->clearColor.red, 0.0f); // window-keyed contexts clear to black
    EXPECT_EQ(c->Width(), mainRECT.right);
    GLBeginDraw(nullptr, -1, -1); // null: the main window
    EXPECT_EQ(GLGetContext(), c);
    GLEndDraw(nullptr);
    EXPECT_EQ(GLGetContext(), nullptr);
    DisableVBLSync(nullptr);
    EXPECT_FALSE(VBLSyncEnabled(nullptr));
    EnableVBLSync(nullptr);
    EXPECT_TRUE(VBLSyncEnabled(nullptr));
    GLDisposeForWindow(nullptr); // the context and, with it, the window
    EXPECT_FALSE(NQP_IsWindow(PlatformWindow(mainWIND)));
    // Null windows stand for mainWIND, so it has to be null for the last call to find no window at
    // all.
    mainWIND = nullptr;
    EXPECT_EQ(GLBuildForWindow(nullptr, 8, 8, 0), nullptr); // no main window
}

TEST_F(GLFixture, ClicksOnTheGLSurfaceReachTheEventQueue)
{
    NQPWindow* win = PlatformWindow(palette.context.Window());
    // The X server exposes the surface in its own time; a loaded one takes a while.
    QWindow* surface = nullptr;
    // The anchor also has a GL surface, but only 16 wide, so the width test picks out the
    // palette's. Only an exposed surface counts.
    eventkit::PumpUntil(
        [&] {
            for (QWindow* w : QGuiApplication::allWindows())
                if (w->surfaceType() == QSurface::OpenGLSurface && w->isExposed() && w->width() == kSize)
                    surface = w;
            return surface != nullptr;
        },
        2);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->flags() & Qt::WindowDoesNotAcceptFocus);
    NQPEvent e;
    // Empties the queue, so that a mouse-down found later belongs to the press sent below.
    while (NQP_NextEvent(&e)) {
    }
    const QPointF local(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, local, surface->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the queue can be read at once without pumping.
    QCoreApplication::sendEvent(surface, &press);
    bool found = false;
    while (NQP_NextEvent(&e))
        if (e.what == kNQPMouseDownEvt) {
            found = true;
            // The click hits the GL surface, yet the event must name the palette window and keep
            // the surface's local coordinates.
            EXPECT_EQ(e.window, win);
            EXPECT_EQ(e.local.h, 20);
            EXPECT_EQ(e.local.v, 10);
        }
    EXPECT_TRUE(found);
    // Pairs the press with a release and drains the queue again, so neither a held button nor a
    // stray event is left for later tests.
    QMouseEvent release(QEvent::MouseButtonRelease, local, surface->mapToGlobal(local), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &release);
    while (NQP_NextEvent(&e)) {
    }
}
