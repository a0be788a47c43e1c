// Reading Ogg Vorbis files and loading them as sounds.
#include "NQ_Audio.h"
#include "NQ_AudioPreferences.h"
#include "NQ_Files.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>
#include <random>

// Writes small Ogg Vorbis files and checks what comes back, both from CompressedSound, which hands
// out decoded bytes piece by piece, and from LoadSoundFile, which turns a whole file into a sound
// header in a command or a buffer in an ALSound. The reader reports the stream as it stands, while
// the loader also limits the rate and refuses lengths that the reader merely reports. The tests
// share audio state, so the fixture calls ResetAudio before each one.
class Loading : public ::testing::Test
{
  protected:
    void SetUp() override { ResetAudio(); }
};

TEST_F(Loading, ReaderReportsTrueRateAndLength)
{
    struct Case
    {
        int channels;
        long rate, frames;
    } cases[] = {{1, 22050, 2205}, {2, 22050, 3000}, {1, 96000, 4800}, {2, 96000, 9600}, {2, 44100, 44100}};
    for (auto& c : cases) {
        std::string path = WriteOgg("reader.ogg", {c.channels, c.rate, c.frames});
        ASSERT_FALSE(path.empty());
        CompressedSound reader;
        ASSERT_TRUE(reader.Load(path.c_str()));
        EXPECT_EQ(reader.Format(), 2);
        EXPECT_EQ(reader.Channels(), c.channels);
        EXPECT_EQ(reader.Rate(), UInt32(c.rate));
        // The length counts bytes of decoded 16-bit audio, not frames: 3000 stereo frames give
        // 3000 * 2 * 2 = 12000.
        EXPECT_EQ(reader.Length(), SInt64(c.frames) * c.channels * 2);
        EXPECT_EQ(reader.GetBufferSize(), 16384);
        EXPECT_FALSE(reader.Done());
    }
}

TEST_F(Loading, DefaultPreferencesKeepLowRatesAndLimitHighOnes)
{
    struct Case
    {
        int channels;
        long rate, frames;
        // The frame count scales with the rate and is cut to a whole number: 9601 * 44100 / 96000
        // = 4410.46 becomes 4410. With 9600 frames the division would come out even and the
        // rounding would go unchecked.
        UInt32 outRate, outFrames;
    } cases[] = {
        {1, 22050, 2205, 22050, 2205},
        {2, 22050, 2205, 22050, 2205},
        {1, 96000, 9601, 44100, UInt32(9601L * 44100 / 96000)},
        {2, 96000, 9601, 44100, UInt32(9601L * 44100 / 96000)},
        {2, 44100, 44100, 44100, 44100},
    };
    for (auto& c : cases) {
        std::string path = WriteOgg("load.ogg", {c.channels, c.rate, c.frames});
        NQSndCommand command;
        ASSERT_EQ(LoadSoundFile(&command, path.c_str()), 0);
        NQSoundHeader* h = command.command.param2;
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(command.command.cmd, bufferCmd);
        EXPECT_EQ(command.command.param1, 0);
        EXPECT_EQ(command.path, path);
        EXPECT_EQ(GetSoundHeaderSampleRate(h), c.outRate) << c.rate;
        EXPECT_EQ(GetSoundHeaderNumFrames(h), c.outFrames) << c.rate;
        EXPECT_EQ(GetSoundHeaderNumChannels(h), UInt32(c.channels));
        EXPECT_EQ(GetSoundHeaderSampleSize(h), 16u);
        EXPECT_EQ(CheckSound(&command), 1);
    }
}

TEST_F(Loading, DecodedSamplesMatchTheReader)
{
    std::string path = WriteOgg("same.ogg", {2, 22050, 5000});
    CompressedSound reader;
    ASSERT_TRUE(reader.Load(path.c_str()));
    std::vector<UInt8> pcm(size_t(reader.Length()));
    size_t done = 0;
    // One call may return fewer bytes than asked for, so the buffer is filled in steps. The break
    // ends the loop on an early end, which the size check then reports.
    while (done < pcm.size()) {
        int n = reader.GetNextBuffer(pcm.data() + done, int(pcm.size() - done));
        if (n <= 0) break;
        done += size_t(n);
    }
    EXPECT_EQ(done, pcm.size());
    EXPECT_TRUE(reader.Done());
    EXPECT_EQ(reader.GetNextBuffer(pcm.data(), int(pcm.size())), 0);

    // 22,050 Hz is under the rate limit, so the loader converts nothing and its samples must equal
    // the reader's byte for byte.
    NQSndCommand command;
    ASSERT_EQ(LoadSoundFile(&command, path.c_str()), 0);
    ASSERT_EQ(GetSoundHeaderSampleLengthInBytes(command.command.param2), pcm.size());
    EXPECT_EQ(std::memcmp(GetSoundHeaderSamples(command.command.param2), pcm.data(), pcm.size()), 0);

    // Starting over (lapped into the tail just played, for looping) decodes
    // the whole stream again.
    reader.Reset();
    EXPECT_EQ(reader.Position(), 0);
    EXPECT_FALSE(reader.Done());
    size_t again = 0;
    // Only the byte count matters in this pass, so each read overwrites the start of pcm. The 5000
    // stereo frames make 20000 bytes, at least five reads.
    while (int n = reader.GetNextBuffer(pcm.data(), 4096))
        again += size_t(n);
    EXPECT_EQ(again, pcm.size());
    EXPECT_TRUE(reader.Done());
}

TEST_F(Loading, ReadsNeverExceedTheRoomGiven)
{
    std::string path = WriteOgg("room.ogg", {2, 22050, 5000});
    CompressedSound reader;
    ASSERT_TRUE(reader.Load(path.c_str()));
    // The bytes past the 500 offered hold a marker value, so a write beyond the given room shows
    // up in the loop below.
    std::vector<UInt8> dst(700, 0xAB);
    int n = reader.GetNextBuffer(dst.data(), 500);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 500);
    for (size_t i = 500; i < dst.size(); i++)
        ASSERT_EQ(dst[i], 0xAB);
    // Less room than one frame reads nothing.
    EXPECT_EQ(reader.GetNextBuffer(dst.data(), 3), 0);
}

TEST_F(Loading, HighRatesAreConvertedWithoutWrapping)
{
    // 65,536 Hz would be a zero rate in 16.16 fixed point.
    std::string path = WriteOgg("r65536.ogg", {1, 65536, 6554});
    ASSERT_FALSE(path.empty()) << "the Vorbis encoder took 65536 Hz when this test was written";
    NQSndCommand command;
    ASSERT_EQ(LoadSoundFile(&command, path.c_str()), 0);
    EXPECT_EQ(GetSoundHeaderSampleRate(command.command.param2), 44100u);
    EXPECT_EQ(GetSoundHeaderNumFrames(command.command.param2), UInt32(6554L * 44100 / 65536));
}

TEST_F(Loading, RatesOutsideTheRangeAreRefused)
{
    // The fourth value, 500000, is what gets this file refused, as plain 44,100 Hz loads in an
    // earlier test. Here the reader itself says no and stays at format 0.
    std::string path = WriteOgg("r500k.ogg", {1, 44100, 1000, 500000});
    NQSndCommand command;
    EXPECT_EQ(LoadSoundFile(&command, path.c_str()), -1);
    EXPECT_EQ(command.command.param2, nullptr);
    CompressedSound reader;
    EXPECT_FALSE(reader.Load(path.c_str()));
    EXPECT_EQ(reader.Format(), 0);
}

TEST_F(Loading, StreamsClaimingHugeLengthsAreRefused)
{
    // Several pages, so that the last one alone sets the length.
    std::string path = WriteOgg("long.ogg", {2, 22050, 22050});
    struct Case
    {
        int64_t granule;
        // The length is the last granule times 4 bytes per stereo frame: 2^40 frames make 2^42
        // bytes. For 2^62 frames the product 2^64 does not fit in SInt64, so INT64_MAX is reported
        // instead of a wrapped value.
        SInt64 length;
    } cases[] = {{int64_t(1) << 40, SInt64(1) << 42}, {int64_t(1) << 62, INT64_MAX}};
    for (auto& c : cases) {
        std::string claim = WithLastGranule(path, "claim.ogg", c.granule);
        CompressedSound reader;
        ASSERT_TRUE(reader.Load(claim.c_str()));
        EXPECT_EQ(reader.Length(), c.length);
        NQSndCommand command;
        EXPECT_EQ(LoadSoundFile(&command, claim.c_str()), -1);
        EXPECT_EQ(command.command.param2, nullptr);
    }
    // The same file with its true granule still loads.
    NQSndCommand command;
    EXPECT_EQ(LoadSoundFile(&command, WithLastGranule(path, "claim.ogg", 22050).c_str()), 0);
    EXPECT_EQ(GetSoundHeaderNumFrames(command.command.param2), 22050u);
}

TEST_F(Loading, FailuresLeaveTheCommandAndCloseTheFile)
{
    NQSndCommand command;
    // A preset path shows whether a failed load touches the command. The same command goes through
    // all four failures.
    command.path = "before";
    int files = OpenFileCount();
    EXPECT_EQ(LoadSoundFile(&command, (FixtureDir() + "/missing.ogg").c_str()), -1);
    std::string text = WriteBytes("text.ogg", std::vector<UInt8>{'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(LoadSoundFile(&command, text.c_str()), -1);
    std::mt19937 random(7);
    std::vector<UInt8> garbage(4096);
    for (auto& b : garbage)
        b = UInt8(random());
    // With the Ogg page signature in front, the data cannot be turned away on its first four
    // bytes, as the text file can.
    std::memcpy(garbage.data(), "OggS", 4);
    std::string junk = WriteBytes("junk.ogg", garbage);
    EXPECT_EQ(LoadSoundFile(&command, junk.c_str()), -1);
    EXPECT_EQ(LoadSoundFile(&command, WriteBytes("empty.ogg", {}).c_str()), -1);
    EXPECT_EQ(command.command.param2, nullptr);
    EXPECT_EQ(command.path, "before");
    EXPECT_EQ(OpenFileCount(), files);
}

// A file cut inside its headers is refused; one cut after them loads what
// its whole pages hold, and no more.
TEST_F(Loading, TruncatedFiles)
{
    std::string path = WriteOgg("whole.ogg", {2, 22050, 22050});
    const std::vector<UInt8> bytes = ReadBytes(path);
    const std::vector<OggPage> pages = OggPages(bytes);
    // The fixture writer flushes the three header packets on two pages of their own.
    ASSERT_GT(pages.size(), 4u);
    // The headers fill the first two pages, so their end divides the cuts that must fail from
    // those that must load.
    const size_t headers = pages[1].end;
    ASSERT_EQ(pages[1].granule, 0);
    struct Cut
    {
        // Bytes kept from the start of the file. Stopping one byte before the end of the second
        // page leaves the headers incomplete. Stopping one byte before the end of the file breaks
        // just the last page, so the pages before it still load, with fewer than 22050 frames.
        size_t keep;
        SInt16 result;
    } cuts[] = {
        {pages[0].end / 2, -1},
        {headers - 1, -1},
        {headers + (bytes.size() - headers) / 2, 0},
        {bytes.size() - 1, 0},
    };
    for (const Cut& c : cuts) {
        std::vector<UInt8> part(bytes.begin(), bytes.begin() + long(c.keep));
        std::string cut = WriteBytes("cut.ogg", part);
        NQSndCommand command;
        ASSERT_EQ(LoadSoundFile(&command, cut.c_str()), c.result) << c.keep << " of " << bytes.size();
        if (c.result != 0) {
            EXPECT_EQ(command.command.param2, nullptr);
            continue;
        }
        ASSERT_NE(command.command.param2, nullptr);
        const UInt32 frames = GetSoundHeaderNumFrames(command.command.param2);
        EXPECT_GT(frames, 0u) << c.keep;
        EXPECT_LT(frames, 22050u) << c.keep;
        DisposeSound(&command);
    }
}

TEST_F(Loading, ReaderDisposesOnce)
{
    std::string path = WriteOgg("twice.ogg", {1, 22050, 1000});
    int files = OpenFileCount();
    {
        CompressedSound reader;
        ASSERT_TRUE(reader.Load(path.c_str()));
        EXPECT_EQ(OpenFileCount(), files + 1);
        ASSERT_TRUE(reader.Load(path.c_str())); // a second load closes the first file
        EXPECT_EQ(OpenFileCount(), files + 1);
        reader.Dispose();
        reader.Dispose();
        EXPECT_EQ(reader.Format(), 0);
        EXPECT_EQ(reader.Channels(), 0);
        EXPECT_EQ(reader.Rate(), 0u);
        EXPECT_EQ(reader.Length(), 0);
    }
    EXPECT_EQ(OpenFileCount(), files);
}

TEST_F(Loading, LoadIntoALSound)
{
    for (int i = 0; i < kNumALSources; i++)
        InitALSource();
    std::string path = WriteOgg("effect.ogg", {2, 96000, 9600});
    ALSound sound;
    ASSERT_EQ(LoadSoundFile(&sound, path.c_str()), 0);
    ASSERT_NE(sound.Buffer(0), 0u);
    ALint frequency = 0, channels = 0, bits = 0, size = 0;
    alGetBufferi(sound.Buffer(0), AL_FREQUENCY, &frequency);
    alGetBufferi(sound.Buffer(0), AL_CHANNELS, &channels);
    alGetBufferi(sound.Buffer(0), AL_BITS, &bits);
    alGetBufferi(sound.Buffer(0), AL_SIZE, &size);
    EXPECT_EQ(frequency, 44100);
    // The stereo file becomes one channel in the AL buffer, whereas the sound header of a command
    // keeps both channels.
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
    // 9600 frames at 96,000 Hz last a tenth of a second, which is 4410 frames at 44,100 Hz, with 2
    // bytes for each mono sample.
    EXPECT_EQ(size, 4410 * 2);

    ALSound missing;
    EXPECT_EQ(LoadSoundFile(&missing, "/nonexistent/x.ogg"), -1);
    EXPECT_EQ(missing.Buffer(0), 0u);
}
