// The help palette on a real GL (under xvfb-run).
#include "editor/GLPaletteKit.h"

int main(int argc, char** argv)
{
    return editortest::RunPaletteTests(argc, argv);
}
