// Image files imported into the sky-map editor through its Import button and
// dropped on its wells, on the sample game; the responder answers dialogs.
#include "ResponderTestMain.h"
#include "editor/skymaps/SkyMapsKit.h"

int main(int argc, char** argv)
{
    return testmain::Run(argc, argv, {},
                         [] { ::testing::AddGlobalTestEnvironment(new editortest::SkyMapsEnvironment); });
}
