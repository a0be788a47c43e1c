// The audio dialog tests run the real dialog offscreen; the scripted responder
// answers it, and a dialog nobody answered fails the test that opened it.
#include "ResponderTestMain.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {.engineNib = true});
}
