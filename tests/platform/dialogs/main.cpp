// Dialog tests run the real dialogs offscreen; the scripted responder answers
// them, and a dialog nobody answered fails the test that opened it.
#include "ResponderTestMain.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {.engineNib = true});
}
