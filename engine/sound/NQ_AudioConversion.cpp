// Converting loaded sounds to the limits of the audio preferences: rate,
// sample size and channel count, with a box filter over the input frames.
#include "NQ_Audio.h"
#include "NQ_AudioPreferences.h"

#include <cstdlib>

// The preference's 16.16 rate as whole hertz, as sound headers hold rates.
static UInt32 PrefRate()
{
    // Drops the 16 fraction bits: 0xAC440000 becomes 0xAC44, which is 44100.
    return audioPREFS.sampRate >> 16;
}

// One converter for every pair of input and output formats. Input 8-bit
// samples are unsigned around 128, output 8-bit samples signed around 0;
// narrowing from 16 to 8 bits keeps the high byte.
template <int InBits, bool InStereo, int OutBits, bool OutStereo>
static NQSoundHeader* ConvertSound(NQSoundHeader* in)
{
    // Only narrowing and mixing down are built. The shifts below rely on this, since none of them
    // may be negative.
    static_assert(InBits >= OutBits && (InStereo || !OutStereo));
    constexpr UInt32 kFin = (InBits / 8) * (InStereo ? 2 : 1);
    constexpr UInt32 kFout = (OutBits / 8) * (OutStereo ? 2 : 1);
    // Turns input bytes into output bytes at an unchanged rate: 16-bit stereo to 8-bit mono goes
    // from 4 bytes a frame to 1, so the shift is 2.
    constexpr int kFrameShift = kFin / kFout == 4 ? 2 : (kFin / kFout == 2 ? 1 : 0);
    constexpr int kNarrow = InBits - OutBits; // 0 or 8
    constexpr bool kStandard = OutBits == 8 && !OutStereo;
    constexpr UInt32 kHeaderLength = kStandard ? kStdSoundHeaderLength : kExtSoundHeaderLength;
    constexpr int kOutChannels = OutStereo ? 2 : 1;

    if (!in) return nil;
    UInt32 inRate = GetSoundHeaderSampleRate(in);
    // The rate is kept or lowered, never raised, so the ratio taken below is at least 1.
    UInt32 outRate = inRate < PrefRate() ? inRate : PrefRate();
    const UInt8* samples = static_cast<const UInt8*>(GetSoundHeaderSamples(in));
    UInt64 inBytes = UInt64(GetSoundHeaderNumFrames(in)) * GetSoundHeaderNumChannels(in) *
                     (GetSoundHeaderSampleSize(in) / 8);
    // A header without samples still gives a header for an empty sound, not nil.
    if (!samples) inBytes = 0;

    // An output rate below 1 Hz makes an empty sound; rates are never divided by 0.
    UInt64 outBytes = 0;
    // Scales the length by the two rates and cuts it to whole output frames. For 1000 frames of
    // 16-bit stereo at 44100 Hz going to 8-bit mono at 22050 Hz, 4000 bytes shift to 1000 and
    // scale to 500.
    if (outRate && inRate) outBytes = ((inBytes >> kFrameShift) * outRate / inRate) / kFout * kFout;

    // Header and samples share one allocation, the samples right behind the header. The input is
    // left untouched and the caller takes over the new block.
    UInt8* block = static_cast<UInt8*>(std::malloc(kHeaderLength + outBytes));
    if (!block) return nil;
    UInt8* out = block + kHeaderLength;

    if (outBytes) {
        const UInt8* s = samples;
        const UInt8* end = samples + (InBits == 16 ? inBytes & ~UInt64(1) : inBytes);
        UInt32 ratio = inRate / outRate;
        // An input frame is read as d equal slices, so that an output frame can cover part of one.
        // From 44100 to 30000 Hz, d is 4: the first output frame averages five slices, four of
        // frame 0 and one of frame 1.
        UInt32 d = ratio == 1 ? 4 : (ratio == 2 ? 2 : 1);
        UInt64 acc = 0;
        UInt32 sub = 0;
        auto read = [](const UInt8* p) -> SInt32 {
            if constexpr (InBits == 16)
                return GetSoundField<SInt16>(p, 0);
            else
                return SInt32(*p) - 128;
        };
        for (UInt64 o = 0; o < outBytes; o += kFout) {
            UInt32 count = 0;
            SInt64 sums[2] = {0, 0};
            // A slice costs outRate, and what is left over carries into the next output frame, so
            // the position does not drift. From 44100 to 30000 Hz, 176400 is added, five slices
            // take 150000 and 26400 remains.
            acc += UInt64(d) * inRate;
            while (acc >= outRate) {
                acc -= outRate;
                // Keeps reads inside the input. A slice beyond the end adds nothing but is still
                // counted, which pulls the average towards silence.
                if (s + kFin <= end) {
                    SInt32 a = read(s);
                    SInt32 b = InStereo ? read(s + InBits / 8) : 0;
                    if constexpr (OutStereo) {
                        sums[0] += a >> kNarrow;
                        sums[1] += b >> kNarrow;
                    } else if constexpr (InStereo) {
                        // One shift both halves the sum and narrows it: 1000 and 3000 going to 8
                        // bits give 4000 >> 9, which is 7.
                        sums[0] += (a + b) >> (1 + kNarrow);
                    } else {
                        sums[0] += a >> kNarrow;
                    }
                }
                count++;
                if (++sub >= d) {
                    sub -= d;
                    s += kFin;
                }
            }
            for (int c = 0; c < kOutChannels; c++) {
                // A frame without reads is silence.
                SInt64 v = count ? sums[c] / SInt64(count) : 0;
                if constexpr (OutBits == 16)
                    SetSoundField<SInt16>(out, o + c * 2, SInt16(v));
                else
                    out[o + c] = UInt8(v);
            }
        }
    }

    UInt32 frames = UInt32(outBytes / kFout);
    SInt64 loopStart = 0, loopEnd = 0;
    if (inRate) {
        // Loop points are frame numbers, so they scale with the rate. The product needs 64 bits:
        // 200000 * 22050 already exceeds 32.
        loopStart = SInt64(GetSoundField<UInt32>(in, kSndHdrLoopStart)) * outRate / inRate;
        loopEnd = SInt64(GetSoundField<UInt32>(in, kSndHdrLoopEnd)) * outRate / inRate;
    }
    if (loopStart > frames) loopStart = frames;
    if (loopEnd > frames) loopEnd = frames;
    // Comes after both cuts to the frame count, so that start <= end <= frames holds in the new
    // header.
    if (loopStart > loopEnd) loopStart = loopEnd;

    std::memset(block, 0, kHeaderLength);
    SetSoundField<UInt32>(block, kSndHdrSampleRate, outRate);
    SetSoundField<UInt32>(block, kSndHdrLoopStart, UInt32(loopStart));
    SetSoundField<UInt32>(block, kSndHdrLoopEnd, UInt32(loopEnd));
    // The standard form stores no sample size or channel count; CheckSound takes it as 8-bit mono.
    // Other outputs need the extended form to state theirs.
    if constexpr (kStandard) {
        block[kSndHdrEncode] = kStdSoundEncode;
        SetSoundField<UInt32>(block, kSndHdrLength, UInt32(outBytes));
    } else {
        block[kSndHdrEncode] = kExtSoundEncode;
        SetSoundField<SInt32>(block, kSndHdrNumChannels, kOutChannels);
        SetSoundField<UInt32>(block, kSndHdrNumFrames, frames);
        SetSoundField<UInt16>(block, kSndHdrSampleSize, UInt16(OutBits));
    }
    return reinterpret_cast<NQSoundHeader*>(block);
}

// The named forms give LoadSoundFromSoundHeader plain function pointers to choose from. Names give
// input, then output, with s for stereo and m for mono; the input half must match the header
// passed in.
NQSoundHeader* ConvertSound_16s_16s(NQSoundHeader* in)
{
    return ConvertSound<16, true, 16, true>(in);
}
NQSoundHeader* ConvertSound_16s_16m(NQSoundHeader* in)
{
    return ConvertSound<16, true, 16, false>(in);
}
NQSoundHeader* ConvertSound_16m_16m(NQSoundHeader* in)
{
    return ConvertSound<16, false, 16, false>(in);
}
NQSoundHeader* ConvertSound_16s_8s(NQSoundHeader* in)
{
    return ConvertSound<16, true, 8, true>(in);
}
NQSoundHeader* ConvertSound_8s_8s(NQSoundHeader* in)
{
    return ConvertSound<8, true, 8, true>(in);
}
NQSoundHeader* ConvertSound_16s_8m(NQSoundHeader* in)
{
    return ConvertSound<16, true, 8, false>(in);
}
NQSoundHeader* ConvertSound_16m_8m(NQSoundHeader* in)
{
    return ConvertSound<16, false, 8, false>(in);
}
NQSoundHeader* ConvertSound_8s_8m(NQSoundHeader* in)
{
    return ConvertSound<8, true, 8, false>(in);
}
NQSoundHeader* ConvertSound_8m_8m(NQSoundHeader* in)
{
    return ConvertSound<8, false, 8, false>(in);
}

// Converts the header to fit the preferences, stores the result in the command and returns
// CheckSound's verdict on it. The preferences are read at the time of the call, so a later change
// does not affect a sound already loaded.
UInt8 LoadSoundFromSoundHeader(NQSndCommand* command, NQSoundHeader* header, UInt8 asSoundCommand)
{
    if (!command) return 0;
    UInt32 rate = GetSoundHeaderSampleRate(header);
    UInt32 size = GetSoundHeaderSampleSize(header);
    UInt32 channels = GetSoundHeaderNumChannels(header);
    bool stereoOK = audioPREFS.stereo != 0;
    // 8-bit sounds are due even when they fit, because their samples must change from unsigned to
    // signed. With stereo off the channel test is channels > 0, so mono counts as due too and
    // simply gets a mono converter.
    bool due = rate > PrefRate() || SInt32(size) > audioPREFS.sampSize || channels > 2u * audioPREFS.stereo ||
               size == 8;

    NQSoundHeader* (*convert)(NQSoundHeader*) = nil;
    // A sound that already fits goes through a same-format converter, which gives the command a
    // block of its own.
    if (!due) {
        convert = channels == 2 ? ConvertSound_16s_16s : ConvertSound_16m_16m;
    } else if (size == 16) {
        bool to16 = audioPREFS.sampSize == 16;
        if (stereoOK)
            convert = channels == 2 ? (to16 ? ConvertSound_16s_16s : ConvertSound_16s_8s)
                                    : (to16 ? ConvertSound_16m_16m : ConvertSound_16m_8m);
        else
            convert = channels == 2 ? (to16 ? ConvertSound_16s_16m : ConvertSound_16s_8m)
                                    : (to16 ? ConvertSound_16m_16m : ConvertSound_16m_8m);
    } else if (size == 8) {
        // 8-bit input stays 8-bit whatever the preferred size; only the channel count can change.
        if (stereoOK)
            convert = channels == 2 ? ConvertSound_8s_8s : ConvertSound_8m_8m;
        else
            convert = channels == 2 ? ConvertSound_8s_8m : ConvertSound_8m_8m;
    }

    if (convert) {
        // Must run before the disposal, as header may be the one the command already holds. A nil
        // result is stored as well, and CheckSound then returns 0.
        NQSoundHeader* result = convert(header);
        // The command owns its header: a replaced one is freed.
        if (command->command.param2 != result) DisposeSound(command);
        command->command.param2 = result;
    }
    command->command.cmd = asSoundCommand ? soundCmd : bufferCmd;
    command->command.param1 = 0;
    return CheckSound(command);
}

// Tells whether the command's sound lies within the preferred rate, sample size and channel count.
// It changes nothing; a missing sound or an unknown encoding gives 0.
UInt8 CheckSound(NQSndCommand* command)
{
    if (!command || !command->command.param2) return 0;
    const UInt8* h = reinterpret_cast<const UInt8*>(command->command.param2);
    SInt8 size;
    UInt8 extra;
    if (h[kSndHdrEncode] == kExtSoundEncode) {
        size = SInt8(GetSoundField<UInt16>(h, kSndHdrSampleSize) & 0xFF);
        // Channels beyond the first, to compare with the stereo flag: mono gives 0 and always
        // passes, stereo gives 1 and needs the flag set.
        extra = UInt8(GetSoundField<SInt32>(h, kSndHdrNumChannels) - 1);
    } else if (h[kSndHdrEncode] == kStdSoundEncode) {
        size = 8;
        extra = 0;
    } else {
        return 0;
    }
    UInt32 rate = GetSoundField<UInt32>(h, kSndHdrSampleRate);
    return PrefRate() >= rate && audioPREFS.sampSize >= size && audioPREFS.stereo >= extra;
}
