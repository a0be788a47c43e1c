// Sound effects: upload into buffers and positional playback on pool sources.
#include "NQ_Audio.h"
#include "NQ_AudioPreferences.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
// What the last recorded upload was given. SetUp replaces it with a fresh one, so calls counts
// within a single test.
struct Upload
{
    int calls = 0;
    int format = 0;
    UInt32 rate = 0;
    std::vector<UInt8> bytes;
} lastUpload;

// Takes the place of the real upload in SetupALSound. It copies the samples so they can be checked
// after the call, and returns 1 to report success.
UInt8 RecordUpload(ALSound*, int, int format, void* samples, UInt32 bytes, UInt32 rate)
{
    lastUpload.calls++;
    lastUpload.format = format;
    lastUpload.rate = rate;
    lastUpload.bytes.assign(static_cast<UInt8*>(samples), static_cast<UInt8*>(samples) + bytes);
    return 1;
}

std::vector<SInt16> AsSamples16(const std::vector<UInt8>& bytes)
{
    std::vector<SInt16> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// A command holding the header of a block with the given samples.
void FillCommand(NQSndCommand& command, SInt16 channels, SInt16 size, UInt32 rate, const void* data,
                 UInt32 bytes)
{
    NQSndListResource* block = nullptr;
    ASSERT_EQ(BuildSoundHandle(&block, channels, rate, size, 60, data, bytes), 0);
    NQSoundHeader* h = GetSoundHeader(block);
    // Header and samples are copied as one malloc block, because the handle they came from is
    // disposed of before the command is used.
    UInt32 length = GetSoundHeaderLength(h) + bytes;
    auto* copy = static_cast<NQSoundHeader*>(std::malloc(length));
    std::memcpy(copy, h, length);
    DisposeSoundHandle(block);
    // Comes before param2 is overwritten, since tests refill the same command several times.
    DisposeSound(&command);
    command.command.param2 = copy;
}
} // namespace

class Sounds : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetAudio();
        // ResetAudio leaves the pool without sources, so it is filled here one source per call;
        // the assertion stops the test if the pool came up short.
        for (int i = 0; i < kNumALSources; i++)
            InitALSource();
        ASSERT_EQ(NumALSources(), kNumALSources);
        lastUpload = Upload();
    }
    // Tests change the sample size, stereo and sound-on preferences and the sound rectangle;
    // resetting here keeps those changes out of the next test.
    void TearDown() override { ResetAudio(); }

    static void SourcePosition(UInt32 source, float out[3]) { alGetSourcefv(source, AL_POSITION, out); }
};

TEST_F(Sounds, BufferSlotsAndDispose)
{
    ALSound sound;
    SInt16 samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(sound.Setup(AL_FORMAT_MONO16, samples, sizeof samples, 22050, 0), 1);
    ASSERT_EQ(sound.Setup(AL_FORMAT_MONO16, samples, sizeof samples, 22050, 1), 1);
    // A sound has two slots, 0 and 1. Setting up slot 2 is refused, while asking for the buffer of
    // an index out of range gives that of slot 0.
    EXPECT_EQ(sound.Setup(AL_FORMAT_MONO16, samples, sizeof samples, 22050, 2), 0);
    UInt32 b0 = sound.Buffer(0), b1 = sound.Buffer(1);
    EXPECT_NE(b0, 0u);
    EXPECT_NE(b1, 0u);
    EXPECT_NE(b0, b1);
    EXPECT_EQ(sound.Buffer(2), b0);
    EXPECT_EQ(sound.Buffer(7), b0);

    // A second upload into a slot reuses its buffer.
    ASSERT_EQ(sound.Setup(AL_FORMAT_MONO16, samples, 4, 22050, 0), 1);
    EXPECT_EQ(sound.Buffer(0), b0);
    ALint size = 0;
    // AL_SIZE counts bytes, so the 16 bytes of the first upload have been replaced by the 4 of the
    // second.
    alGetBufferi(b0, AL_SIZE, &size);
    EXPECT_EQ(size, 4);

    // Slot 2 names nothing and both buffers stay; -1 releases both. alIsBuffer then shows that
    // OpenAL itself has let go of the name, not just the sound.
    sound.Dispose(2);
    EXPECT_EQ(sound.Buffer(0), b0);
    EXPECT_EQ(sound.Buffer(1), b1);
    sound.Dispose(-1);
    EXPECT_EQ(sound.Buffer(0), 0u);
    EXPECT_EQ(sound.Buffer(1), 0u);
    EXPECT_FALSE(alIsBuffer(b0));
}

TEST_F(Sounds, FailedUploadLeavesAnEmptyBuffer)
{
    ALSound sound;
    SInt16 samples[3] = {1, 2, 3};
    // An odd byte count is not whole 16-bit samples.
    EXPECT_EQ(sound.Setup(AL_FORMAT_MONO16, samples, 5, 22050, 0), 0);
    ASSERT_NE(sound.Buffer(0), 0u);
    // Starts at -1 so that the 0 expected below must have come from OpenAL.
    ALint size = -1;
    alGetBufferi(sound.Buffer(0), AL_SIZE, &size);
    EXPECT_EQ(size, 0);
}

TEST_F(Sounds, StereoBlocksUploadMixedToMono)
{
    // Each left and right pair becomes its mean, rounded down: (100 + 300) / 2 = 200, (-1 + 0) / 2
    // = -0.5 gives -1, and -32767.5 gives -32768. The pair of 32767s adds up to 65534, so the sum
    // needs more than 16 bits.
    SInt16 frames[] = {100, 300, -1, 0, 32767, 32767, -32768, -32767};
    NQSndCommand command;
    FillCommand(command, 2, 16, 22050, frames, sizeof frames);
    ALSound sound;
    EXPECT_EQ(SetupALSound(&sound, &command.command, 0, RecordUpload), 1);
    EXPECT_EQ(lastUpload.format, AL_FORMAT_MONO16);
    EXPECT_EQ(lastUpload.rate, 22050u);
    EXPECT_EQ(AsSamples16(lastUpload.bytes), (std::vector<SInt16>{200, -1, 32767, -32768}));

    SInt16 mono[] = {5, -6, 7};
    FillCommand(command, 1, 16, 11025, mono, sizeof mono);
    EXPECT_EQ(SetupALSound(&sound, &command.command, 0, RecordUpload), 1);
    EXPECT_EQ(AsSamples16(lastUpload.bytes), (std::vector<SInt16>{5, -6, 7}));

    // Uploaded for real, the buffer holds the mono samples at the header's rate.
    FillCommand(command, 2, 16, 22050, frames, sizeof frames);
    EXPECT_EQ(SetupALSound(&sound, &command.command, 0, nullptr), 1);
    ALint size = 0, frequency = 0;
    alGetBufferi(sound.Buffer(0), AL_SIZE, &size);
    alGetBufferi(sound.Buffer(0), AL_FREQUENCY, &frequency);
    // Four stereo frames become four mono samples of two bytes each.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(frequency, 22050);
}

TEST_F(Sounds, EightBitBlocksUploadAsUnsignedMono)
{
    // 8-bit blocks come from the converters with signed samples.
    audioPREFS.sampSize = 8;
    // At 8 bits the first pair is 1 and 2, whose mean 1.5 rounds down to 1; the second is -1 and
    // -2, giving -2. Adding 128 makes the signed values unsigned: 129, 126, 128 and 255.
    SInt16 frames[] = {256, 512, -256, -512, 0, 0, 32767, 32767};
    NQSndCommand command;
    FillCommand(command, 2, 16, 22050, frames, sizeof frames);
    ASSERT_EQ(LoadSoundFromSoundHeader(&command, command.command.param2, 0), 1);
    ALSound sound;
    EXPECT_EQ(SetupALSound(&sound, &command.command, 0, RecordUpload), 1);
    EXPECT_EQ(lastUpload.format, AL_FORMAT_MONO8);
    EXPECT_EQ(lastUpload.bytes, (std::vector<UInt8>{128 + 1, 128 - 2, 128, 128 + 127}));

    audioPREFS.stereo = 0;
    // Read as mono, the first 8 bytes are four separate samples, 256, 512, -256 and -512. They
    // become 1, 2, -1 and -2, then 129, 130, 127 and 126, with no mixing.
    FillCommand(command, 1, 16, 22050, frames, 8);
    ASSERT_EQ(LoadSoundFromSoundHeader(&command, command.command.param2, 0), 1);
    EXPECT_EQ(GetSoundHeaderLength(command.command.param2), 22u);
    EXPECT_EQ(SetupALSound(&sound, &command.command, 0, RecordUpload), 1);
    EXPECT_EQ(lastUpload.bytes, (std::vector<UInt8>{129, 130, 127, 126}));
    EXPECT_EQ(SetupALSound(&sound, &command.command, 0, nullptr), 1);
}

TEST_F(Sounds, NothingToUploadWithoutHeader)
{
    NQSndCommand command;
    ALSound sound;
    // A new command carries no sound block, so the set-up returns 0 before it reaches the upload
    // function.
    EXPECT_EQ(SetupALSound(&sound, &command.command, 0, RecordUpload), 0);
    EXPECT_EQ(lastUpload.calls, 0);
}

TEST_F(Sounds, PositionsOnTheSoundRectangle)
{
    struct Case
    {
        int h, v;
        // Both axes are divided by half the width, 320, so distances keep their proportions: v =
        // 480 gives (480 - 240) / 320 = 0.75, and h = 480 gives (480 - 320) / 320 = 0.5.
        float x, y;
    } cases[] = {{320, 240, 0, 0}, {0, 480, -1, 0.75f}, {640, 0, 1, -0.75f}, {480, 240, 0.5f, 0}};
    UInt32 source = NextALSource(1);
    for (auto& c : cases) {
        // Sound 0 stands for no buffer; the source still gets its position, which is what is
        // checked here.
        PlaySound2D(0, source, c.h, c.v, 1.0f, 1.0f, 0);
        float p[3];
        SourcePosition(source, p);
        EXPECT_FLOAT_EQ(p[0], c.x) << c.h << "," << c.v;
        EXPECT_FLOAT_EQ(p[1], c.y) << c.h << "," << c.v;
        EXPECT_FLOAT_EQ(p[2], 0.0f);
    }
    // Only the size of the rectangle counts, not where it stands.
    Rect moved{100, 50, 580, 690};
    SetupSound2DRect(&moved);
    PlaySound2D(0, source, 0, 480, 1.0f, 1.0f, 0);
    float p[3];
    SourcePosition(source, p);
    EXPECT_FLOAT_EQ(p[0], -1.0f);
    EXPECT_FLOAT_EQ(p[1], 0.75f);
}

TEST_F(Sounds, NilPointAndRectanglesPlayAtTheCentre)
{
    UInt32 source = NextALSource(1);
    Rect small{0, 0, 100, 200};
    SetupSound2DRect(&small);
    // Starts away from zero, so that the centre read back cannot be a leftover initial value.
    float p[3] = {9, 9, 9};
    PlaySound2D(0, source, static_cast<Point*>(nullptr), 1.0f, 1.0f, 0);
    SourcePosition(source, p);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);

    Rect r{10, 20, 30, 60}; // centre (40, 20)
    PlaySound2D(0, source, &r, 1.0f, 1.0f, 0);
    SourcePosition(source, p);
    // The 200 by 100 rectangle has its centre at (100, 50) and half its width is 100, so the
    // position is (-0.6, -0.3).
    EXPECT_FLOAT_EQ(p[0], (40 - 100) / 100.0f);
    EXPECT_FLOAT_EQ(p[1], (20 - 50) / 100.0f);
}

TEST_F(Sounds, GainPitchLoopAndPlayedBuffer)
{
    ALSound sound;
    // One second of silence at 22050 Hz. Played as a loop, it is sure to be still running when the
    // state is checked.
    std::vector<SInt16> samples(22050);
    ASSERT_EQ(sound.Setup(AL_FORMAT_MONO16, samples.data(), UInt32(samples.size() * 2), 22050, 0), 1);
    UInt32 source = NextALSource(1);
    // Point holds v before h, so this is h = 320, v = 240, the middle of the rectangle.
    Point centre{240, 320};
    PlaySound(&sound, source, &centre, 1.0f, 1.5f, 1);
    ALfloat gain = 0, pitch = 0;
    ALint buffer = 0, looping = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    alGetSourcef(source, AL_PITCH, &pitch);
    alGetSourcei(source, AL_BUFFER, &buffer);
    alGetSourcei(source, AL_LOOPING, &looping);
    // With the default preferences full volume arrives as 192/255, and a volume of 0.5 as half of
    // that, 96/255.
    EXPECT_FLOAT_EQ(gain, 192.0f / 255.0f);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    EXPECT_EQ(UInt32(buffer), sound.Buffer(0));
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_TRUE(ALSourcePlaying(source));
    EXPECT_EQ(playedBuffer[curALSOURCE], sound.Buffer(0));

    SetALSourceVolume(source, 0.5f);
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 96.0f / 255.0f);

    // Setting the slot up again stops the source still playing it first.
    ASSERT_EQ(sound.Setup(AL_FORMAT_MONO16, samples.data(), 200, 22050, 0), 1);
    // OpenAL refuses to refill a buffer that is attached to a source, so Setup has to stop the
    // source and detach the buffer first; the source is left with buffer 0.
    EXPECT_FALSE(ALSourcePlaying(source));
    alGetSourcei(source, AL_BUFFER, &buffer);
    EXPECT_EQ(buffer, 0);
}

TEST_F(Sounds, SoundOffAndSourceZeroDoNothing)
{
    ALSound sound;
    std::vector<SInt16> samples(22050);
    ASSERT_EQ(sound.Setup(AL_FORMAT_MONO16, samples.data(), UInt32(samples.size() * 2), 22050, 0), 1);
    UInt32 source = NextALSource(1);
    PlaySound(&sound, source, static_cast<Point*>(nullptr), 1.0f, 1.0f, 1);
    ASSERT_TRUE(ALSourcePlaying(source));

    audioPREFS.soundOn = 0;
    ALSound other;
    ASSERT_EQ(other.Setup(AL_FORMAT_MONO16, samples.data(), 100, 22050, 0), 1);
    // With sound off the call must leave the source alone, so it goes on looping the first sound's
    // buffer.
    PlaySound(&other, source, static_cast<Point*>(nullptr), 1.0f, 1.0f, 0);
    ALint buffer = 0;
    alGetSourcei(source, AL_BUFFER, &buffer);
    EXPECT_TRUE(ALSourcePlaying(source));
    EXPECT_EQ(UInt32(buffer), sound.Buffer(0));

    audioPREFS.soundOn = 1;
    PlaySound(&other, 0, static_cast<Point*>(nullptr), 1.0f, 1.0f, 0);
    // The cast picks the overload that takes a sound. A null sound, like source 0 above, must not
    // replace the buffer already there.
    PlaySound(static_cast<ALSound*>(nullptr), source, static_cast<Point*>(nullptr), 1.0f, 1.0f, 0);
    alGetSourcei(source, AL_BUFFER, &buffer);
    EXPECT_EQ(UInt32(buffer), sound.Buffer(0));
}

TEST_F(Sounds, PlaySound3DTakesPositionAsGiven)
{
    UInt32 source = NextALSource(1);
    // Well outside the -1 to 1 range of the rectangle, so any scaling or clamping on the way would
    // show.
    float position[3] = {3, -2, 5}, velocity[3] = {1, 0, 0};
    PlaySound3D(0, source, position, velocity, 1.0f, 1.0f, 0);
    float p[3], v[3];
    SourcePosition(source, p);
    alGetSourcefv(source, AL_VELOCITY, v);
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(p[1], -2.0f);
    EXPECT_EQ(p[2], 5.0f);
    EXPECT_EQ(v[0], 1.0f);
}
