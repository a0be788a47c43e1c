// Converting sound headers to the limits of the audio preferences.
#include "NQ_Audio.h"
#include "NQ_AudioPreferences.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {
// An input block with an extended header and 16-bit samples.
struct Input
{
    NQSndListResource* block = nullptr;
    Input(SInt16 channels, UInt32 rate, const std::vector<SInt16>& samples, SInt16 size = 16)
    {
        // The block takes its length in bytes, not samples, hence the doubling.
        BuildSoundHandle(&block, channels, rate, size, 60, samples.data(), UInt32(samples.size() * 2));
    }
    // The element type of the vector picks between the constructors, so an empty input has to name
    // its type.
    Input(SInt16 channels, UInt32 rate, const std::vector<UInt8>& samples)
    {
        BuildSoundHandle(&block, channels, rate, 8, 60, samples.data(), UInt32(samples.size()));
    }
    // The block belongs to this object, and header() points into it, so a header is valid only
    // while its Input lives. A copied Input would dispose of the same block twice.
    ~Input() { DisposeSoundHandle(block); }
    NQSoundHeader* header() { return GetSoundHeader(block); }
};

// A standard header: 8-bit mono, unsigned samples.
std::vector<UInt8> StandardHeader(UInt32 rate, const std::vector<UInt8>& samples)
{
    // The encode byte stays zero, which the converters take as a standard header.
    std::vector<UInt8> h(kStdSoundHeaderLength, 0);
    SetSoundField<UInt32>(h.data(), kSndHdrLength, UInt32(samples.size()));
    SetSoundField<UInt32>(h.data(), kSndHdrSampleRate, rate);
    // Inserting can move the buffer, so a header pointer may be taken only from the finished
    // vector.
    h.insert(h.end(), samples.begin(), samples.end());
    return h;
}

// Converters hand their result to the caller as malloc memory, so it has to go back through free
// and not delete.
struct Freer
{
    void operator()(NQSoundHeader* h) const { std::free(h); }
};
using Output = std::unique_ptr<NQSoundHeader, Freer>;

std::vector<SInt16> Samples16(NQSoundHeader* h)
{
    // The length is in bytes, two for each sample. Copying them out avoids reading SInt16 values
    // in place at whatever alignment the header leaves.
    std::vector<SInt16> s(GetSoundHeaderSampleLengthInBytes(h) / 2);
    std::memcpy(s.data(), GetSoundHeaderSamples(h), s.size() * 2);
    return s;
}

// Converted 8-bit samples are signed, although 8-bit input is unsigned with silence at 128.
std::vector<SInt8> Samples8(NQSoundHeader* h)
{
    const SInt8* p = static_cast<const SInt8*>(GetSoundHeaderSamples(h));
    return std::vector<SInt8>(p, p + GetSoundHeaderSampleLengthInBytes(h));
}

// Values climb by step and start again after 1,000 entries. The step may be at most 48: 999 * 48 -
// 16000 = 31952 still fits in 16 bits, while 49 would wrap.
std::vector<SInt16> Ramp(size_t n, int step)
{
    std::vector<SInt16> s(n);
    for (size_t i = 0; i < n; i++)
        s[i] = SInt16(int(i % 1000) * step - 16000);
    return s;
}
} // namespace

// Brings the global audioPREFS to a known state before each test. The tests count on the limits
// this gives: 44,100 Hz, 16 bits and stereo.
class Conversion : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        audioPREFS.Defaults();
        audioPREFS.Init();
    }
    // The preferences outlive the test, so the same reset runs again to keep changed limits from
    // reaching later tests.
    void TearDown() override { SetUp(); }
};

TEST_F(Conversion, SameRateIsAnExactCopy)
{
    std::vector<SInt16> samples = Ramp(2 * 4410, 31);
    Input in(2, 44100, samples);
    NQSndCommand command;
    EXPECT_EQ(LoadSoundFromSoundHeader(&command, in.header(), 0), 1);
    NQSoundHeader* out = command.command.param2;
    EXPECT_EQ(GetSoundHeaderSampleRate(out), 44100u);
    EXPECT_EQ(GetSoundHeaderNumFrames(out), 4410u);
    EXPECT_EQ(GetSoundHeaderNumChannels(out), 2u);
    EXPECT_EQ(Samples16(out), samples);
    EXPECT_EQ(command.command.cmd, bufferCmd);
    // The last argument chooses the command, 0 for bufferCmd and 1 for soundCmd. This loads a new
    // sound into the same command, so the pointer taken above is not used from here on.
    EXPECT_EQ(LoadSoundFromSoundHeader(&command, in.header(), 1), 1);
    EXPECT_EQ(command.command.cmd, soundCmd);
}

TEST_F(Conversion, HigherRateIsLimited)
{
    Input in(2, 48000, Ramp(2 * 48000, 7));
    Output out(ConvertSound_16s_16s(in.header()));
    EXPECT_EQ(GetSoundHeaderSampleRate(out.get()), 44100u);
    // One second at the limit: 44,100 frames of 4 bytes.
    EXPECT_EQ(GetSoundHeaderSampleLengthInBytes(out.get()), 176400u);
    EXPECT_EQ(GetSoundHeaderNumFrames(out.get()), 44100u);
}

TEST_F(Conversion, HalfRateAveragesFramePairs)
{
    // The preference holds its rate as 16.16 fixed point, whole Hz in the upper half, whereas
    // sound headers store plain Hz.
    audioPREFS.sampRate = 22050u << 16;
    std::vector<SInt16> samples = Ramp(2 * 1000, 29);
    // (3 + 4) / 2 gives 3 and (-3 - 4) / 2 gives -3: averaging over time rounds towards zero.
    // Rounding down would give -4.
    samples[0] = 3, samples[2] = 4; // a pair whose mean truncates
    samples[1] = -3, samples[3] = -4;
    Input in(2, 44100, samples);
    Output out(ConvertSound_16s_16s(in.header()));
    std::vector<SInt16> got = Samples16(out.get());
    ASSERT_EQ(got.size(), 1000u);
    // Output frame k comes from input frames 2k and 2k + 1. With two interleaved channels these
    // start at 4k and 4k + 2, so left and right are averaged apart.
    for (size_t k = 0; k < 500; k++)
        for (int c = 0; c < 2; c++)
            ASSERT_EQ(got[2 * k + c], SInt16((samples[4 * k + c] + samples[4 * k + 2 + c]) / 2)) << k;
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], -3);
}

TEST_F(Conversion, StereoOffMixesToMono)
{
    audioPREFS.stereo = 0;
    std::vector<SInt16> samples = {100, 301, -7, 0, 32767, 32767, -32768, -32767};
    Input in(2, 22050, samples);
    NQSndCommand command;
    EXPECT_EQ(LoadSoundFromSoundHeader(&command, in.header(), 0), 1);
    EXPECT_EQ(GetSoundHeaderNumChannels(command.command.param2), 1u);
    // Mixing channels rounds down, unlike averaging over time: (-7 + 0) / 2 becomes -4, not -3.
    // The full-scale pairs show that the sum needs more than 16 bits, and that halving each side
    // first would lose one, giving 32766. The rate of 22,050 is under the limit and is not raised,
    // so four frames stay four.
    EXPECT_EQ(Samples16(command.command.param2), (std::vector<SInt16>{200, -4, 32767, -32768}));
}

TEST_F(Conversion, EmptyInputGivesEmptyOutput)
{
    Input in(2, 44100, std::vector<SInt16>{});
    Output out(ConvertSound_16s_16s(in.header()));
    // No frames still gives a valid header to free; only a null header gives null.
    ASSERT_TRUE(out);
    EXPECT_EQ(GetSoundHeaderNumFrames(out.get()), 0u);
    EXPECT_EQ(ConvertSound_16s_16s(nullptr), nullptr);
}

TEST_F(Conversion, LoopPointsFollowTheRate)
{
    Input in(2, 48000, Ramp(2 * 48000, 3));
    SetSoundField<UInt32>(in.header(), kSndHdrLoopStart, 1000);
    SetSoundField<UInt32>(in.header(), kSndHdrLoopEnd, 2000);
    Output out(ConvertSound_16s_16s(in.header()));
    // Scaled by 44100 / 48000 and cut to whole frames: 1000 becomes 918.75, then 918, and 2000
    // becomes 1837.5, then 1837.
    EXPECT_EQ(GetSoundField<UInt32>(out.get(), kSndHdrLoopStart), 918u);
    EXPECT_EQ(GetSoundField<UInt32>(out.get(), kSndHdrLoopEnd), 1837u);

    // Loop points beyond the end are held to the frame count.
    SetSoundField<UInt32>(in.header(), kSndHdrLoopStart, 90000);
    // Scaling alone would give 82,687 and 55,125, both past the 44,100 output frames. Each point
    // is held on its own, so a start behind its end is no special case.
    SetSoundField<UInt32>(in.header(), kSndHdrLoopEnd, 60000);
    out.reset(ConvertSound_16s_16s(in.header()));
    EXPECT_EQ(GetSoundField<UInt32>(out.get(), kSndHdrLoopStart), 44100u);
    EXPECT_EQ(GetSoundField<UInt32>(out.get(), kSndHdrLoopEnd), 44100u);
}

TEST_F(Conversion, VeryLowRatesNeverDivideByZero)
{
    std::vector<SInt16> samples(4000, 32767);
    Input in(1, 384000, samples);

    // 1 Hz out of 384,000: each output frame takes 384,000 reads.
    audioPREFS.sampRate = 1u << 16;
    NQSndCommand command;
    LoadSoundFromSoundHeader(&command, in.header(), 0);
    ASSERT_NE(command.command.param2, nullptr);
    EXPECT_EQ(GetSoundHeaderSampleRate(command.command.param2), 1u);
    EXPECT_EQ(GetSoundHeaderNumFrames(command.command.param2), 0u); // 4,000 frames are under a second

    // 400,000 frames are just over a second, so one output frame results. Its 384,000 reads of
    // 32767 add up to about 12.6 billion, which would overflow a 32-bit sum; the exact 32767 shows
    // that it does not.
    Input second(1, 384000, std::vector<SInt16>(400000, 32767));
    LoadSoundFromSoundHeader(&command, second.header(), 0);
    EXPECT_EQ(Samples16(command.command.param2), (std::vector<SInt16>{32767}));

    // Below 1 Hz: an empty sound.
    audioPREFS.sampRate = 0x8000;
    // 0x8000 is half a hertz in 16.16, and its whole part, which goes into the header, is 0.
    LoadSoundFromSoundHeader(&command, in.header(), 0);
    ASSERT_NE(command.command.param2, nullptr);
    EXPECT_EQ(GetSoundHeaderNumFrames(command.command.param2), 0u);
    EXPECT_EQ(GetSoundHeaderSampleRate(command.command.param2), 0u);

    // An input of rate 0 likewise.
    Input zero(1, 0, samples);
    // Back to a normal limit, so that the zero rate of the input is the only cause of the empty
    // result.
    audioPREFS.sampRate = kRate44100;
    Output out(ConvertSound_16m_16m(zero.header()));
    EXPECT_EQ(GetSoundHeaderNumFrames(out.get()), 0u);
}

// Three rules produce the table. The output size is the smaller of the input size and sampSize, so
// 8-bit input is never widened. Two channels survive only when the input has two and stereo is on.
// The header is the short one of 22 bytes for 8-bit mono and the extended one of 68 otherwise.
TEST_F(Conversion, ConverterChoiceFollowsThePreferences)
{
    struct Case
    {
        SInt16 inSize, inChannels;
        UInt8 stereo;
        SInt8 sampSize;
        UInt32 outSize, outChannels, headerLength;
    } cases[] = {
        {16, 2, 1, 16, 16, 2, 68}, {16, 1, 1, 16, 16, 1, 68}, {16, 2, 0, 16, 16, 1, 68},
        {16, 1, 0, 16, 16, 1, 68}, {16, 2, 1, 8, 8, 2, 68},   {16, 1, 1, 8, 8, 1, 22},
        {16, 2, 0, 8, 8, 1, 22},   {16, 1, 0, 8, 8, 1, 22},   {8, 2, 1, 16, 8, 2, 68},
        {8, 1, 1, 16, 8, 1, 22},   {8, 2, 0, 16, 8, 1, 22},   {8, 1, 0, 8, 8, 1, 22},
        {16, 3, 1, 16, 16, 1, 68}, // other channel counts become one mono stream
    };
    for (auto& c : cases) {
        audioPREFS.stereo = c.stereo;
        audioPREFS.sampSize = c.sampSize;
        NQSndListResource* block = nullptr;
        // Only sizes matter here, so no samples are passed. 120 bytes divide evenly into frames
        // for each row, and 22,050 Hz stays under the limit, so the rate changes no length.
        ASSERT_EQ(BuildSoundHandle(&block, c.inChannels, 22050, c.inSize, 60, nullptr, 120), 0);
        NQSndCommand command;
        LoadSoundFromSoundHeader(&command, GetSoundHeader(block), 0);
        NQSoundHeader* h = command.command.param2;
        ASSERT_NE(h, nullptr);
        SCOPED_TRACE(testing::Message() << c.inSize << "-bit " << c.inChannels << " ch, stereo "
                                        << int(c.stereo) << ", size " << int(c.sampSize));
        EXPECT_EQ(GetSoundHeaderSampleSize(h), c.outSize);
        EXPECT_EQ(GetSoundHeaderNumChannels(h), c.outChannels);
        EXPECT_EQ(GetSoundHeaderLength(h), c.headerLength);
        // 16-bit stereo to 8-bit mono gives 120 * 8 / 16 * 1 / 2 = 30 bytes. Three channels are
        // not mixed: all their samples pass through as one stream, so the divisor is 1 and the
        // length stays 120.
        EXPECT_EQ(GetSoundHeaderSampleLengthInBytes(h),
                  120u * c.outSize / c.inSize * c.outChannels / UInt32(c.inChannels == 3 ? 1 : c.inChannels));
        // Whatever was loaded under the current limits has to pass the check against them.
        EXPECT_EQ(CheckSound(&command), 1);
        DisposeSoundHandle(block);
    }
}

TEST_F(Conversion, EightBitValues)
{
    struct Case
    {
        NQSoundHeader* (*convert)(NQSoundHeader*);
        SInt16 inChannels, inSize;
        std::vector<SInt16> in16;
        std::vector<UInt8> in8;
        // Going to 8 bits keeps the upper byte and so rounds down: 255 gives 0, but -1 gives -1.
        // Unsigned input has 128 taken off, so 129 becomes 1. Mixing rounds down too: 0 and 1 are
        // -128 and -127 when signed, and their mean of -127.5 becomes -128.
        std::vector<SInt8> expected;
    } cases[] = {
        {ConvertSound_16s_8s, 2, 16, {256, -256, 32767, -32768}, {}, {1, -1, 127, -128}},
        {ConvertSound_16s_8m, 2, 16, {256, 512, -32768, -32768}, {}, {1, -128}},
        {ConvertSound_16m_8m, 1, 16, {-1, 255, 256, 32767}, {}, {-1, 0, 1, 127}},
        {ConvertSound_8s_8s, 2, 8, {}, {128, 0, 255, 129}, {0, -128, 127, 1}},
        {ConvertSound_8s_8m, 2, 8, {}, {128, 130, 0, 1}, {1, -128}},
    };
    for (auto& c : cases) {
        NQSndListResource* block = nullptr;
        if (c.inSize == 16)
            BuildSoundHandle(&block, c.inChannels, 8000, 16, 60, c.in16.data(), UInt32(c.in16.size() * 2));
        else
            BuildSoundHandle(&block, c.inChannels, 8000, 8, 60, c.in8.data(), UInt32(c.in8.size()));
        // The converter is called directly, so the channel and size preferences have no part in
        // the choice.
        Output out(c.convert(GetSoundHeader(block)));
        EXPECT_EQ(Samples8(out.get()), c.expected);
        DisposeSoundHandle(block);
    }

    std::vector<UInt8> standard = StandardHeader(11025, {128, 0, 255, 200});
    auto* h = reinterpret_cast<NQSoundHeader*>(standard.data());
    Output out(ConvertSound_8m_8m(h));
    EXPECT_EQ(Samples8(out.get()), (std::vector<SInt8>{0, -128, 127, 72}));
    EXPECT_EQ(GetSoundHeaderLength(out.get()), 22u);
    EXPECT_EQ(GetSoundHeaderSampleRate(out.get()), 11025u);

    // A standard 8-bit input is always converted, never widened.
    NQSndCommand command;
    EXPECT_EQ(LoadSoundFromSoundHeader(&command, h, 0), 1);
    EXPECT_EQ(GetSoundHeaderSampleSize(command.command.param2), 8u);
}

// One sound is held against changing limits: the preferences move while the sound stays as loaded.
// Each limit is put back before the next is lowered, so each failure has a single cause.
TEST_F(Conversion, CheckSoundAgainstTheLimits)
{
    NQSndCommand command;
    EXPECT_EQ(CheckSound(nullptr), 0);
    EXPECT_EQ(CheckSound(&command), 0);
    Input in(2, 44100, Ramp(200, 1));
    LoadSoundFromSoundHeader(&command, in.header(), 0);
    EXPECT_EQ(CheckSound(&command), 1);
    audioPREFS.stereo = 0;
    EXPECT_EQ(CheckSound(&command), 0);
    audioPREFS.stereo = 1;
    audioPREFS.sampSize = 8;
    EXPECT_EQ(CheckSound(&command), 0);
    audioPREFS.sampSize = 16;
    audioPREFS.sampRate = 22050u << 16;
    EXPECT_EQ(CheckSound(&command), 0);
    reinterpret_cast<UInt8*>(command.command.param2)[kSndHdrEncode] = 0xFE;
    EXPECT_EQ(CheckSound(&command), 0);
}
