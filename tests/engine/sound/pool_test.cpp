// The OpenAL device and the shared pool of sources.
#include "NQ_Audio.h"
#include "sound_fixtures.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

class SourcePool : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetAudio();
        for (int i = 0; i < kNumALSources; i++)
            InitALSource();
        ASSERT_EQ(NumALSources(), kNumALSources);
    }
    void TearDown() override { ResetAudio(); }

    // Keeps a source playing for far longer than any test runs.
    void StartLongSound(UInt32 source)
    {
        if (!longBuffer) {
            std::vector<SInt16> silence(44100);
            alGenBuffers(1, &longBuffer);
            alBufferData(longBuffer, AL_FORMAT_MONO16, silence.data(), ALsizei(silence.size() * 2), 44100);
        }
        alSourcei(source, AL_BUFFER, ALint(longBuffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
    }

    // Whether the source's play position moves, as it does once the device
    // mixes (however late a loaded machine runs its mixer; a half minute only
    // if it never does).
    static bool Advances(UInt32 source)
    {
        ALint first = 0, now = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &first);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            alGetSourcei(source, AL_SAMPLE_OFFSET, &now);
            if (now != first) return true;
        }
        return false;
    }

    ALuint longBuffer = 0;
};

TEST_F(SourcePool, MakesThirtyTwoDistinctSources)
{
    for (int i = 0; i < kNumALSources; i++) {
        EXPECT_NE(mainALSOURCE[i], 0u);
        for (int j = 0; j < i; j++)
            EXPECT_NE(mainALSOURCE[i], mainALSOURCE[j]);
    }
    // A full pool has no empty slot left.
    EXPECT_EQ(InitALSource(), 0u);
}

TEST_F(SourcePool, HandOutWrapsFromTheLastSlot)
{
    curALSOURCE = 31;
    EXPECT_EQ(NextALSource(1), mainALSOURCE[0]);
    EXPECT_EQ(curALSOURCE, 0);
    EXPECT_EQ(NextALSource(1), mainALSOURCE[1]);
    EXPECT_EQ(NextALSource(0), mainALSOURCE[2]);
    EXPECT_EQ(curALSOURCE, 2);
}

TEST_F(SourcePool, SingleFilledSlotIsHandedOutEveryTime)
{
    UInt32 five = mainALSOURCE[5];
    for (int i = 0; i < kNumALSources; i++)
        if (i != 5) DisposeALSource(int(mainALSOURCE[i]));
    ASSERT_EQ(NumALSources(), 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(NextALSource(0), five);
        EXPECT_EQ(curALSOURCE, 5);
    }
}

TEST_F(SourcePool, IdlePreferenceSkipsPlayingSources)
{
    curALSOURCE = 0;
    StartLongSound(mainALSOURCE[1]);
    StartLongSound(mainALSOURCE[2]);
    EXPECT_TRUE(ALSourcePlaying(mainALSOURCE[1]));
    EXPECT_EQ(NextALSource(1), mainALSOURCE[3]);
    // Without the preference the plain cyclic order holds.
    curALSOURCE = 0;
    EXPECT_EQ(NextALSource(0), mainALSOURCE[1]);
}

TEST_F(SourcePool, EveryoneBusyFallsBackToCyclicChoice)
{
    for (int i = 0; i < kNumALSources; i++)
        StartLongSound(mainALSOURCE[i]);
    curALSOURCE = 7;
    EXPECT_EQ(FreeALSource(), 0u);
    EXPECT_EQ(curALSOURCE, 7);
    EXPECT_EQ(NextALSource(1), mainALSOURCE[8]);
    EXPECT_EQ(curALSOURCE, 8);
}

TEST_F(SourcePool, ReservedSlotsAreNeverHandedOut)
{
    ReserveALSource(1, 1);
    ReserveALSource(2, 1);
    StartLongSound(mainALSOURCE[2]);
    EXPECT_EQ(ALSourceReserved(1), 1);
    EXPECT_EQ(ALSourceReserved(99), 0);
    ReserveALSource(99, 1); // out of range: nothing happens
    curALSOURCE = 0;
    EXPECT_EQ(NextALSource(0), mainALSOURCE[3]);
    curALSOURCE = 0;
    EXPECT_EQ(FreeALSource(), mainALSOURCE[3]);

    for (int i = 0; i < kNumALSources; i++)
        ReserveALSource(UInt32(i), 1);
    EXPECT_EQ(NextALSource(1), 0u);
    EXPECT_EQ(NextALSource(0), 0u);
}

TEST_F(SourcePool, FreeALBufferStopsOnlySourcesStillOnThatBuffer)
{
    ALuint buffers[2];
    alGenBuffers(2, buffers);
    std::vector<SInt16> samples(44100);
    for (ALuint b : buffers)
        alBufferData(b, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), 44100);
    UInt32 a = mainALSOURCE[0], b = mainALSOURCE[1];
    PlaySound2D(buffers[0], a, 0, 0, 1.0f, 1.0f, 1);
    PlaySound2D(buffers[0], b, 0, 0, 1.0f, 1.0f, 1);
    PlaySound2D(buffers[1], b, 0, 0, 1.0f, 1.0f, 1); // b moved on to the other buffer
    ASSERT_TRUE(ALSourcePlaying(a));
    ASSERT_TRUE(ALSourcePlaying(b));

    FreeALBuffer(buffers[0]);
    EXPECT_FALSE(ALSourcePlaying(a));
    EXPECT_TRUE(ALSourcePlaying(b));
    EXPECT_EQ(playedBuffer[0], 0u);
    EXPECT_EQ(playedBuffer[1], buffers[1]);
    QuietAllALSources();
    alDeleteBuffers(2, buffers);
}

TEST_F(SourcePool, EmptyPoolHandsOutNothing)
{
    DisposeALSources();
    EXPECT_EQ(NumALSources(), 0);
    EXPECT_EQ(NextALSource(1), 0u);
    EXPECT_EQ(NextALSource(0), 0u);
    EXPECT_EQ(FreeALSource(), 0u);
    DisposeALSource(0);
    DisposeALSource(12345);
}

// With no usable output the pool is empty at once: no retries, no waiting.
TEST(SourcePoolNoDevice, GivesUpAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
            auto start = std::chrono::steady_clock::now();
            InitAudio();
            int made = 0;
            for (int i = 0; i < kNumALSources; i++)
                if (InitALSource()) made++;
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            bool ok = myALContext == nullptr && made == 0 && NumALSources() == 0 && NextALSource(1) == 0 &&
                      seconds < 0.5;
            // Playing and uploading without a device do nothing.
            ALSound sound;
            SInt16 samples[4] = {};
            ok = ok && sound.Setup(AL_FORMAT_MONO16, samples, sizeof samples, 22050, 0) == 0;
            PlaySound(&sound, 0, static_cast<Point*>(nullptr), 1.0f, 1.0f, 0);
            BufferedSoundChannel channel;
            ok = ok && !channel.Init() && !channel.Play(samples, sizeof samples, 0);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With nothing playing the device rests, so that its mixer costs nothing while
// the program idles; the next sound wakes it and plays.
TEST_F(SourcePool, TheDeviceRestsWhileQuietAndWakesForTheNextSound)
{
    // OpenAL Soft, which scripts/deps.sh installs, has the extension.
    ASSERT_TRUE(alcIsExtensionPresent(myALDevice, "ALC_SOFT_pause_device"))
        << "the OpenAL library has no ALC_SOFT_pause_device: install OpenAL Soft (scripts/deps.sh)";
    auto quietCheck = [] {
        for (int i = 0; i < 2; i++) // the first check only starts the quiet period
            RestAudioDeviceWhenQuiet(0);
    };
    quietCheck();
    EXPECT_TRUE(AudioDeviceResting());

    // A sound through the pool wakes it; while the sound plays it stays awake.
    StartLongSound(mainALSOURCE[3]);
    alSourceStop(mainALSOURCE[3]);
    PlaySound2D(longBuffer, mainALSOURCE[3], 10, 10, 1.0f, 1.0f, 1);
    EXPECT_FALSE(AudioDeviceResting());
    EXPECT_TRUE(Advances(mainALSOURCE[3])) << "the device mixes again";
    quietCheck();
    EXPECT_FALSE(AudioDeviceResting());

    // Quiet again: it rests; a long quiet period is not over at once.
    QuietALSource(mainALSOURCE[3]);
    RestAudioDeviceWhenQuiet();
    RestAudioDeviceWhenQuiet();
    EXPECT_FALSE(AudioDeviceResting());
    quietCheck();
    EXPECT_TRUE(AudioDeviceResting());
    PlaySound2D(longBuffer, mainALSOURCE[5], 10, 10, 1.0f, 1.0f, 1);
    EXPECT_FALSE(AudioDeviceResting());
    EXPECT_TRUE(Advances(mainALSOURCE[5]));
    QuietALSource(mainALSOURCE[5]);
}
