// A bound on a wait the test cannot leave by itself: a key that loops in the
// program never gives the test its turn again, so a thread of its own ends
// the program, saying what it waited for, instead of the suite hanging.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

// Ends the program with `what` when it is armed past its time.
class Watchdog
{
  public:
    Watchdog()
        : thread([this] {
              std::unique_lock<std::mutex> lock(mutex);
              while (!stop) {
                  if (armed && std::chrono::steady_clock::now() > until) {
                      std::fprintf(stderr, "%s\n", what.c_str());
                      std::fflush(stderr);
                      _exit(1);
                  }
                  wake.wait_for(lock, std::chrono::milliseconds(100));
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    void Arm(const std::string& waitingFor, int seconds)
    {
        std::lock_guard<std::mutex> lock(mutex);
        what = waitingFor;
        until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        armed = true;
    }
    void Disarm()
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed = false;
    }

  private:
    std::mutex mutex;
    std::condition_variable wake;
    std::string what;
    std::chrono::steady_clock::time_point until;
    bool armed = false, stop = false;
    std::thread thread;
};

// The program's one watchdog.
inline Watchdog& Dog()
{
    static Watchdog dog;
    return dog;
}
