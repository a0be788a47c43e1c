// A program of tests that runs on an X server of its own, under a window
// manager as on a designer's desktop (openbox, or the one TARN_KEYS_WM
// names): started, it starts itself again there (tests/scripts/with_wm.sh),
// marked by the environment variable `marker`, and the second start runs the
// tests.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editor/GLPaletteKit.h"

namespace editortest {

inline int RunOnAServerOfItsOwn(int argc, char** argv, const char* marker)
{
    if (!std::getenv(marker)) {
        setenv(marker, "1", 1);
        static char bash[] = "bash", script[] = TARN_WITH_WM, openbox[] = "openbox", size[] = "1280x800";
        // Under openbox unless TARN_KEYS_WM names another window manager.
        char* wm = std::getenv("TARN_KEYS_WM");
        if (!wm || !*wm) wm = openbox;
        static char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return 1;
        self[n] = 0;
        std::vector<char*> args{bash, script, wm, size, self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("bash", args.data());
        std::perror("bash " TARN_WITH_WM);
        return 1;
    }
    return RunPaletteTests(argc, argv);
}

} // namespace editortest
