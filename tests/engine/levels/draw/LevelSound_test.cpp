// A sound placed at a level rect plays at that rect's place in the view, at
// the given volume (256 full) and the note's rate.
#include "DrawWorld.h"

#include "NQ_Audio.h"
#include "NQ_AudioPreferences.h"

#include <AL/al.h>

#include <cstdlib>

namespace {

struct Played
{
    float gain = 0, pitch = 0, position[3] = {0, 0, 0};
    ALint looping = -1;
};

Played Read(UInt32 source)
{
    Played p;
    alGetSourcef(source, AL_GAIN, &p.gain);
    alGetSourcef(source, AL_PITCH, &p.pitch);
    alGetSourcefv(source, AL_POSITION, p.position);
    alGetSourcei(source, AL_LOOPING, &p.looping);
    return p;
}

} // namespace

TEST(LevelSound, PlaysAtTheMappedRectWithVolumeAndNote)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    InitAudio();
    DisposeALSources();
    audioPREFS.Defaults();
    audioPREFS.Init();
    Rect area = {0, 0, 480, 640};
    SetupSound2DRect(&area);
    const UInt32 source = InitALSource();
    ASSERT_NE(source, 0u);
    ALSound sound;
    std::vector<SInt16> samples(2205);
    ASSERT_EQ(sound.Setup(AL_FORMAT_MONO16, samples.data(), UInt32(samples.size() * 2), 22050, 0), 1);

    DrawWorld w(5);
    w.Init(40, 30, 9);
    const Rect view = {16, 0, 464, 640};
    ASSERT_EQ(w.level.SetDestRect(&view), 0);
    w.level.SetXY(300, 100);
    Rect at = {150, 350, 182, 382}; // level pixels; on the view at (50, 66)
    Rect mapped = {66, 50, 98, 82};

    PlaySound(&sound, source, &mapped, 0.5f, 2.0f, 0);
    const Played direct = Read(source);
    PlayLevelSound_(&w.level, &sound, source, &at, 128, 72);
    const Played placed = Read(source);
    EXPECT_FLOAT_EQ(placed.gain, direct.gain);
    EXPECT_FLOAT_EQ(placed.pitch, 2.0f);
    EXPECT_EQ(placed.looping, AL_FALSE);
    for (int i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(placed.position[i], direct.position[i]);
    EXPECT_EQ(at.left, 350); // the caller's rect is left as it was

    APPL.previewLevel = &w.level;
    PlayLevelSound(&sound, source, &at, 256, 60);
    EXPECT_FLOAT_EQ(Read(source).gain, 2 * direct.gain);
    EXPECT_FLOAT_EQ(Read(source).pitch, 1.0f);
    APPL.previewLevel = nullptr;
    sound.Dispose(0);
    DisposeALSources();
}
