// The launcher tests need the toolkit's application object (its event loop
// reaps ended children, dialogs run offscreen answered by the scripted
// responder). Started with TARN_TEST_SLEEPER set, the program is instead the
// small application those tests launch: it waits to be ended.
#include <cstdlib>
#include <unistd.h>

#include "ResponderTestMain.h"

int main(int argc, char** argv)
{
    if (std::getenv("TARN_TEST_SLEEPER")) {
        sleep(60);
        return 0;
    }
    return testmain::Run(argc, argv, {.threadsafeDeaths = true});
}
