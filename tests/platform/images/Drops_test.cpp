// File drags onto a window: the drop handler sees each message with its point,
// its URIs and whether the drag is the program's own.
#include <gtest/gtest.h>

#include "NQP_Drag.h"
#include "NQP_Window.h"

namespace {

// Filled by Record and shared by the steps of the first test, which clears it before each phase so
// that indexes count from that phase's first message.
std::vector<NQPDrag> seen;
// The answer Record gives; the test flips it to check that the handler's verdict comes back as the
// result of NQP_SendDrag.
bool accept = true;

bool Record(NQPWindow*, const NQPDrag& drag, void*)
{
    seen.push_back(drag);
    return accept;
}

TEST(FileDrops, ReachTheWindowsHandlerThroughTheToolkit)
{
    NQPWindow* w = NQP_NewWindow(40, 40, 200, 150, 32, 0);
    ASSERT_NE(w, nullptr);
    NQP_ShowWindow(w);
    const std::vector<std::string> one = {"file:///tmp/a%20b.png"};
    EXPECT_FALSE(NQP_SendDrag(w, kNQPDragEnterWindow, NQPPoint{20, 30}, one, false)) << "no handler: refused";

    NQP_SetWindowDropHandler(w, Record, nullptr);
    seen.clear();
    accept = true;
    EXPECT_TRUE(NQP_SendDrag(w, kNQPDragEnterWindow, NQPPoint{20, 30}, one, false));
    EXPECT_TRUE(NQP_SendDrag(w, kNQPDragInWindow, NQPPoint{25, 35}, one, false));
    // The result is not checked here: a leave only has to reach the handler, as seen[2].
    NQP_SendDrag(w, kNQPDragLeaveWindow, NQPPoint{}, {}, false);
    EXPECT_TRUE(NQP_SendDrag(w, kNQPDragEnterWindow, NQPPoint{20, 30}, one, true));
    EXPECT_TRUE(NQP_SendDrag(w, kNQPDragDrop, NQPPoint{25, 35}, one, true));
    accept = false;
    EXPECT_FALSE(NQP_SendDrag(w, kNQPDragEnterWindow, NQPPoint{5, 6}, {"file:///x", "file:///y"}, false));
    // Enter, move, leave, enter, drop and the refused enter make six; Record stores a drag before
    // answering, so a refusal is counted too.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].message, kNQPDragEnterWindow);
    // NQPPoint takes the vertical coordinate first: {20, 30} is v 20, h 30. Unequal numbers make a
    // swap of the two show up.
    EXPECT_EQ(seen[0].where.h, 30);
    EXPECT_EQ(seen[0].where.v, 20);
    EXPECT_EQ(seen[0].uris, one);
    EXPECT_FALSE(seen[0].fromOwnWindow);
    EXPECT_EQ(seen[1].message, kNQPDragInWindow);
    EXPECT_EQ(seen[1].where.h, 35);
    EXPECT_EQ(seen[2].message, kNQPDragLeaveWindow);
    EXPECT_TRUE(seen[3].fromOwnWindow);
    EXPECT_EQ(seen[4].message, kNQPDragDrop);
    EXPECT_EQ(seen[4].where.v, 25);
    EXPECT_EQ(seen[5].uris.size(), 2u);

    NQP_SetWindowDropHandler(w, nullptr, nullptr);
    seen.clear();
    EXPECT_FALSE(NQP_SendDrag(w, kNQPDragDrop, NQPPoint{20, 30}, one, false));
    EXPECT_TRUE(seen.empty());
    NQP_DisposeWindow(w);
}

TEST(FileDrops, OnlyLocalFileURIsGiveAPath)
{
    struct Case
    {
        const char* uri;
        bool local;
        const char* path;
    };
    // An empty host and localhost both count as local, and %20 is decoded to a space; another
    // host, another scheme, a bare name and an empty string are refused.
    const Case cases[] = {
        {"file:///tmp/a%20b.png", true, "/tmp/a b.png"},
        {"file://localhost/tmp/x.png", true, "/tmp/x.png"},
        {"file://elsewhere/tmp/x.png", false, ""},
        {"http://example.com/x.png", false, ""},
        {"x.png", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(NQP_LocalFileOfURI(c.uri, &path), c.local) << c.uri;
        // For refused URIs the path column is only a filler and is not compared.
        if (c.local) {
            EXPECT_EQ(path, c.path);
        }
    }
    std::string back;
    // The round trip uses characters with a risk in URIs: a space, a two-byte UTF-8 letter, and #,
    // which would start a fragment if left unescaped.
    ASSERT_TRUE(NQP_LocalFileOfURI(NQP_URIOfLocalFile("/tmp/caf\xC3\xA9 #1.png"), &back));
    EXPECT_EQ(back, "/tmp/caf\xC3\xA9 #1.png");
}

} // namespace
