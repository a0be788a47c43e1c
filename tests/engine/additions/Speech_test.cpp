// Speech made on its own thread and played through the sound pool.
#include <gtest/gtest.h>

#include "NQ_Audio.h"
#include "NQ_Speech.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex heardLock;
std::condition_variable heardWake;
UInt32 heardSource;
long heardSamples;

void Hear(UInt32 source, long samples, long)
{
    std::lock_guard<std::mutex> hold(heardLock);
    heardSource = source;
    heardSamples = samples;
    heardWake.notify_all();
}

// Waits for the speech thread to start playing; false after a generous time.
bool WaitHeard()
{
    std::unique_lock<std::mutex> hold(heardLock);
    return heardWake.wait_for(hold, std::chrono::seconds(30), [] { return heardSamples > 0; });
}
} // namespace

TEST(Speech, PlaysOnAReservedSourceAfterReturning)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    speechRECORDER = Hear;
    SpeakString("event received");
    ASSERT_TRUE(WaitHeard()) << "no speech was made";

    UInt32 source;
    {
        std::lock_guard<std::mutex> hold(heardLock);
        source = heardSource;
        // Well over a tenth of a second of speech.
        EXPECT_GT(heardSamples, 2000);
    }
    // The call came back long before the words were over.
    EXPECT_TRUE(ALSourcePlaying(source));
    // Sound effects never take the speech source over.
    for (int i = 0; i < 2 * kNumALSources; i++)
        EXPECT_NE(NextALSource(0), source);

    // A second text reuses the same source.
    {
        std::lock_guard<std::mutex> hold(heardLock);
        heardSamples = 0;
    }
    SpeakString("testing");
    ASSERT_TRUE(WaitHeard());
    std::lock_guard<std::mutex> hold(heardLock);
    EXPECT_EQ(heardSource, source);
    speechRECORDER = nullptr;
}

TEST(Speech, EmptyTextSaysNothing)
{
    int before = NumALSources();
    SpeakString(nullptr);
    SpeakString("");
    EXPECT_EQ(NumALSources(), before);
}
