// Whether the GL tests may skip: without an X display they skip when run by
// hand, and fail where a display is required (TARN_REQUIRE_DISPLAY, set by
// ./test.sh, which always runs the suite under an X server).
#pragma once

#include <cstdlib>
#include <string>

inline bool HasDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

inline bool DisplayRequired()
{
    const char* r = std::getenv("TARN_REQUIRE_DISPLAY");
    return r && *r && std::string(r) != "0";
}
