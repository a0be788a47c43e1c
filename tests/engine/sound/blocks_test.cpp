// In-memory sound blocks and their headers.
#include "NQ_Audio.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// The command count sits right behind the modifiers, so its place moves with their number: 4 + 1 *
// 6 = 10. The header then starts past the two commands, at 12 + 2 * 8 = 28.
TEST(SoundBlock, HeaderOffsetSkipsModifiersAndCommands)
{
    std::vector<UInt8> head(64, 0);
    SetSoundField<SInt16>(head.data(), 2, 1);  // one modifier of 6 bytes
    SetSoundField<SInt16>(head.data(), 10, 2); // two commands of 8 bytes
    // Starts at a value no header can have, so a call that leaves it unwritten fails the check.
    long offset = -1;
    EXPECT_EQ(NQGetSoundHeaderOffset(reinterpret_cast<NQSndListResource*>(head.data()), &offset), 0);
    EXPECT_EQ(offset, 28);
}

TEST(SoundBlock, BuildSoundHandleLaysOutHeaderAndSamples)
{
    std::vector<UInt8> data(400000);
    // 7 is odd, so the bytes run through all 256 values before repeating, and a copy shifted by a
    // few bytes would not match.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = UInt8(i * 7);
    NQSndListResource* block = nullptr;
    ASSERT_EQ(BuildSoundHandle(&block, 2, 44100, 16, 60, data.data(), UInt32(data.size())), 0);
    ASSERT_NE(block, nullptr);
    const UInt8* bytes = reinterpret_cast<const UInt8*>(block);
    NQSoundHeader* h = GetSoundHeader(block);
    EXPECT_EQ(reinterpret_cast<const UInt8*>(h), bytes + 6);
    EXPECT_EQ(GetSoundSamples(block), bytes + 74);
    // 400,000 bytes at 2 channels of 2 bytes make 4 bytes a frame, hence 100,000 frames.
    EXPECT_EQ(GetSoundHeaderNumFrames(h), 100000u);
    EXPECT_EQ(GetSoundHeaderNumChannels(h), 2u);
    EXPECT_EQ(GetSoundHeaderSampleRate(h), 44100u);
    EXPECT_EQ(GetSoundHeaderSampleSize(h), 16u);
    EXPECT_EQ(GetSoundHeaderLength(h), 68u);
    EXPECT_EQ(GetSoundHeaderSampleLengthInBytes(h), 400000u);
    EXPECT_EQ(bytes[6 + kSndHdrEncode], 0xFF);
    EXPECT_EQ(bytes[6 + kSndHdrBaseFrequency], 60);
    EXPECT_EQ(std::memcmp(bytes + 74, data.data(), data.size()), 0);
    DisposeSoundHandle(block);
}

// A frame's size in bytes is the divisor of the frame count. No channels, or samples of 4 bits,
// less than one whole byte, leave nothing to divide by, and the count must then be 0. The build
// itself still succeeds, even with null data.
TEST(SoundBlock, ZeroSampleSizeOrChannelsGiveNoFrames)
{
    NQSndListResource* block = nullptr;
    ASSERT_EQ(BuildSoundHandle(&block, 0, 22050, 16, 60, nullptr, 100), 0);
    EXPECT_EQ(GetSoundHeaderNumFrames(GetSoundHeader(block)), 0u);
    DisposeSoundHandle(block);
    ASSERT_EQ(BuildSoundHandle(&block, 1, 22050, 4, 60, nullptr, 100), 0);
    EXPECT_EQ(GetSoundHeaderNumFrames(GetSoundHeader(block)), 0u);
    DisposeSoundHandle(block);
}

TEST(SoundBlock, AccessorsSelectByEncode)
{
    std::vector<UInt8> h(kExtSoundHeaderLength + 8, 0);
    auto* header = reinterpret_cast<NQSoundHeader*>(h.data());
    SetSoundField<UInt32>(h.data(), kSndHdrLength, 8);
    SetSoundField<UInt32>(h.data(), kSndHdrSampleRate, 11025);
    h[kSndHdrEncode] = kStdSoundEncode;
    EXPECT_EQ(GetSoundHeaderSampleRate(header), 11025u);
    // Sample size and channel count are not stored here: the standard encode alone implies 8 bits
    // and mono, so the length of 8 counts bytes and frames alike.
    EXPECT_EQ(GetSoundHeaderSampleSize(header), 8u);
    EXPECT_EQ(GetSoundHeaderNumChannels(header), 1u);
    EXPECT_EQ(GetSoundHeaderNumFrames(header), 8u);
    EXPECT_EQ(GetSoundHeaderSamples(header), h.data() + 22);
    EXPECT_EQ(GetSoundHeaderLength(header), 22u);
    EXPECT_EQ(GetSoundHeaderSampleLengthInBytes(header), 8u);

    h[kSndHdrEncode] = 0xFE; // the compressed header is not understood
    EXPECT_EQ(GetSoundHeaderSampleRate(header), 0u);
    EXPECT_EQ(GetSoundHeaderSampleSize(header), 0u);
    EXPECT_EQ(GetSoundHeaderNumChannels(header), 0u);
    EXPECT_EQ(GetSoundHeaderNumFrames(header), 0u);
    EXPECT_EQ(GetSoundHeaderSamples(header), nullptr);
    EXPECT_EQ(GetSoundHeaderLength(header), 0u);
    EXPECT_EQ(GetSoundHeaderSampleRate(nullptr), 0u);
}

TEST(SoundBlock, DisposeSoundFreesOnce)
{
    NQSndCommand command;
    EXPECT_EQ(command.command.param2, nullptr);
    EXPECT_TRUE(command.path.empty());
    command.command.param2 = static_cast<NQSoundHeader*>(std::malloc(kExtSoundHeaderLength));
    DisposeSound(&command);
    EXPECT_EQ(command.command.param2, nullptr);
    // The first call cleared param2, so a second finds nothing to free.
    DisposeSound(&command);
    DisposeSound(nullptr);
}

TEST(SoundBlock, NotePitch)
{
    struct Case
    {
        UInt8 note;
        float pitch;
    } cases[] = {{60, 1.0f},     {69, 1.68179f}, {48, 0.5f}, {84, 4.0f},
                 {0, 1.0f / 32}, {71, 1.88775f}, {72, 2.0f}};
    // An octave doubles the pitch around note 60, so 69 gives 2^(9/12). EXPECT_FLOAT_EQ allows
    // only four float steps, about 5e-7 here, while the exact 1.6817928 is some 3e-6 from the
    // 1.68179 expected. The function has to return the five-decimal values; a plain power of two
    // would fail.
    for (auto& c : cases)
        EXPECT_FLOAT_EQ(GetNotePitch(c.note), c.pitch) << int(c.note);
}
