// Image import and file drops need the toolkit's application object: its
// image readers are plug-ins, and drops go to real windows offscreen.
#include "ResponderTestMain.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {});
}
