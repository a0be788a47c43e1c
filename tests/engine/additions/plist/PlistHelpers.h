// Small helpers shared by the property-list tests.
#pragma once

#include "NQ_PLISTs.h"
#include "NQ_TextUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

// Frees a tree whose root is a local: the destructor leaves the children.
struct Tree : PlistTag
{
    ~Tree() { DeleteChildren(); }
};

inline std::string PText(const unsigned char* p)
{
    return std::string((const char*)p + 1, p[0]);
}

// The whole tree in one line: type, key, value, data and children.
inline std::string Dump(PlistTag* t)
{
    std::string s = PText(t->type) + "|" + PText(t->name) + "|" + PText(t->value);
    if (t->data) s += "|data=" + std::string((const char*)t->data, size_t(t->dataSize));
    if (t->NumChildren()) {
        s += "{";
        for (unsigned short i = 0; i < t->NumChildren(); i++)
            s += Dump(t->GetChild(i)) + ";";
        s += "}";
    }
    return s;
}

inline std::string SaveText(PlistTag* t)
{
    TextBuffer b;
    t->SaveBuffer(&b);
    return std::string((const char*)b.Start(), size_t(b.DataSize()));
}

inline short LoadText(PlistTag* t, const std::string& text)
{
    TextBuffer b;
    b.LoadData(text.data(), long(text.size()));
    return t->LoadBuffer(&b);
}

// The lines joined with CR, as the writer ends them (no CR after the last).
inline std::string Lines(std::initializer_list<std::string> lines)
{
    std::string s;
    bool first = true;
    for (auto& l : lines) {
        if (!first) s += '\r';
        s += l;
        first = false;
    }
    return s;
}

inline FILE* TempWith(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

inline std::string FileBytes(FILE* f)
{
    std::string s;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}
