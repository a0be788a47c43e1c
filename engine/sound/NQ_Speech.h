// Speech: texts spoken through the engine's sound sources.
#pragma once

#include "NQ_Types.h"

// Speaks Mac Roman text through the engine's sound sources. It returns at
// once: the words are made on a worker thread and played while the program
// goes on; a new text cuts off the one still being spoken. Nothing is said,
// and nothing is reported, when there is no voice data or no sound device.
// The synthesiser's library (libespeak-ng) is loaded on the first text, not
// at start; without it nothing is said either, and that is written once on
// standard error.
void SpeakString(const char* text);
// Stops speaking and ends the speech worker (before the sound device closes);
// a later SpeakString starts it again.
void EndSpeech();
// Says "testing", then waits a second.
void EmptyCallback();

// Tests hear what SpeakString plays through this hook: it runs on the speech
// thread once the source has started, with the source and the number of
// samples at their rate. Null in the program.
typedef void (*SpeechRecorder)(UInt32 source, long samples, long rate);
extern SpeechRecorder speechRECORDER;
