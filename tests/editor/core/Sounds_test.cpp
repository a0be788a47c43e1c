// The editor's sounds: where they play, and a sound that is not there.
#include <gtest/gtest.h>

#include <vector>

#include "LevelEditor.h"
#include "NQ_Audio.h"
#include "NQ_Globals.h"
#include "NQP_Dialog.h"

namespace {

// Checks what the editor's sound calls hand to the audio layer, with no need to hear it. The
// fixture starts audio and sets playSound2DRECORDER to a function that appends each play to a
// shared list, which is emptied before every test. TearDown takes the recorder out again.
struct Played
{
    UInt32 buffer, source;
    int h, v;
    float volume, pitch;
    UInt8 loop;
};
std::vector<Played> played;

void Record(UInt32 buffer, UInt32 source, int h, int v, float volume, float pitch, UInt8 loop)
{
    played.push_back({buffer, source, h, v, volume, pitch, loop});
}

class EditorSoundsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        InitAudio();
        // The work is done in the condition: it stops at four sources, or as soon as InitALSource
        // returns 0, so a device with fewer cannot keep it looping.
        while (NumALSources() < 4 && InitALSource() != 0) {
        }
        mainRECT = Rect{0, 0, 480, 640};
        played.clear();
        playSound2DRECORDER = Record;
    }
    void TearDown() override { playSound2DRECORDER = nullptr; }
};

TEST_F(EditorSoundsTest, PlayedAtTheCentreOfTheMainAreaOrOfTheRectangle)
{
    ALSound page;
    ASSERT_EQ(LoadSound_Editor(&page, "Page"), 0);
    ASSERT_NE(page.Buffer(0), 0u);
    const UInt32 source = NextChan_Editor();
    ASSERT_NE(source, 0u) << "the null device still gives sources";

    PlaySound_Editor(&page, source, nullptr, 0.25f, 3.0f, 0);
    // The middle is (20 + 61) / 2 = 40 across and (10 + 31) / 2 = 20 down, both rounded down from
    // a half.
    Rect where{10, 20, 31, 61}; // top, left, bottom, right
    PlaySound_Editor(&page, source, &where, 0.25f, 3.0f, 1);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].buffer, page.Buffer(0));
    EXPECT_EQ(played[0].source, source);
    EXPECT_EQ(played[0].h, 320);
    EXPECT_EQ(played[0].v, 240);
    EXPECT_EQ(played[0].volume, 1.0f) << "the volume and pitch given are not used";
    EXPECT_EQ(played[0].pitch, 1.0f);
    EXPECT_EQ(played[0].loop, 0);
    EXPECT_EQ(played[1].h, 40);
    EXPECT_EQ(played[1].v, 20);
    EXPECT_EQ(played[1].loop, 1);

    DisposeSound_Editor(&page);
    EXPECT_EQ(page.Buffer(0), 0u);
    DisposeSound_Editor(nullptr);
}

TEST_F(EditorSoundsTest, AMissingSoundIsSilentAndUnreported)
{
    // Records may remain from earlier tests, so the count is compared with this one and not with
    // zero.
    const size_t dialogs = NQP_ResponderRecords().size();
    ALSound none;
    EXPECT_NE(LoadSound_Editor(&none, "No Such Sound"), 0);
    EXPECT_EQ(none.Buffer(0), 0u);
    EXPECT_EQ(NQP_ResponderRecords().size(), dialogs);
}

} // namespace
