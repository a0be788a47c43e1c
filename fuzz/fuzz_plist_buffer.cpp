// LoadBuffer on arbitrary text: whatever it accepts can be read with the
// accessors, saved and read again.
#include "NQ_PLISTs.h"
#include "NQ_TextUtils.h"

#include <cstdint>
#include <string>

// The accessors search a node's children in order; the first children of
// each node are read through them, all of them are visited.
const unsigned short kReadByName = 8;

static void Visit(PlistTag* tag)
{
    Str255 text;
    std::string s;
    long n;
    double d;
    unsigned char b;
    for (UInt32 i = 0; i < tag->NumChildren(); i++) {
        PlistTag* c = tag->GetChild(i);
        if (i < kReadByName) {
            const char* name = s.assign((const char*)c->name + 1, c->name[0]).c_str();
            tag->GetString(name, text, 0);
            tag->GetString255(name, text, 0);
            tag->GetNumber(name, &n, 0);
            tag->GetRealNumber(name, &d, 0);
            tag->GetBoolean(name, &b, 0);
            for (unsigned char expand = 0; expand < 2; expand++) {
                Ptr block = nullptr;
                long length = 0;
                if (tag->GetData(name, &block, &length, expand, nullptr) == 0) delete[] block;
            }
        }
        Visit(c);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextBuffer buffer;
    buffer.LoadData((const char*)data, long(size));
    PlistTag root;
    if (root.LoadBuffer(&buffer) == 0) {
        Visit(&root);
        TextBuffer saved;
        root.SaveBuffer(&saved);
        // The first tree goes before the second is read: a text of many keys
        // makes large trees.
        root.DeleteChildren();
        PlistTag again;
        again.LoadBuffer(&saved);
        again.DeleteChildren();
    }
    root.DeleteChildren();
    return 0;
}
