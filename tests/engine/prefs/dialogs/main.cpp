// The preferences windows run offscreen from the bundle's engine nib; the
// scripted responder answers them, and a dialog nobody answered fails the
// test that opened it.
#include "ResponderTestMain.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {.engineNib = true});
}
