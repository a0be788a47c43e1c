// The test-run tests need the toolkit's application object: the diagnostic
// receiver's alerts run offscreen, answered by the scripted responder.
#include "ResponderTestMain.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {});
}
