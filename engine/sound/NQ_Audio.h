// Sound output: one OpenAL device and context, a shared pool of 32 sources,
// sound effects held as OpenAL buffers, in-memory sound blocks, the Ogg
// Vorbis reader and loader, and streamed music.
#pragma once

#include "NQ_Types.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

// ---------------------------------------------------------------------------
// Device and source pool

enum { kNumALSources = 32 };

extern UInt8 soundInited;
extern ALCdevice* myALDevice;
extern ALCcontext* myALContext;
extern float listenerPos[3];
extern float listenerVel[3];
extern float listenerOri[6];
extern UInt32 mainALSOURCE[kNumALSources];
extern UInt8 alSourceRESERVED[kNumALSources];
extern SInt32 curALSOURCE;
extern UInt32 playedBuffer[kNumALSources];
extern Rect sound2DRect;

void InitAudio();
UInt32 InitALSource();
int NumALSources();
UInt32 NextALSource(UInt8 preferIdle);
UInt32 FreeALSource();
bool ALSourcePlaying(UInt32 source);
void ReserveALSource(UInt32 slot, UInt8 flag);
UInt8 ALSourceReserved(UInt32 slot);
void QuietAllALSources();
void QuietALSource(UInt32 source);
void FreeALBuffer(UInt32 buffer);
void DisposeALSource(int source);
void DisposeALSources();
void SetupSound2DRect(Rect* rect);

// The device mixes only while something plays. Every source starts through
// PlayALSource, which wakes a resting device first (from any thread); the idle
// pass calls RestAudioDeviceWhenQuiet, which lets the device rest (its mixing
// thread then sleeps) once no source has played for `quietTicks` (sounds played
// one after another keep it awake). Without the device's pause extension it
// never rests.
void PlayALSource(UInt32 source);
void RestAudioDeviceWhenQuiet(UInt32 quietTicks = 30);
bool AudioDeviceResting();
// How many ticks from now RestAudioDeviceWhenQuiet(quietTicks) must be called
// for the device to rest on time: -1 when it rests already or never does.
SInt32 TicksUntilAudioDeviceRests(UInt32 quietTicks = 30);

// ---------------------------------------------------------------------------
// In-memory sound blocks. A block is a sound-list head followed by a sound
// header and its samples, in host byte order. Both types are opaque: their
// fields sit at fixed byte offsets that need not be aligned for the field's
// type, so they are read and written only through the functions below.

struct NQSndListResource;
struct NQSoundHeader;

enum {
    kStdSoundHeaderLength = 22, // standard header: 8-bit mono
    kExtSoundHeaderLength = 68, // extended header
    kStdSoundEncode = 0x00,
    kExtSoundEncode = 0xFF,
    soundCmd = 80,
    bufferCmd = 81
};

// Byte offsets of the header fields. The standard header has the same
// fields up to baseFrequency, with its sample byte count (length) where the
// extended header keeps numChannels.
enum {
    kSndHdrSamplePtr = 0,
    kSndHdrNumChannels = 4,
    kSndHdrLength = 4,
    kSndHdrSampleRate = 8,
    kSndHdrLoopStart = 12,
    kSndHdrLoopEnd = 16,
    kSndHdrEncode = 20,
    kSndHdrBaseFrequency = 21,
    kSndHdrNumFrames = 24,
    kSndHdrAIFFSampleRate = 28,
    kSndHdrSampleSize = 52
};

template <class T> inline T GetSoundField(const void* header, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const UInt8*>(header) + offset, sizeof value);
    return value;
}

template <class T> inline void SetSoundField(void* header, size_t offset, T value)
{
    std::memcpy(static_cast<UInt8*>(header) + offset, &value, sizeof value);
}

struct SoundCommand
{
    SInt16 cmd;
    SInt16 param1;
    NQSoundHeader* param2;
};

class NQSndCommand
{
  public:
    NQSndCommand();
    ~NQSndCommand();
    NQSndCommand(const NQSndCommand&) = delete;
    NQSndCommand& operator=(const NQSndCommand&) = delete;

    SoundCommand command;
    std::string path;
    SInt32 value1;
    SInt32 value2;
    UInt8 flag;
};

extern NQSndCommand testSnd;

SInt16 NQGetSoundHeaderOffset(const NQSndListResource* block, long* offset);
SInt16 NQSetupSndHeader(NQSndListResource* block, SInt16 numChannels, UInt32 sampleRate, SInt16 sampleSize,
                        UInt32 compressionType, SInt16 baseNote, UInt32 numBytes, SInt16* headerLength);
SInt16 BuildSoundHandle(NQSndListResource** out, SInt16 numChannels, UInt32 sampleRate, SInt16 sampleSize,
                        SInt16 baseNote, const void* data, UInt32 numBytes);
void DisposeSoundHandle(NQSndListResource* block);
NQSoundHeader* GetSoundHeader(NQSndListResource* block);
void* GetSoundSamples(NQSndListResource* block);

// Header accessors; sample rates are whole hertz.
UInt32 GetSoundHeaderSampleRate(const NQSoundHeader* header);
UInt32 GetSoundHeaderSampleSize(const NQSoundHeader* header);
UInt32 GetSoundHeaderNumChannels(const NQSoundHeader* header);
UInt32 GetSoundHeaderNumFrames(const NQSoundHeader* header);
void* GetSoundHeaderSamples(NQSoundHeader* header);
UInt32 GetSoundHeaderLength(const NQSoundHeader* header);
UInt32 GetSoundHeaderSampleLengthInBytes(const NQSoundHeader* header);

void DisposeSound(NQSndCommand* command);
float GetNotePitch(UInt8 note);

// ---------------------------------------------------------------------------
// Sound effects and positional playback

class ALSound;
typedef UInt8 (*ALSoundUploader)(ALSound* sound, int slot, int format, void* samples, UInt32 bytes,
                                 UInt32 rate);

class ALSound
{
  public:
    ALSound();
    ~ALSound();
    ALSound(const ALSound&) = delete;
    ALSound& operator=(const ALSound&) = delete;

    UInt32 Buffer(UInt32 i);
    UInt8 Setup(int format, void* data, UInt32 bytes, UInt32 frequency, UInt32 slot);
    void Dispose(int i);

  private:
    UInt32 buffers[2];
};

UInt8 SetupALSound(ALSound* sound, SoundCommand* command, int slot, ALSoundUploader uploader);
void SetALSourceVolume(UInt32 source, float volume);
void PlaySound2D(UInt32 buffer, UInt32 source, int h, int v, float volume, float pitch, UInt8 loop);
// Tests watch which sounds are asked for through this hook: every PlaySound2D form reaches it with the
// final point, before the sound and source checks. Null in the program.
typedef void (*PlaySound2DRecorder)(UInt32 buffer, UInt32 source, int h, int v, float volume, float pitch,
                                    UInt8 loop);
extern PlaySound2DRecorder playSound2DRECORDER;
void PlaySound2D(UInt32 buffer, UInt32 source, Rect* rect, float volume, float pitch, UInt8 loop);
void PlaySound2D(UInt32 buffer, UInt32 source, Point* point, float volume, float pitch, UInt8 loop);
void PlaySound(ALSound* sound, UInt32 source, Rect* rect, float volume, float pitch, UInt8 loop);
void PlaySound(ALSound* sound, UInt32 source, Point* point, float volume, float pitch, UInt8 loop);
void PlaySound3D(UInt32 buffer, UInt32 source, const float* position, const float* velocity, float volume,
                 float pitch, UInt8 loop);

// ---------------------------------------------------------------------------
// Ogg Vorbis reading and sound-file loading

enum { kMinStreamRate = 1, kMaxStreamRate = 384000, kMaxDecodedBytes = 256 * 1024 * 1024 };

class CompressedSound
{
  public:
    CompressedSound();
    ~CompressedSound();
    CompressedSound(const CompressedSound&) = delete;
    CompressedSound& operator=(const CompressedSound&) = delete;

    bool Load(const char* path);
    void Dispose();
    UInt8 Format();
    int Channels();
    UInt32 Rate(); // whole hertz
    int GetBufferSize();
    SInt64 Length();
    SInt64 Position();
    bool Done();
    void Reset();
    int GetNextBuffer(void* dst, int room);

  private:
    FILE* file;
    OggVorbis_File stream;
    vorbis_info* info;
    UInt8 format;
};

SInt16 LoadSoundFile(NQSndCommand* command, const char* path);
SInt16 LoadSoundFile(ALSound* sound, const char* path);
UInt8 LoadSoundFromSound(NQSndCommand* command, NQSndListResource* block, UInt8 asSoundCommand);

// ---------------------------------------------------------------------------
// Sample-format converters (NQ_AudioConversion.cpp)

UInt8 LoadSoundFromSoundHeader(NQSndCommand* command, NQSoundHeader* header, UInt8 asSoundCommand);
UInt8 CheckSound(NQSndCommand* command);
NQSoundHeader* ConvertSound_16s_16s(NQSoundHeader* in);
NQSoundHeader* ConvertSound_16s_16m(NQSoundHeader* in);
NQSoundHeader* ConvertSound_16m_16m(NQSoundHeader* in);
NQSoundHeader* ConvertSound_16s_8s(NQSoundHeader* in);
NQSoundHeader* ConvertSound_8s_8s(NQSoundHeader* in);
NQSoundHeader* ConvertSound_16s_8m(NQSoundHeader* in);
NQSoundHeader* ConvertSound_16m_8m(NQSoundHeader* in);
NQSoundHeader* ConvertSound_8s_8m(NQSoundHeader* in);
NQSoundHeader* ConvertSound_8m_8m(NQSoundHeader* in);

// ---------------------------------------------------------------------------
// Music and the streaming channel

enum { kMusicBufferBytes = 65536, kMusicBuffers = 4 };

class BufferedSoundChannel
{
  public:
    BufferedSoundChannel();
    ~BufferedSoundChannel();
    BufferedSoundChannel(const BufferedSoundChannel&) = delete;
    BufferedSoundChannel& operator=(const BufferedSoundChannel&) = delete;

    bool Init();
    bool Play(void* data, UInt32 bytes, UInt8 restart);
    UInt32 IsReady();
    void Stop();
    void Pause();
    void UnPause();
    void SetVolume(SInt16 level, float fadeSeconds);
    void FX();
    void SetMaxVolume(SInt16 level);
    void Dispose();
    double GetTime();
    int FindBuffer(UInt32 buffer);
    float GetDuration();
    UInt32 GetNumChannels() { return numChannels; }
    void SetNumChannels(UInt32 n) { numChannels = n; }
    UInt32 GetSampleRate() { return sampleRate; }
    void SetSampleRate(UInt32 rate) { sampleRate = rate; }
    SInt16 GetVolume() { return volume; }
    SInt16 GetMaxVolume() { return maxVolume; }
    UInt32 State() { return state; }
    bool Playing() { return state == 1; }
    bool Paused() { return state == 2; }
    bool Stopped() { return state == 0; }

    UInt32 source;
    UInt32 buffers[kMusicBuffers];
    UInt8 queued[kMusicBuffers];
    UInt32 numChannels;
    UInt32 sampleRate; // 16.16
    UInt32 state;      // 0 stopped, 1 playing, 2 paused
    SInt16 volume;
    SInt16 maxVolume;
    SInt16 fadeFrom, fadeTo;
    double fadeStart, fadeEnd;
};

class Music
{
  public:
    Music();
    ~Music();
    bool Playing() { return channel.Playing(); }
    UInt8 IsActive() { return active; }
    void MaxVolume() { channel.SetVolume(256, 0); }

    CompressedSound reader;
    BufferedSoundChannel channel;
    UInt8 loop;
    std::string name;
    UInt8 active;
};

template <class T> class Array;
extern Array<Music*>* musicLIST;
extern UInt8* musicWasPlaying;

SInt16 LoadMusicFile(Music* track, const char* path);
void PlayMusic(Music* track, UInt8 restart);
void StopMusic(Music* track);
void PauseMusic(Music* track);
void UnPauseMusic(Music* track);
void SetMusicVolume(Music* track, SInt16 level);
void UpdateMusicVolume();
void DisposeMusic(Music* track);
void InitMusicList();
void AddToMusicList(Music* track);
void RemoveFromMusicList(Music* track);
void StopActiveMusic();
void StartActiveMusic();
void CheckActiveMusic();
void ProcessMusic();
