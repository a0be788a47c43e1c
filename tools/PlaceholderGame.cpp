// Stands in for the game until the test-run receiver exists: shows what it
// was started with.
#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("Tarnhollow (sample game) started with %d argument(s)\n", argc - 1);
    for (int i = 1; i < argc; i++)
        std::printf("  %d: %s\n", i, argv[i]);
    return 0;
}
