// Sound output on OpenAL: the device, the source pool, sound effects and
// their positional playback, sound blocks, the Ogg Vorbis reader and loader,
// and the streaming music channel.
#include "NQ_Audio.h"

#include "NQ_ArrayClass.h"
#include "NQ_AudioPreferences.h"
#include "NQ_BasicUtils.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"
#include "NQ_Speech.h"
#include "NQ_StringUtils.h"

#include <AL/alext.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <vector>

// Sixtieths of a second on the monotonic clock.
static UInt32 TickNow()
{
    // Multiplying before dividing keeps the fraction of a second: 500,000,000 nanoseconds give 30
    // ticks. The result wraps as a UInt32, so compare ticks by unsigned subtraction.
    return UInt32(UpTime() * 60 / 1000000000u);
}

// ---------------------------------------------------------------------------
// Device and source pool

UInt8 soundInited;
ALCdevice* myALDevice;
ALCcontext* myALContext;
// The listener sits at z = 1 and looks along -z with +y up. PlaySound2D places its sounds at z =
// 0, so a centred one is one unit straight ahead.
float listenerPos[3] = {0.0f, 0.0f, 1.0f};
float listenerVel[3] = {0.0f, 0.0f, 0.0f};
float listenerOri[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
// OpenAL source names by slot; 0 marks an empty slot that InitALSource may fill.
UInt32 mainALSOURCE[kNumALSources];
// Indexed by slot, not by source name. A set flag keeps the slot out of ScanALSources; it does not
// stop a caller who already has the name.
UInt8 alSourceRESERVED[kNumALSources];
// The slot handed out last, from which the next cyclic scan goes on.
SInt32 curALSOURCE;
// The buffer last attached to each slot by StartSource, kept after the sound has ended because a
// stopped source still holds its buffer. FreeALBuffer uses it to find the sources to detach.
UInt32 playedBuffer[kNumALSources];
Rect sound2DRect;

// At the very end of the run the context and the device are closed: the
// speech worker stops first, and sounds that outlive this let their buffers
// go with the device.
static void CloseAudio()
{
    if (!myALDevice) return;
    EndSpeech();
    // The sources must go while the context is still current, since OpenAL calls act on the
    // current context. The context is then released before it is destroyed, and the device is
    // closed last.
    DisposeALSources();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(myALContext);
    // ALSound::Dispose tests this pointer, so sounds destroyed after this point skip
    // alDeleteBuffers.
    myALContext = nil;
    alcCloseDevice(myALDevice);
    myALDevice = nil;
}

void InitAudio()
{
    if (soundInited) return;
    soundInited = 1;

    // Without a device or context nothing is retried later: the pool stays
    // empty at once and the program runs silently.
    myALDevice = alcOpenDevice(nullptr);
    if (!myALDevice) return;
    myALContext = alcCreateContext(myALDevice, nullptr);
    if (!myALContext || !alcMakeContextCurrent(myALContext)) {
        if (myALContext) alcDestroyContext(myALContext);
        myALContext = nil;
        alcCloseDevice(myALDevice);
        myALDevice = nil;
        return;
    }
    alListenerfv(AL_POSITION, listenerPos);
    alListenerfv(AL_VELOCITY, listenerVel);
    alListenerfv(AL_ORIENTATION, listenerOri);
    // Reached only with a working device and context; the failure paths above have already closed
    // what they opened.
    std::atexit(CloseAudio);
}

// ---- resting the device while nothing plays ----------------------------------------------

namespace {

// The state behind pausing the whole device. It moves from playing, to quiet and counting
// (quietSince set), to resting, and PlayALSource brings it back to playing from either. The fields
// are read and changed under the lock.
struct DeviceRest
{
    std::mutex lock; // a source starts and the device rests one at a time
    LPALCDEVICEPAUSESOFT pause = nullptr;
    LPALCDEVICERESUMESOFT resume = nullptr;
    ALCdevice* device = nullptr; // the device the two calls were found for
    bool resting = false;
    UInt32 quietSince = 0;        // tick of the first quiet check in a row, 0 for none
    std::vector<UInt32> channels; // sources outside the pool (streamed music)
};

DeviceRest& Rest()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // constructed.
    static DeviceRest rest;
    return rest;
}

// Finds the extension's calls for the current device; false without them.
bool RestSupported(DeviceRest& r)
{
    if (!myALDevice) return false;
    // The lookup is done once per device, and a missing extension is remembered as two null
    // pointers. A new device also clears resting, because the flag described the old one.
    if (r.device != myALDevice) {
        r.device = myALDevice;
        r.resting = false;
        r.pause = nullptr;
        r.resume = nullptr;
        if (alcIsExtensionPresent(myALDevice, "ALC_SOFT_pause_device")) {
            r.pause =
                reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(myALDevice, "alcDevicePauseSOFT"));
            r.resume =
                reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(myALDevice, "alcDeviceResumeSOFT"));
        }
    }
    // Both calls are required: a device that could be paused but not resumed would stay silent.
    return r.pause && r.resume;
}

bool AnySourcePlaying(const DeviceRest& r)
{
    auto playing = [](UInt32 source) {
        ALint state = 0;
        // An empty slot is not queried; its state stays 0, which is not AL_PLAYING.
        if (source) alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    };
    return std::any_of(std::begin(mainALSOURCE), std::end(mainALSOURCE), playing) ||
           std::any_of(r.channels.begin(), r.channels.end(), playing);
}

} // namespace

// Starts a source and wakes the device first if it rests. Sources of this file are started through
// here, because a direct alSourcePlay would leave a resting device paused and the quiet count
// running. The lock is held over both steps so that RestAudioDeviceWhenQuiet cannot pause the
// device between them.
void PlayALSource(UInt32 source)
{
    DeviceRest& r = Rest();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.resting && RestSupported(r)) r.resume(myALDevice);
    r.resting = false;
    r.quietSince = 0;
    alSourcePlay(source);
}

// Meant to be called repeatedly: one call notes the start of the silence and a later one pauses
// the device. With quietTicks 120 and a first quiet check at tick 1001, calls before 1121 return
// at once, and the first call from 1121 on looks at the sources again and pauses if none plays.
void RestAudioDeviceWhenQuiet(UInt32 quietTicks)
{
    DeviceRest& r = Rest();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.resting || !RestSupported(r)) return;
    const UInt32 now = TickNow() | 1; // never 0, which means none
    // The sources need no query while the count runs, since PlayALSource sets quietSince back to
    // 0. The unsigned difference stays right when the tick counter wraps.
    if (r.quietSince && now - r.quietSince < quietTicks) return;
    if (AnySourcePlaying(r)) {
        r.quietSince = 0;
        return;
    }
    if (!r.quietSince) {
        r.quietSince = now;
        return;
    }
    r.pause(myALDevice);
    r.resting = true;
}

// Tells a caller how long it may wait before calling RestAudioDeviceWhenQuiet again. -1 means
// there is nothing to wait for, as the device rests already or cannot be paused; with quietTicks
// 120 and 40 quiet ticks passed the result is 80.
SInt32 TicksUntilAudioDeviceRests(UInt32 quietTicks)
{
    DeviceRest& r = Rest();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.resting || !RestSupported(r)) return -1;
    // Not yet counting (or a sound plays): the next call looks again.
    if (!r.quietSince) return 0;
    const UInt32 quiet = (TickNow() | 1) - r.quietSince;
    return quiet >= quietTicks ? 0 : SInt32(quietTicks - quiet);
}

bool AudioDeviceResting()
{
    DeviceRest& r = Rest();
    std::lock_guard<std::mutex> hold(r.lock);
    // The device is compared too, so a flag left from a closed device does not count.
    return r.resting && r.device == myALDevice;
}

// Adds one source to the pool and gives its name, or 0 when the pool is full, there is no context,
// or OpenAL refuses. Each empty slot gets up to ten tries, with a one-tick delay between them,
// before the next empty slot is tried. Call it once for each source wanted.
UInt32 InitALSource()
{
    if (!myALContext) return 0;
    for (int slot = 0; slot < kNumALSources; slot++) {
        if (mainALSOURCE[slot]) continue;
        for (int attempt = 0; attempt < 10; attempt++) {
            if (attempt) Delay(1);
            // Clears an error left by an earlier call, so that the check below speaks only for
            // alGenSources.
            alGetError();
            ALuint name = 0;
            alGenSources(1, &name);
            if (alGetError() == AL_NO_ERROR && name) {
                mainALSOURCE[slot] = name;
                return name;
            }
        }
        mainALSOURCE[slot] = 0;
    }
    return 0;
}

int NumALSources()
{
    int n = 0;
    for (int slot = 0; slot < kNumALSources; slot++)
        if (mainALSOURCE[slot]) n++;
    return n;
}

// The cyclic scan shared by both hand-outs: starts one past the slot handed
// out last and ends with that slot itself.
static UInt32 ScanALSources(bool idleOnly)
{
    for (int i = 1; i <= kNumALSources; i++) {
        // If slot 2 was handed out last in a pool of four, the order is 3, 0, 1, 2. Going round
        // like this spreads sounds over the pool instead of cutting off the newest one.
        int k = (curALSOURCE + i) % kNumALSources;
        UInt32 source = mainALSOURCE[k];
        if (!source || alSourceRESERVED[k]) continue;
        if (idleOnly && ALSourcePlaying(source)) continue;
        // Moved only when a source is found, so a failed search leaves the turn as it was.
        curALSOURCE = k;
        return source;
    }
    return 0;
}

// With preferIdle an idle source is taken if there is one. Otherwise the next unreserved source in
// turn is given even while it plays, and StartSource then cuts its old sound off. 0 means the pool
// has no unreserved source.
UInt32 NextALSource(UInt8 preferIdle)
{
    if (preferIdle) {
        UInt32 source = FreeALSource();
        if (source) return source;
    }
    return ScanALSources(false);
}

UInt32 FreeALSource()
{
    return ScanALSources(true);
}

bool ALSourcePlaying(UInt32 source)
{
    if (!source || !myALContext) return false;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void ReserveALSource(UInt32 slot, UInt8 flag)
{
    // The argument is a slot number, not an OpenAL name; a slot outside the pool is ignored.
    if (slot < kNumALSources) alSourceRESERVED[slot] = flag;
}

UInt8 ALSourceReserved(UInt32 slot)
{
    return slot < kNumALSources ? alSourceRESERVED[slot] : 0;
}

static void Quiet(UInt32 source)
{
    // The order matters: OpenAL refuses to change the buffer of a playing source. Setting buffer 0
    // detaches the old one, which can then be refilled or deleted.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
}

void QuietAllALSources()
{
    for (int slot = 0; slot < kNumALSources; slot++)
        if (mainALSOURCE[slot]) Quiet(mainALSOURCE[slot]);
}

// Acts only on names found in the pool, so the source of a streaming channel passes through
// untouched.
void QuietALSource(UInt32 source)
{
    if (!source) return;
    for (int slot = 0; slot < kNumALSources; slot++)
        if (mainALSOURCE[slot] == source) Quiet(source);
}

// Detaches the buffer from the pool sources that last played it; the buffer itself is not deleted.
// ALSound calls this before it refills or deletes a buffer, since OpenAL refuses both while a
// source still holds it.
void FreeALBuffer(UInt32 buffer)
{
    for (int slot = 0; slot < kNumALSources; slot++) {
        if (playedBuffer[slot] != buffer) continue;
        QuietALSource(mainALSOURCE[slot]);
        playedBuffer[slot] = 0;
    }
}

void DisposeALSource(int source)
{
    if (!source) return;
    for (int slot = 0; slot < kNumALSources; slot++) {
        if (mainALSOURCE[slot] != UInt32(source)) continue;
        ALuint name = mainALSOURCE[slot];
        Quiet(name);
        alDeleteSources(1, &name);
        // Clearing both entries makes the slot free for InitALSource and keeps FreeALBuffer from
        // matching a source that is gone.
        mainALSOURCE[slot] = 0;
        playedBuffer[slot] = 0;
        return;
    }
}

void DisposeALSources()
{
    // Empty slots pass 0, which DisposeALSource ignores.
    for (int slot = 0; slot < kNumALSources; slot++)
        DisposeALSource(int(mainALSOURCE[slot]));
}

void SetupSound2DRect(Rect* rect)
{
    if (!rect) return;
    sound2DRect.left = rect->left;
    sound2DRect.top = rect->top;
    sound2DRect.right = rect->right;
    sound2DRect.bottom = rect->bottom;
}

// ---------------------------------------------------------------------------
// Sound blocks

NQSndCommand testSnd;

NQSndCommand::NQSndCommand() : command{0, 0, nil}, value1(0), value2(0), flag(0) {}

NQSndCommand::~NQSndCommand()
{
    DisposeSound(this);
}

// Finds the sound header from the block's own counts: a six-byte entry for each of the m items
// counted at byte 2, then a second count c and c commands of eight bytes. With m = 1 and c = 1 the
// header starts at 6 + 6 + 8 = 20; a zeroed block gives 6. The block must not be null.
SInt16 NQGetSoundHeaderOffset(const NQSndListResource* block, long* offset)
{
    const UInt8* p = reinterpret_cast<const UInt8*>(block);
    long m = GetSoundField<SInt16>(p, 2);
    long c = GetSoundField<SInt16>(p, 4 + 6 * m);
    *offset = 6 + 6 * m + 8 * c;
    return noErr;
}

// Writes an extended header at the place the block's counts give, so those counts must be set, or
// zero, beforehand. The block needs room for the header; the samples are not touched.
SInt16 NQSetupSndHeader(NQSndListResource* block, SInt16 numChannels, UInt32 sampleRate, SInt16 sampleSize,
                        UInt32, SInt16 baseNote, UInt32 numBytes, SInt16* headerLength)
{
    long offset = 0;
    SInt16 err = NQGetSoundHeaderOffset(block, &offset);
    UInt8* h = reinterpret_cast<UInt8*>(block) + offset;

    // The sample pointer stays 0 because the samples follow the header directly, where
    // GetSoundHeaderSamples looks for them.
    SetSoundField<UInt32>(h, kSndHdrSamplePtr, 0);
    SetSoundField<SInt32>(h, kSndHdrNumChannels, numChannels);
    SetSoundField<UInt32>(h, kSndHdrSampleRate, sampleRate);
    SetSoundField<UInt32>(h, kSndHdrLoopStart, 0);
    SetSoundField<UInt32>(h, kSndHdrLoopEnd, 0);
    h[kSndHdrEncode] = kExtSoundEncode;
    h[kSndHdrBaseFrequency] = UInt8(baseNote);
    UInt32 frameBytes = UInt32(numChannels) * UInt32(SInt16(sampleSize / 8));
    // For 16-bit stereo a frame is 2 * 2 = 4 bytes, so 4096 bytes make 1024 frames. A sample size
    // below 8 gives a frame of 0 bytes, and the test avoids dividing by it.
    SetSoundField<UInt32>(h, kSndHdrNumFrames, frameBytes ? numBytes / frameBytes : 0);
    std::memset(h + kSndHdrAIFFSampleRate, 0, 10);
    std::memset(h + 40, 0, 12); // markerChunk, instrumentChunks, AESRecording
    SetSoundField<UInt16>(h, kSndHdrSampleSize, UInt16(sampleSize));
    std::memset(h + 54, 0, 14); // futureUse1 to futureUse4

    // Counted from the start of the block, so it is also the offset of the first sample.
    if (headerLength) *headerLength = SInt16(offset + kExtSoundHeaderLength);
    return err;
}

// Makes one allocation holding header and samples, to be released with DisposeSoundHandle. The
// header is first written into a scratch block just to learn its length, then again into the real
// one. On failure the output stays nil and memFullErr is returned.
SInt16 BuildSoundHandle(NQSndListResource** out, SInt16 numChannels, UInt32 sampleRate, SInt16 sampleSize,
                        SInt16 baseNote, const void* data, UInt32 numBytes)
{
    *out = nil;
    void* scratch = std::calloc(1, 100);
    if (!scratch) return memFullErr;
    SInt16 headerEnd = 0;
    NQSetupSndHeader(static_cast<NQSndListResource*>(scratch), numChannels, sampleRate, sampleSize,
                     FourCC("NONE"), baseNote, 0, &headerEnd);
    std::free(scratch);

    // Zeroed memory keeps both counts at 0, which puts the header at byte 6. It also leaves the
    // samples at zero when data is null, so a caller can fill them in later.
    void* block = std::calloc(1, size_t(headerEnd) + numBytes);
    if (!block) return memFullErr;
    NQSndListResource* b = static_cast<NQSndListResource*>(block);
    NQSetupSndHeader(b, numChannels, sampleRate, sampleSize, FourCC("NONE"), baseNote, numBytes, &headerEnd);
    if (data && numBytes) std::memcpy(static_cast<UInt8*>(block) + headerEnd, data, numBytes);
    *out = b;
    return noErr;
}

void DisposeSoundHandle(NQSndListResource* block)
{
    std::free(block);
}

// The result points inside the block: it is not to be freed by itself and is valid only as long as
// the block is.
NQSoundHeader* GetSoundHeader(NQSndListResource* block)
{
    if (!block) return nil;
    long offset = 0;
    NQGetSoundHeaderOffset(block, &offset);
    return reinterpret_cast<NQSoundHeader*>(reinterpret_cast<UInt8*>(block) + offset);
}

void* GetSoundSamples(NQSndListResource* block)
{
    return GetSoundHeaderSamples(GetSoundHeader(block));
}

// Gives -1 for a null header, which matches neither encoding, so the getters below answer 0
// without a null test of their own.
static int HeaderEncode(const NQSoundHeader* header)
{
    return header ? reinterpret_cast<const UInt8*>(header)[kSndHdrEncode] : -1;
}

UInt32 GetSoundHeaderSampleRate(const NQSoundHeader* header)
{
    int e = HeaderEncode(header);
    return (e == kStdSoundEncode || e == kExtSoundEncode) ? GetSoundField<UInt32>(header, kSndHdrSampleRate)
                                                          : 0;
}

UInt32 GetSoundHeaderSampleSize(const NQSoundHeader* header)
{
    switch (HeaderEncode(header)) {
    case kStdSoundEncode:
        return 8;
    case kExtSoundEncode:
        return GetSoundField<UInt16>(header, kSndHdrSampleSize);
    default:
        return 0;
    }
}

UInt32 GetSoundHeaderNumChannels(const NQSoundHeader* header)
{
    switch (HeaderEncode(header)) {
    case kStdSoundEncode:
        return 1;
    case kExtSoundEncode:
        return GetSoundField<UInt32>(header, kSndHdrNumChannels);
    default:
        return 0;
    }
}

UInt32 GetSoundHeaderNumFrames(const NQSoundHeader* header)
{
    switch (HeaderEncode(header)) {
    case kStdSoundEncode:
        return GetSoundField<UInt32>(header, kSndHdrLength);
    case kExtSoundEncode:
        return GetSoundField<UInt32>(header, kSndHdrNumFrames);
    default:
        return 0;
    }
}

void* GetSoundHeaderSamples(NQSoundHeader* header)
{
    // The header length depends on the encoding, so an unknown encoding or a null header has
    // length 0 and gives nil instead of a wrong address.
    UInt32 length = GetSoundHeaderLength(header);
    return length ? reinterpret_cast<UInt8*>(header) + length : nil;
}

UInt32 GetSoundHeaderLength(const NQSoundHeader* header)
{
    switch (HeaderEncode(header)) {
    case kStdSoundEncode:
        return kStdSoundHeaderLength;
    case kExtSoundEncode:
        return kExtSoundHeaderLength;
    default:
        return 0;
    }
}

UInt32 GetSoundHeaderSampleLengthInBytes(const NQSoundHeader* header)
{
    // 1000 frames of 16-bit stereo give 1000 * 2 * 2 = 4000 bytes. An unknown encoding makes each
    // factor 0.
    return GetSoundHeaderNumFrames(header) * GetSoundHeaderNumChannels(header) *
           (GetSoundHeaderSampleSize(header) / 8);
}

// The command owns its header, which must be the start of its own heap allocation; a pointer from
// GetSoundHeader lies inside a block and must not be put here. The field is cleared before the
// memory is freed, so a second call does nothing.
void DisposeSound(NQSndCommand* command)
{
    if (!command || !command->command.param2) return;
    NQSoundHeader* header = command->command.param2;
    command->command.param2 = nil;
    std::free(header);
}

// Gives the playback rate for a note, with note 60 as 1.0. The note is moved by octaves into 60 to
// 71, halving or doubling the factor each time: note 50 becomes 62 with factor 0.5 and gives
// 1.12246 * 0.5 = 0.56123, while note 72 gives 2.0.
float GetNotePitch(UInt8 note)
{
    static const float kSemitones[12] = {1.0f,     1.05946f, 1.12246f, 1.18921f, 1.25992f, 1.33484f,
                                         1.41421f, 1.49831f, 1.5874f,  1.68179f, 1.7818f,  1.88775f};
    float factor = 1.0f;
    int n = note;
    while (n < 60) {
        n += 12;
        factor /= 2;
    }
    while (n > 71) {
        n -= 12;
        factor *= 2;
    }
    return kSemitones[n - 60] * factor;
}

// ---------------------------------------------------------------------------
// Sound effects

ALSound::ALSound() : buffers{0, 0} {}

ALSound::~ALSound()
{
    Dispose(-1);
}

UInt32 ALSound::Buffer(UInt32 i)
{
    // An index past the second buffer falls back to the first. The result is 0 when that buffer
    // was never set up.
    return i <= 1 ? buffers[i] : buffers[0];
}

// Uploads samples into one of the sound's two buffers. The OpenAL name is made on first use and
// kept for later uploads, so reloading a sound does not change the name callers see.
UInt8 ALSound::Setup(int format, void* data, UInt32 bytes, UInt32 frequency, UInt32 slot)
{
    if (slot > 1 || !myALContext) return 0;
    if (!buffers[slot]) {
        alGetError();
        ALuint name = 0;
        alGenBuffers(1, &name);
        if (alGetError() != AL_NO_ERROR || !name) {
            buffers[slot] = 0;
            return 0;
        }
        buffers[slot] = name;
    }
    // Sources that still hold this buffer must let go first, or alBufferData fails.
    FreeALBuffer(buffers[slot]);
    alGetError();
    alBufferData(buffers[slot], format, data, ALsizei(bytes), ALsizei(frequency));
    if (alGetError() != AL_NO_ERROR) {
        // After a failed upload the buffer is emptied, and the error this may raise is cleared so
        // that later checks do not see it. The name stays for the next try.
        alBufferData(buffers[slot], format, data, 0, ALsizei(frequency));
        alGetError();
        return 0;
    }
    return 1;
}

void ALSound::Dispose(int i)
{
    // A negative index releases both buffers, as the destructor does.
    if (i < 0) {
        Dispose(0);
        Dispose(1);
        return;
    }
    if (i > 1 || !buffers[i]) return;
    ALuint name = buffers[i];
    FreeALBuffer(name);
    // Once CloseAudio has run there is no context to delete in, and the name is simply forgotten.
    if (myALContext) alDeleteBuffers(1, &name);
    buffers[i] = 0;
}

// Turns a sound block into mono samples in OpenAL's form and passes them on, to the uploader if
// one is given and otherwise to the sound's own Setup. It gives 0 for a null command or header, an
// unknown encoding, a sample size other than 8 or 16, or lack of memory.
UInt8 SetupALSound(ALSound* sound, SoundCommand* command, int slot, ALSoundUploader uploader)
{
    NQSoundHeader* header = command ? command->param2 : nil;
    if (!header) return 0;
    UInt32 size = GetSoundHeaderSampleSize(header);
    UInt32 channels = GetSoundHeaderNumChannels(header);
    UInt32 frames = GetSoundHeaderNumFrames(header);
    UInt32 rate = GetSoundHeaderSampleRate(header);
    UInt32 bytes = GetSoundHeaderSampleLengthInBytes(header);
    const UInt8* in = static_cast<const UInt8*>(GetSoundHeaderSamples(header));
    if (!in || (size != 8 && size != 16)) return 0;

    // Effects play as mono: stereo frames are mixed; any other channel count
    // is taken as one interleaved mono stream, as the converters do.
    bool mix = channels == 2;
    UInt32 outBytes = mix ? bytes / 2 : bytes;
    // At least one byte is asked for, so a nil result can only mean that memory ran out, not that
    // the sound is empty.
    UInt8* out = static_cast<UInt8*>(std::malloc(outBytes ? outBytes : 1));
    if (!out) return 0;
    int format;
    if (size == 16) {
        format = AL_FORMAT_MONO16;
        if (mix) {
            for (UInt32 f = 0; f < frames; f++) {
                SInt32 l = GetSoundField<SInt16>(in, f * 4);
                SInt32 r = GetSoundField<SInt16>(in, f * 4 + 2);
                // The sum is formed in 32 bits because two 16-bit samples can exceed their range:
                // 30000 and 20000 add up to 50000, and half of that, 25000, fits again.
                SetSoundField<SInt16>(out, f * 2, SInt16((l + r) >> 1));
            }
        } else {
            std::memcpy(out, in, outBytes);
        }
    } else {
        // 8-bit blocks hold signed samples; OpenAL wants them unsigned.
        format = AL_FORMAT_MONO8;
        if (mix) {
            for (UInt32 f = 0; f < frames; f++) {
                SInt32 l = SInt8(in[f * 2]), r = SInt8(in[f * 2 + 1]);
                // Adding 128 moves the signed range to the unsigned one: -128 becomes 0, silence
                // at 0 becomes 128, and 127 becomes 255.
                out[f] = UInt8(((l + r) >> 1) + 128);
            }
        } else {
            for (UInt32 i = 0; i < outBytes; i++)
                out[i] = UInt8(SInt8(in[i]) + 128);
        }
    }
    UInt8 result = uploader ? uploader(sound, slot, format, out, outBytes, rate)
                            : (sound ? sound->Setup(format, out, outBytes, rate, UInt32(slot)) : 0);
    // The converted samples live only until here, so an uploader must use or copy them before it
    // returns.
    std::free(out);
    return result;
}

void SetALSourceVolume(UInt32 source, float volume)
{
    if (!source) return;
    for (int slot = 0; slot < kNumALSources; slot++)
        if (mainALSOURCE[slot] == source)
            alSourcef(source, AL_GAIN, float(audioPREFS.soundVol) * volume / 255.0f);
}

static void StartSource(UInt32 buffer, UInt32 source, const float* position, const float* velocity,
                        float volume, float pitch, UInt8 loop)
{
    // The source may still be playing another sound, and its buffer can only be replaced once it
    // has stopped. Volume, pitch, position, velocity and looping are then set on each start,
    // because a pooled source keeps the values of its last sound.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    for (int slot = 0; slot < kNumALSources; slot++)
        if (mainALSOURCE[slot] == source) playedBuffer[slot] = buffer;
    SetALSourceVolume(source, volume);
    alSourcef(source, AL_PITCH, pitch);
    alSourcefv(source, AL_POSITION, position);
    alSourcefv(source, AL_VELOCITY, velocity);
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    PlayALSource(source);
}

PlaySound2DRecorder playSound2DRECORDER = nullptr;

// The other 2D forms end up here. Both axes are divided by half the width, which keeps distances
// in proportion: with an 800 by 600 rectangle, the point 800,300 lies at x = 1, y = 0, and 400,0
// lies at x = 0, y = -0.75.
void PlaySound2D(UInt32 buffer, UInt32 source, int h, int v, float volume, float pitch, UInt8 loop)
{
    // Called before the checks below, so a recorder also receives sounds that are not played
    // because sound is off or no source was free.
    if (playSound2DRECORDER) playSound2DRECORDER(buffer, source, h, v, volume, pitch, loop);
    if (!audioPREFS.soundOn || !source) return;
    int width = sound2DRect.right - sound2DRect.left;
    int height = sound2DRect.bottom - sound2DRect.top;
    int hw = width / 2, hh = height / 2;
    float s = float(width) / 2.0f;
    // A rectangle without width (not yet set up) plays every point centred.
    float position[3] = {s != 0 ? float(h - hw) / s : 0.0f, s != 0 ? float(v - hh) / s : 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    StartSource(buffer, source, position, velocity, volume, pitch, loop);
}

static Point RectCentre(const Rect* rect)
{
    Point p;
    p.h = SInt16(rect->left + (rect->right - rect->left) / 2);
    p.v = SInt16(rect->top + (rect->bottom - rect->top) / 2);
    return p;
}

void PlaySound2D(UInt32 buffer, UInt32 source, Rect* rect, float volume, float pitch, UInt8 loop)
{
    if (!rect) {
        // The cast picks the Point overload; a plain nil could also mean the Rect one.
        PlaySound2D(buffer, source, static_cast<Point*>(nil), volume, pitch, loop);
        return;
    }
    Point p = RectCentre(rect);
    PlaySound2D(buffer, source, int(p.h), int(p.v), volume, pitch, loop);
}

void PlaySound2D(UInt32 buffer, UInt32 source, Point* point, float volume, float pitch, UInt8 loop)
{
    if (point) {
        PlaySound2D(buffer, source, int(point->h), int(point->v), volume, pitch, loop);
        return;
    }
    // With no point given the middle of the rectangle is used, which the main form turns into
    // position 0,0.
    int hw = (sound2DRect.right - sound2DRect.left) / 2;
    int hh = (sound2DRect.bottom - sound2DRect.top) / 2;
    PlaySound2D(buffer, source, hw, hh, volume, pitch, loop);
}

void PlaySound(ALSound* sound, UInt32 source, Rect* rect, float volume, float pitch, UInt8 loop)
{
    if (!sound) return;
    if (!rect) {
        // Effects play from the sound's first buffer, the one LoadSoundFile fills.
        PlaySound2D(sound->Buffer(0), source, static_cast<Point*>(nil), volume, pitch, loop);
        return;
    }
    Point p = RectCentre(rect);
    PlaySound2D(sound->Buffer(0), source, &p, volume, pitch, loop);
}

void PlaySound(ALSound* sound, UInt32 source, Point* point, float volume, float pitch, UInt8 loop)
{
    if (!sound) return;
    PlaySound2D(sound->Buffer(0), source, point, volume, pitch, loop);
}

// Takes positions in OpenAL's own coordinates, with no scaling by sound2DRect and no call to the
// recorder. A null position or velocity counts as zero.
void PlaySound3D(UInt32 buffer, UInt32 source, const float* position, const float* velocity, float volume,
                 float pitch, UInt8 loop)
{
    if (!audioPREFS.soundOn || !source) return;
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    StartSource(buffer, source, position ? position : kZero, velocity ? velocity : kZero, volume, pitch,
                loop);
}

// ---------------------------------------------------------------------------
// Ogg Vorbis reader

enum { kReadPiece = 1024 };

// format is 0 while nothing is open and 2 while the decoder holds an open stream. The other
// methods test for 2 before they touch stream or info.
CompressedSound::CompressedSound() : file(nil), info(nil), format(0)
{
    std::memset(&stream, 0, sizeof stream);
}

CompressedSound::~CompressedSound()
{
    Dispose();
}

// Opens a file for decoding, after closing one opened earlier, so a reader can be used again. On
// failure the reader is left empty.
bool CompressedSound::Load(const char* path)
{
    Dispose();
    if (!path) return false;
    file = OpenFile(path, "rb");
    if (!file) {
        Dispose();
        return false;
    }
    std::memset(&stream, 0, sizeof stream);
    // ov_test only checks that the file is Ogg Vorbis; ov_test_open then completes the opening on
    // the same stream.
    if (ov_test(file, &stream, nullptr, 0) == 0) {
        if (ov_test_open(&stream) == 0) {
            // From here the decoder owns the file and closes it.
            file = nil;
            info = ov_info(&stream, -1);
            // Set before the checks below, so that a refused stream is cleared by Dispose, which
            // also closes the file.
            format = 2;
            if (!info || info->channels < 1 || info->rate < kMinStreamRate || info->rate > kMaxStreamRate) {
                Dispose();
                return false;
            }
            return true;
        }
    }
    // A failed test or open leaves the file to us.
    std::fclose(file);
    file = nil;
    info = nil;
    Dispose();
    return false;
}

void CompressedSound::Dispose()
{
    // ov_clear closes the file along with the stream. The file pointer is only dropped here; where
    // the decoder never took the file over, Load closes it.
    if (format == 2) ov_clear(&stream);
    file = nil;
    info = nil;
    format = 0;
}

UInt8 CompressedSound::Format()
{
    return format;
}

int CompressedSound::Channels()
{
    return format == 2 ? info->channels : 0;
}

UInt32 CompressedSound::Rate()
{
    return format == 2 ? UInt32(info->rate) : 0;
}

int CompressedSound::GetBufferSize()
{
    return format == 2 ? 16384 : 0;
}

// Frames to bytes of 16-bit PCM, saturating instead of overflowing.
static SInt64 FramesToBytes(SInt64 frames, int channels)
{
    // vorbisfile reports errors as negative counts, which become -1 here. Otherwise a frame takes
    // two bytes per channel: 44100 stereo frames are 176400 bytes.
    if (frames < 0) return -1;
    SInt64 bytes;
    if (__builtin_mul_overflow(frames, SInt64(channels) * 2, &bytes)) return INT64_MAX;
    return bytes;
}

SInt64 CompressedSound::Length()
{
    // The -1 asks for the total over the whole file, not for one logical stream in it.
    return format == 2 ? FramesToBytes(ov_pcm_total(&stream, -1), info->channels) : 0;
}

SInt64 CompressedSound::Position()
{
    return format == 2 ? FramesToBytes(ov_pcm_tell(&stream), info->channels) : 0;
}

bool CompressedSound::Done()
{
    // With nothing open both values are 0, so an empty reader counts as done.
    return Position() >= Length();
}

void CompressedSound::Reset()
{
    // Goes back to the first byte of the file; the lapping form blends the old and new audio, so a
    // loop joins without a click.
    if (format == 2) ov_raw_seek_lap(&stream, 0);
}

// Fills the buffer with 16-bit signed samples in the machine's byte order and gives the number of
// bytes written. ov_read often returns less than asked, hence the loop. Both the end of the stream
// and a decoding error stop it, so a result below room, even 0, is normal.
int CompressedSound::GetNextBuffer(void* dst, int room)
{
    if (format != 2 || !dst) return 0;
    const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    char* out = static_cast<char*>(dst);
    int total = 0;
    // Never ask for more than the room left, so no stream can overrun it.
    while (total < room) {
        int want = room - total < kReadPiece ? room - total : kReadPiece;
        int section = 0;
        long n = ov_read(&stream, out + total, want, bigEndian, 2, 1, &section);
        if (n <= 0) break;
        total += int(n);
    }
    return total;
}

// ---------------------------------------------------------------------------
// Sound-file loading

SInt16 LoadSoundFile(NQSndCommand* command, const char* path)
{
    if (!command) return -1;
    CompressedSound reader;
    if (!reader.Load(path)) return -1;
    SInt64 length = reader.Length();
    UInt32 rate = reader.Rate();
    int channels = reader.Channels();
    // The length may be -1 for an error or the saturated maximum. Both are refused here, before
    // the value is narrowed for the allocation.
    if (length < 0 || length > kMaxDecodedBytes) return -1;

    NQSndListResource* block = nil;
    // No data is passed: the block is made at full size first and the decoder then writes straight
    // into its samples.
    SInt16 err = BuildSoundHandle(&block, SInt16(channels), rate, 16, 60, nil, UInt32(length));
    if (err) return err;
    UInt8* start = static_cast<UInt8*>(GetSoundSamples(block));
    SInt64 done = 0;
    while (done < length) {
        int n = reader.GetNextBuffer(start + done, int(length - done));
        // If the stream ends early, the rest of the block keeps the zeros it was allocated with,
        // which play as silence.
        if (n <= 0) break;
        done += n;
    }
    LoadSoundFromSound(command, block, 0);
    command->path = path;
    DisposeSoundHandle(block);
    return 0;
}

SInt16 LoadSoundFile(ALSound* sound, const char* path)
{
    NQSndCommand command;
    SInt16 result = LoadSoundFile(&command, path);
    if (result == 0) {
        SetupALSound(sound, &command.command, 0, nullptr);
        // The decoded copy is no longer needed, since alBufferData has taken its own copy of the
        // samples.
        DisposeSound(&command);
    }
    return result;
}

UInt8 LoadSoundFromSound(NQSndCommand* command, NQSndListResource* block, UInt8 asSoundCommand)
{
    return LoadSoundFromSoundHeader(command, GetSoundHeader(block), asSoundCommand);
}

// ---------------------------------------------------------------------------
// The streaming channel

BufferedSoundChannel::BufferedSoundChannel()
    : source(0), buffers{0, 0, 0, 0}, queued{0, 0, 0, 0}, numChannels(0), sampleRate(0), state(0),
      volume(256), maxVolume(0), fadeFrom(256), fadeTo(256), fadeStart(0), fadeEnd(0)
{
}

BufferedSoundChannel::~BufferedSoundChannel()
{
    Dispose();
}

// Creates the source and its buffers on first use. Most methods call it first, so no separate
// set-up is needed, and once the source exists it returns at once. A false result leaves source at
// 0, and the next call tries again.
bool BufferedSoundChannel::Init()
{
    if (source) return true;
    InitAudio();
    if (!myALContext) return false;

    ALuint name = 0;
    // Up to eleven tries, two ticks apart, before giving up.
    for (int attempt = 0; attempt < 11 && !name; attempt++) {
        alGetError();
        alGenSources(1, &name);
        if (alGetError() != AL_NO_ERROR) name = 0;
        if (!name) Delay(2);
    }
    if (!name) return false;
    source = name;
    {
        // The source is not part of the pool, so it is listed here; otherwise the device could be
        // paused while only music plays.
        std::lock_guard<std::mutex> hold(Rest().lock);
        Rest().channels.push_back(source);
    }

    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcefv(source, AL_POSITION, kZero);
    alSourcefv(source, AL_VELOCITY, kZero);
    // Looping is off because music is streamed as a queue: a looping source would never report its
    // buffers as processed, and none would come free for refilling.
    alSourcei(source, AL_LOOPING, AL_FALSE);

    alGetError();
    alGenBuffers(kMusicBuffers, buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &name);
        source = 0;
        return false;
    }
    sampleRate = kRate44100;
    volume = 256;

    // Each buffer is given a full block of silence first, so a lack of memory shows up here, where
    // it can be undone, and not in the middle of a track.
    static const UInt8 kSilence[kMusicBufferBytes] = {};
    int filled = 0;
    for (; filled < kMusicBuffers; filled++) {
        alGetError();
        alBufferData(buffers[filled], AL_FORMAT_STEREO16, kSilence, kMusicBufferBytes, 44100);
        if (alGetError() != AL_NO_ERROR) break;
        queued[filled] = 0;
    }
    if (filled == kMusicBuffers) return true;
    alDeleteBuffers(kMusicBuffers, buffers);
    alDeleteSources(1, &name);
    source = 0;
    return false;
}

static bool SourceIsPlaying(UInt32 source)
{
    ALint st = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    return st == AL_PLAYING;
}

// Without data this starts or resumes the source; with data it queues one buffer and starts the
// source if it has run dry. Zero bytes mark the end of the stream: state goes to 0 and the result
// is false, while buffers already queued play on.
bool BufferedSoundChannel::Play(void* data, UInt32 bytes, UInt8 restart)
{
    if (!Init()) return false;
    // state is 0 when stopped, 1 when playing and 2 when paused. A paused channel is therefore not
    // stopped by restart and keeps its queue.
    if (restart && state == 1) Stop();
    state = 1;
    if (!data) {
        if (!SourceIsPlaying(source)) PlayALSource(source);
        return true;
    }
    if (!bytes) {
        state = 0;
        return false;
    }
    // IsReady also takes back played buffers, so it must run before the search for a free one
    // below.
    UInt32 room = IsReady();
    if (bytes > room) bytes = room;
    int i = 0;
    while (i < kMusicBuffers && queued[i])
        i++;
    if (i == kMusicBuffers) return false;
    alBufferData(buffers[i], AL_FORMAT_STEREO16, data, ALsizei(bytes), 44100);
    alSourceQueueBuffers(source, 1, &buffers[i]);
    queued[i] = 1;
    if (!SourceIsPlaying(source)) PlayALSource(source);
    return true;
}

// Gives the number of bytes the next Play can take, which is one whole buffer or 0 when all are
// queued. On the way it moves a running fade forward and takes back the buffers that have been
// played, so it has to be called regularly while music runs.
UInt32 BufferedSoundChannel::IsReady()
{
    if (!Init()) return 0;
    FX();
    ALint st = 0, processed = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint name = 0;
        alGetError();
        alSourceUnqueueBuffers(source, 1, &name);
        if (alGetError() != AL_NO_ERROR) continue;
        // OpenAL returns the buffer's name, which is turned into an index to clear the matching
        // flag.
        int k = FindBuffer(name);
        if (k >= 0) queued[k] = 0;
    }
    // A stopped source has nothing left to play. This also corrects the flags after Stop, which
    // empties the queue without changing queued.
    if (st == AL_STOPPED)
        for (int i = 0; i < kMusicBuffers; i++)
            queued[i] = 0;
    for (int i = 0; i < kMusicBuffers; i++)
        if (!queued[i]) return kMusicBufferBytes;
    return 0;
}

void BufferedSoundChannel::Stop()
{
    if (!Init()) return;
    alSourceStop(source);
    // Detaching buffer 0 drops the whole queue, including the parts not yet played.
    alSourcei(source, AL_BUFFER, 0);
    state = 0;
}

void BufferedSoundChannel::Pause()
{
    if (!Init()) return;
    // Only a playing channel can be paused, so UnPause does not start one that was stopped.
    if (source && state == 1) {
        alSourcePause(source);
        state = 2;
    }
}

void BufferedSoundChannel::UnPause()
{
    // Without data and restart, Play simply lets the source go on from where it was paused.
    if (state == 2) Play(nil, 0, 0);
}

void BufferedSoundChannel::SetVolume(SInt16 level, float fadeSeconds)
{
    if (!Init()) return;
    if (fadeSeconds > 0) {
        // A fade starts from the present volume, so a new one can take over from one still
        // running. Only the times and end points are stored; FX does the steps.
        fadeFrom = volume;
        fadeTo = level;
        fadeStart = GetTime();
        fadeEnd = fadeStart + fadeSeconds;
        FX();
        return;
    }
    volume = level;
    // Both levels run to 256: volume 128 under a maximum of 128 gives 128 * 128 / 256 = 64, which
    // is a gain of 0.25. maxVolume starts at 0, so the channel is silent until SetMaxVolume has
    // been called.
    alSourcef(source, AL_GAIN, float(int(volume) * int(maxVolume) / 256) / 256.0f);
    fadeFrom = fadeTo = 0;
    fadeStart = fadeEnd = 0;
}

// Works out the volume from the clock, not from the number of calls, so irregular calls do not
// change the length of a fade. Fading from 256 to 0 over 2 seconds gives 192 after half a second.
// Equal start and end times mean that no fade is running.
void BufferedSoundChannel::FX()
{
    if (!Init()) return;
    if (!(fadeEnd - fadeStart > 0)) return;
    double t = (GetTime() - fadeStart) / (fadeEnd - fadeStart);
    if (t < 0) return;
    bool ended = t >= 1;
    double level = ended ? fadeTo : fadeFrom + (fadeTo - fadeFrom) * t;
    // SetVolume without a fade clears all four fade fields, so they are saved here and put back
    // afterwards. At the end the times stay 0, which ends the fade.
    SInt16 from = fadeFrom, to = fadeTo;
    double start = fadeStart, end = fadeEnd;
    SetVolume(SInt16(level), 0);
    fadeFrom = from;
    fadeTo = to;
    fadeStart = ended ? 0 : start;
    fadeEnd = ended ? 0 : end;
}

void BufferedSoundChannel::SetMaxVolume(SInt16 level)
{
    maxVolume = level < 0 ? 0 : (level > 256 ? 256 : level);
    // During a fade the new maximum is left for the next FX step to apply, because calling
    // SetVolume here would cancel the fade.
    if (!(fadeEnd - fadeStart > 0)) SetVolume(volume, 0);
}

void BufferedSoundChannel::Dispose()
{
    if (!source) return;
    Stop();
    for (int i = 0; i < kMusicBuffers; i++)
        if (queued[i]) IsReady();
    ALuint name = source;
    {
        std::lock_guard<std::mutex> hold(Rest().lock);
        // Taken off the list under the lock before the source is deleted, so that the quiet check
        // never asks about a name that is gone.
        std::erase(Rest().channels, source);
    }
    // The source goes before its buffers, since OpenAL does not delete a buffer that a source
    // still uses.
    alDeleteSources(1, &name);
    alDeleteBuffers(kMusicBuffers, buffers);
    source = 0;
}

double BufferedSoundChannel::GetTime()
{
    return Microseconds() / 1000000.0;
}

int BufferedSoundChannel::FindBuffer(UInt32 buffer)
{
    for (int i = 0; i < kMusicBuffers; i++)
        if (buffers[i] == buffer) return i;
    return -1;
}

float BufferedSoundChannel::GetDuration()
{
    return numChannels ? 131072000.0f / float(numChannels) / 44100.0f : 0.0f;
}

// ---------------------------------------------------------------------------
// Music tracks

Music::Music() : loop(0), active(0) {}

Music::~Music() {}

// Stops the channel before the reader is replaced, so nothing of the old track stays queued. A
// failed load gives -1 and leaves the reader empty. Playing is a separate step with PlayMusic.
SInt16 LoadMusicFile(Music* track, const char* path)
{
    track->channel.Init();
    StopMusic(track);
    if (!track->reader.Load(path)) return -1;
    track->name = path;
    track->active = 0;
    track->MaxVolume();
    return 0;
}

void PlayMusic(Music* track, UInt8 restart)
{
    // Noted for looping tracks even while music is turned off, so that UnPauseMusic can start them
    // once it is on again.
    if (track->loop) track->active = 1;
    if (audioPREFS.musicOn) {
        track->channel.SetMaxVolume(audioPREFS.musicVol);
        // This only puts the channel into its playing state; ProcessMusic then decodes and queues
        // the samples.
        track->channel.Play(nil, 0, restart);
        ProcessMusic();
    }
}

void StopMusic(Music* track)
{
    track->channel.Stop();
    ProcessMusic();
}

void PauseMusic(Music* track)
{
    track->channel.Pause();
    ProcessMusic();
}

void UnPauseMusic(Music* track)
{
    // A paused track goes on where it was; one that was never started but is marked active is
    // started now.
    if (!audioPREFS.musicOn) return;
    if (track->channel.Paused())
        track->channel.UnPause();
    else if (track->active)
        PlayMusic(track, 1);
    ProcessMusic();
}

void SetMusicVolume(Music* track, SInt16 level)
{
    track->channel.SetVolume(level, 0);
    ProcessMusic();
}

// Releases the file but does not take the track off musicLIST.
void DisposeMusic(Music* track)
{
    track->channel.Stop();
    track->active = 0;
    track->reader.Dispose();
    track->name.clear();
}

// ---------------------------------------------------------------------------
// The list of streamed tracks

Array<Music*>* musicLIST;
// Entry i belongs to track i of musicLIST, so the order of the list has to stay the same between
// StopActiveMusic and StartActiveMusic.
UInt8* musicWasPlaying;
// The number of tracks musicWasPlaying has room for: the list may have grown
// since it was made.
static UInt32 musicWasPlayingCount;

void InitMusicList()
{
    if (musicLIST) return;
    musicLIST = new Array<Music*>(0, "musicLIST");
    if (!musicLIST) ErrorDialog("Couldn't initialize the music list", kEmptyStr, 0, 1);
}

void AddToMusicList(Music* track)
{
    InitMusicList();
    if (!musicLIST) return;
    UInt32 n = musicLIST->Size();
    musicLIST->Resize(n + 1, 0);
    // The track is stored only if the list really grew.
    if (musicLIST->Size() == n + 1) (*musicLIST)[n] = track;
}

// The list holds plain pointers that ProcessMusic follows, so a track must be removed before it is
// destroyed. Walking backwards keeps a removal from shifting entries not yet looked at, and
// repeated entries are removed as well.
void RemoveFromMusicList(Music* track)
{
    if (!musicLIST) return;
    for (UInt32 i = musicLIST->Size(); i-- > 0;)
        if ((*musicLIST)[i] == track) musicLIST->RemoveEntries(i, 1);
}

void UpdateMusicVolume()
{
    if (musicLIST)
        for (UInt32 i = 0; i < musicLIST->Size(); i++)
            (*musicLIST)[i]->channel.SetMaxVolume(audioPREFS.musicVol);
    ProcessMusic();
}

void StopActiveMusic()
{
    UInt32 n = musicLIST ? musicLIST->Size() : 0;
    if (!musicWasPlaying) {
        // An empty list still gets one byte, so the pointer is set and tells that a stop has been
        // recorded.
        musicWasPlaying = new UInt8[n ? n : 1];
        if (!musicWasPlaying) return;
        musicWasPlayingCount = n;
    }
    for (UInt32 i = 0; i < n && i < musicWasPlayingCount; i++) {
        Music* track = (*musicLIST)[i];
        // Asked before StopMusic, which changes the channel's state.
        musicWasPlaying[i] = track->Playing() ? 1 : 0;
        StopMusic(track);
    }
}

// Restarts the tracks that StopActiveMusic found playing. Their readers are not rewound, so
// decoding goes on from where it stood; only the samples queued at the stop are lost.
void StartActiveMusic()
{
    if (!musicWasPlaying || !musicLIST) return;
    for (UInt32 i = 0; i < musicLIST->Size() && i < musicWasPlayingCount; i++)
        if (musicWasPlaying[i]) PlayMusic((*musicLIST)[i], 1);
}

// Forgets the recorded flags. StartActiveMusic then does nothing until StopActiveMusic has made a
// new set.
void CheckActiveMusic()
{
    delete[] musicWasPlaying;
    musicWasPlaying = nil;
    musicWasPlayingCount = 0;
}

// Keeps the streaming channels supplied and must be called often enough that their queues do not
// run dry. It does its work at most once per tick, so the many calls from the functions above cost
// little. The static buffer is shared by the tracks, so calls must not overlap.
void ProcessMusic()
{
    static UInt32 lastTick = ~UInt32(0);
    static UInt8 transfer[kMusicBufferBytes];
    UInt32 now = TickNow();
    if (now == lastTick) return;
    lastTick = now;
    if (!musicLIST) return;
    for (UInt32 i = 0; i < musicLIST->Size(); i++) {
        Music* track = (*musicLIST)[i];
        UInt32 room = track->channel.IsReady();
        while (room && track->Playing()) {
            // A looping track is rewound just before the next read, so its start is queued
            // directly behind its end.
            if (track->reader.Done() && track->loop) track->reader.Reset();
            int n = track->reader.GetNextBuffer(transfer, int(room));
            // At the end of a track that does not loop n is 0, and Play takes that as the end of
            // the stream and sets the channel's state to 0.
            track->channel.Play(transfer, UInt32(n), 0);
            if (n <= 0) break;
            room = track->channel.IsReady();
        }
    }
}
