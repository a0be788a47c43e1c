// The streaming channel and the music tracks.
#include "NQ_Audio.h"
#include "NQ_ArrayClass.h"
#include "NQ_AudioPreferences.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Drives the streaming channel by itself and then whole music tracks built on it. A channel owns
// one OpenAL source and a ring of buffers: Play fills and queues a free one, Stop frees them, and
// FX moves a running fade along. A Music track joins a reader to such a channel and has to be
// loaded before it is put on the music list and played. Many checks read the channel's fields or
// ask OpenAL directly, so they depend on its internal bookkeeping.
class Channel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetAudio();
        ASSERT_TRUE(channel.Init());
    }
    float Gain()
    {
        ALfloat gain = -1;
        alGetSourcef(channel.source, AL_GAIN, &gain);
        return gain;
    }
    BufferedSoundChannel channel;
};

TEST_F(Channel, InitMakesSourceAndFourSilentBuffers)
{
    EXPECT_NE(channel.source, 0u);
    EXPECT_EQ(channel.GetSampleRate(), kRate44100);
    EXPECT_EQ(channel.GetVolume(), 256);
    for (int i = 0; i < kMusicBuffers; i++) {
        ALint size = 0;
        alGetBufferi(channel.buffers[i], AL_SIZE, &size);
        EXPECT_EQ(size, kMusicBufferBytes);
        EXPECT_EQ(channel.FindBuffer(channel.buffers[i]), i);
    }
    EXPECT_EQ(channel.FindBuffer(0), -1);
    UInt32 source = channel.source;
    EXPECT_TRUE(channel.Init());
    EXPECT_EQ(channel.source, source);
    // IsReady tells how much the next Play can take: a full buffer's worth while one is free, and
    // 0 once all four are queued.
    EXPECT_EQ(channel.IsReady(), UInt32(kMusicBufferBytes));
}

TEST_F(Channel, MaxVolumeIsLimitedAndScalesTheGain)
{
    channel.SetMaxVolume(300);
    EXPECT_EQ(channel.GetMaxVolume(), 256);
    channel.SetMaxVolume(-5);
    EXPECT_EQ(channel.GetMaxVolume(), 0);
    EXPECT_FLOAT_EQ(Gain(), 0.0f);
    channel.SetMaxVolume(192);
    // The volume is scaled by the maximum and then turned into a gain: 256 * 192 / 256 = 192, and
    // 192 / 256 = 0.75. A fade time of 0 sets the volume at once.
    channel.SetVolume(256, 0);
    EXPECT_FLOAT_EQ(Gain(), 0.75f);
    channel.SetVolume(100, 0); // 100 * 192 / 256 = 75
    EXPECT_FLOAT_EQ(Gain(), 75.0f / 256.0f);
}

TEST_F(Channel, FadesLinearly)
{
    channel.SetMaxVolume(256);
    channel.SetVolume(256, 2.0f);
    channel.SetVolume(0, 2.0f);
    EXPECT_EQ(channel.fadeFrom, 256);
    EXPECT_EQ(channel.fadeTo, 0);
    EXPECT_NEAR(channel.fadeEnd - channel.fadeStart, 2.0, 1e-6);
    // Pretend the fade began one second ago (minus a little, for the calls
    // in between).
    double now = channel.GetTime();
    // At 0.998 of 2 seconds the fade stands at 256 * (1 - 0.499) = 128.26. The spare 2 ms let FX
    // read the clock a little later without the volume falling below 128.
    channel.fadeStart = now - 0.998;
    channel.fadeEnd = channel.fadeStart + 2.0;
    channel.FX();
    EXPECT_EQ(channel.GetVolume(), 128);
    EXPECT_GT(channel.fadeEnd, 0.0);
    EXPECT_EQ(channel.fadeTo, 0);

    // This fade ended half a second ago, so FX sets the target volume and clears both times. Zero
    // times mean that no fade is running.
    channel.fadeStart = now - 2.5;
    channel.fadeEnd = channel.fadeStart + 2.0;
    channel.FX();
    EXPECT_EQ(channel.GetVolume(), 0);
    EXPECT_EQ(channel.fadeStart, 0.0);
    EXPECT_EQ(channel.fadeEnd, 0.0);
    EXPECT_FLOAT_EQ(Gain(), 0.0f);
}

TEST_F(Channel, PlayQueuesAtMostOneBuffer)
{
    std::vector<UInt8> data(100000, 0);
    EXPECT_TRUE(channel.Play(data.data(), UInt32(data.size()), 0));
    EXPECT_TRUE(channel.Playing());
    int queued = 0;
    for (int i = 0; i < kMusicBuffers; i++) {
        if (!channel.queued[i]) continue;
        queued++;
        ALint size = 0;
        alGetBufferi(channel.buffers[i], AL_SIZE, &size);
        EXPECT_EQ(size, kMusicBufferBytes);
    }
    EXPECT_EQ(queued, 1);
    ALint onSource = 0;
    alGetSourcei(channel.source, AL_BUFFERS_QUEUED, &onSource);
    EXPECT_EQ(onSource, 1);

    // One buffer is already queued, so three more calls use up the rest. A short block of 4096
    // bytes occupies a whole buffer too.
    for (int i = 1; i < kMusicBuffers; i++)
        EXPECT_TRUE(channel.Play(data.data(), 4096, 0));
    EXPECT_EQ(channel.IsReady(), 0u);
    EXPECT_FALSE(channel.Play(data.data(), 4096, 0));

    channel.Stop();
    EXPECT_TRUE(channel.Stopped());
    EXPECT_EQ(channel.IsReady(), UInt32(kMusicBufferBytes));
    for (int i = 0; i < kMusicBuffers; i++)
        EXPECT_EQ(channel.queued[i], 0);

    // No bytes: the stream has ended.
    EXPECT_FALSE(channel.Play(data.data(), 0, 0));
    EXPECT_TRUE(channel.Stopped());
}

TEST_F(Channel, PauseAndUnPause)
{
    channel.Pause(); // stopped: nothing happens
    EXPECT_TRUE(channel.Stopped());
    std::vector<UInt8> data(kMusicBufferBytes, 0);
    ASSERT_TRUE(channel.Play(data.data(), UInt32(data.size()), 0));
    channel.UnPause(); // playing: nothing happens
    EXPECT_TRUE(channel.Playing());
    channel.Pause();
    EXPECT_TRUE(channel.Paused());
    ALint state = 0;
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PAUSED);
    channel.UnPause();
    EXPECT_TRUE(channel.Playing());
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
}

TEST_F(Channel, DisposeReleasesTheSource)
{
    // Dispose zeroes the field, so the source's name is kept here to ask OpenAL whether it is
    // really gone.
    UInt32 source = channel.source;
    channel.Dispose();
    EXPECT_EQ(channel.source, 0u);
    EXPECT_FALSE(alIsSource(source));
    channel.SetNumChannels(2);
    EXPECT_FLOAT_EQ(channel.GetDuration(), 131072000.0f / 2 / 44100.0f);
}

class MusicTracks : public ::testing::Test
{
  protected:
    void SetUp() override { ResetAudio(); }
    void TearDown() override
    {
        // The list was given the address of this fixture's track, so the track has to come off
        // before the fixture is destroyed.
        RemoveFromMusicList(&track);
        CheckActiveMusic();
    }
    // ProcessMusic runs at most once per sixtieth of a second.
    static void NextTick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
    Music track;
};

TEST_F(MusicTracks, StreamsAWholeFileAndStops)
{
    std::string path = WriteOgg("music.ogg", {2, 44100, 22050});
    ASSERT_EQ(LoadMusicFile(&track, path.c_str()), 0);
    EXPECT_EQ(track.name, path);
    EXPECT_EQ(track.channel.GetVolume(), 256);
    AddToMusicList(&track);
    NextTick();
    PlayMusic(&track, 1);
    // Half a second of stereo fits in two buffers; the empty read after them
    // stops the channel while they play out.
    EXPECT_TRUE(track.reader.Done());
    EXPECT_TRUE(track.channel.Stopped());
    int queued = 0;
    for (int i = 0; i < kMusicBuffers; i++)
        queued += track.channel.queued[i];
    // The file decodes to 22050 * 4 = 88200 bytes. The queued flags stay set when the stream runs
    // out, unlike after channel.Stop, which clears them at once.
    EXPECT_EQ(queued, 2);
    EXPECT_EQ(track.channel.GetMaxVolume(), audioPREFS.musicVol);
}

TEST_F(MusicTracks, MusicOffPlaysNothing)
{
    std::string path = WriteOgg("music.ogg", {2, 44100, 4410});
    ASSERT_EQ(LoadMusicFile(&track, path.c_str()), 0);
    AddToMusicList(&track);
    audioPREFS.musicOn = 0;
    track.loop = 1;
    NextTick();
    PlayMusic(&track, 1);
    // The preference holds back the sound, not the request: the track still counts as active, and
    // unpausing it does not start the channel either.
    EXPECT_TRUE(track.IsActive());
    EXPECT_TRUE(track.channel.Stopped());
    EXPECT_FALSE(track.reader.Done());
    UnPauseMusic(&track);
    EXPECT_TRUE(track.channel.Stopped());
}

TEST_F(MusicTracks, LoopingTrackKeepsPlayingAndActiveMusicRestarts)
{
    // 4410 stereo frames are 17640 bytes, less than one buffer holds, so the track has to start
    // over to fill all four.
    std::string path = WriteOgg("loop.ogg", {2, 44100, 4410});
    ASSERT_EQ(LoadMusicFile(&track, path.c_str()), 0);
    track.loop = 1;
    AddToMusicList(&track);
    NextTick();
    PlayMusic(&track, 1);
    // A looping track starts over instead of ending: all four buffers fill.
    EXPECT_TRUE(track.Playing());
    EXPECT_EQ(track.channel.IsReady(), 0u);

    // This stops the channel but keeps a record of the track, so that StartActiveMusic can start
    // it again. StopMusic further down clears that record.
    StopActiveMusic();
    EXPECT_TRUE(track.channel.Stopped());
    NextTick();
    StartActiveMusic();
    EXPECT_TRUE(track.Playing());
    CheckActiveMusic();
    StopMusic(&track);
    NextTick();
    StartActiveMusic(); // nothing recorded any more
    EXPECT_TRUE(track.channel.Stopped());
}

TEST_F(MusicTracks, LoadFailureAndDispose)
{
    EXPECT_EQ(LoadMusicFile(&track, "/nonexistent/music.ogg"), -1);
    std::string path = WriteOgg("music.ogg", {2, 44100, 4410});
    ASSERT_EQ(LoadMusicFile(&track, path.c_str()), 0);
    track.active = 1;
    DisposeMusic(&track);
    EXPECT_FALSE(track.IsActive());
    EXPECT_TRUE(track.name.empty());
    EXPECT_EQ(track.reader.Format(), 0);

    AddToMusicList(&track);
    // Added twice and removed once, the track must be gone from the list.
    AddToMusicList(&track);
    RemoveFromMusicList(&track);
    EXPECT_EQ(musicLIST->Size(), 0u);
}
