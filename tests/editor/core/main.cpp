// The editor's start-up pieces, tested one by one offscreen: dialogs are
// answered by the scripted responder, fatal reports run in death tests.
#include "ResponderTestMain.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {.threadsafeDeaths = true});
}
