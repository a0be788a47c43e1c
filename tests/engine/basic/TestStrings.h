// Helpers for building and reading length-prefixed strings in tests.
#pragma once

#include <cstring>
#include <string>

// A length-prefixed copy of text (up to 255 bytes).
struct P
{
    unsigned char s[256];
    explicit P(const std::string& text)
    {
        std::memset(s, 0xEE, sizeof s);
        s[0] = static_cast<unsigned char>(text.size());
        std::memcpy(s + 1, text.data(), text.size());
    }
    operator unsigned char*() { return s; }
};

inline std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}
