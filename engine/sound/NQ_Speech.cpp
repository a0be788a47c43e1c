#include "NQ_Speech.h"

#include "NQ_Audio.h"
#include "NQ_BasicUtils.h"
#include "NQ_MacRoman.h"

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

SpeechRecorder speechRECORDER;

namespace {

// The longest speech kept, so that a runaway text cannot fill memory.
constexpr long kMaxSpeechSeconds = 300;

// The synthesiser's library, loaded on the first text spoken rather than at
// every start of the program (it brings the sound server's libraries).
struct Espeak
{
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
    decltype(&espeak_Terminate) terminate = nullptr;
};

// The library's functions, or null when it cannot be loaded (said once on
// standard error); then nothing is spoken. Called on the speech thread only.
const Espeak* LoadEspeak()
{
    static Espeak functions;
    static bool looked = false;
    static bool loaded = false;
    if (looked) return loaded ? &functions : nullptr;
    looked = true;
    void* library = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library) {
        functions.initialize =
            reinterpret_cast<decltype(functions.initialize)>(dlsym(library, "espeak_Initialize"));
        functions.setSynthCallback =
            reinterpret_cast<decltype(functions.setSynthCallback)>(dlsym(library, "espeak_SetSynthCallback"));
        functions.setVoiceByName =
            reinterpret_cast<decltype(functions.setVoiceByName)>(dlsym(library, "espeak_SetVoiceByName"));
        functions.synth = reinterpret_cast<decltype(functions.synth)>(dlsym(library, "espeak_Synth"));
        functions.terminate =
            reinterpret_cast<decltype(functions.terminate)>(dlsym(library, "espeak_Terminate"));
        loaded = functions.initialize && functions.setSynthCallback && functions.setVoiceByName &&
                 functions.synth && functions.terminate;
    }
    if (!loaded) {
        const char* error = dlerror();
        std::fprintf(stderr, "Speech is unavailable: %s\n",
                     error ? error : "libespeak-ng.so.1 lacks a function");
        std::fflush(stderr);
    }
    // Kept loaded to the end, as a library linked in would be.
    return loaded ? &functions : nullptr;
}

// One worker owns the synthesiser, which is not reentrant, and the buffer
// that the speech source plays. The event loop only hands it texts.
class SpeechThread
{
  public:
    ~SpeechThread() { End(); }

    // Stops the worker (a text being made is cut off) and waits for it.
    void End()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!worker.joinable()) return;
            quitting = true;
            ++generation;
        }
        wake.notify_one();
        worker.join();
        quitting = false;
    }

    void Say(std::string text, UInt32 source)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            pending = std::move(text);
            pendingSource = source;
            hasPending = true;
            ++generation; // cuts off a text still being made
            if (!worker.joinable()) worker = std::thread(&SpeechThread::Run, this);
        }
        wake.notify_one();
    }

  private:
    static int Collect(short* wav, int count, espeak_EVENT*)
    {
        SpeechThread* self = current;
        if (self->generation != self->jobGeneration) return 1;
        if (wav && count > 0) {
            if (long(self->samples.size()) + count > kMaxSpeechSeconds * self->rate) return 1;
            self->samples.insert(self->samples.end(), wav, wav + count);
        }
        return 0;
    }

    bool StartSynthesiser()
    {
        espeak = LoadEspeak();
        if (!espeak) return false;
        // Without the don't-exit option the library ends the process when its
        // voice data is missing.
        rate = espeak->initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) return false;
        espeak->setSynthCallback(&SpeechThread::Collect);
        return espeak->setVoiceByName("en") == EE_OK;
    }

    void Play(UInt32 source)
    {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        if (buffer) alDeleteBuffers(1, &buffer);
        buffer = 0;
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            buffer = 0;
            return;
        }
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * sizeof(short)), rate);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_GAIN, 1.0f);
        alSourcef(source, AL_PITCH, 1.0f);
        alSourcei(source, AL_LOOPING, AL_FALSE);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        PlayALSource(source);
        if (alGetError() == AL_NO_ERROR && speechRECORDER) speechRECORDER(source, long(samples.size()), rate);
    }

    void Run()
    {
        current = this;
        bool usable = StartSynthesiser();
        for (;;) {
            std::string text;
            UInt32 source;
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [this] { return quitting || hasPending; });
                if (quitting) break;
                text = std::move(pending);
                source = pendingSource;
                hasPending = false;
                jobGeneration = generation;
            }
            if (!usable) continue;
            samples.clear();
            espeak->synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                          nullptr);
            if (generation != jobGeneration || samples.empty()) continue;
            Play(source);
        }
        if (usable) espeak->terminate();
        if (buffer) alDeleteBuffers(1, &buffer);
    }

    static inline SpeechThread* current;

    std::mutex lock;
    std::condition_variable wake;
    std::thread worker;
    bool quitting = false;
    bool hasPending = false;
    std::string pending;
    UInt32 pendingSource = 0;
    std::atomic<unsigned> generation{0};
    unsigned jobGeneration = 0;
    // Owned by the worker alone.
    std::vector<short> samples;
    const Espeak* espeak = nullptr;
    int rate = 0;
    ALuint buffer = 0;
};

SpeechThread speechTHREAD;
int speechSLOT = -1;

// The pool slot kept for speech: reserved, so that sound effects never take
// it over, and picked again when the pool has been rebuilt.
UInt32 SpeechSource()
{
    if (speechSLOT >= 0 && mainALSOURCE[speechSLOT] && ALSourceReserved(UInt32(speechSLOT)))
        return mainALSOURCE[speechSLOT];
    speechSLOT = -1;
    UInt32 source = FreeALSource();
    if (!source) source = InitALSource();
    if (!source) return 0;
    for (int slot = 0; slot < kNumALSources; slot++)
        if (mainALSOURCE[slot] == source) speechSLOT = slot;
    if (speechSLOT < 0) return 0;
    ReserveALSource(UInt32(speechSLOT), 1);
    return source;
}

} // namespace

void SpeakString(const char* text)
{
    if (!text || !*text) return;
    InitAudio();
    if (!myALContext) return;
    UInt32 source = SpeechSource();
    if (!source) return;
    speechTHREAD.Say(MacRomanToUTF8(std::string_view(text)), source);
}

void EndSpeech()
{
    speechTHREAD.End();
}

void EmptyCallback()
{
    SpeakString("testing");
    Delay(60);
}
