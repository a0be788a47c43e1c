// The soak: the editor started once on a copy of the installed sample game,
// offscreen, then driven through thousands of random designer actions while
// its memory, files and windows are checked after every one.
#include "ResponderTestMain.h"
#include "soak/SoakRun.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv)
{
#if defined(__SANITIZE_ADDRESS__)
    // The editor keeps its menus and start-up pixel maps until the process
    // ends, as the editor's own test programs note: no leak check here either.
    __lsan_disable();
#endif
    return testmain::Run(argc, argv, {}, [] { NQP_ResponderSetFailureHook(soak::NoteUnanswered); });
}
