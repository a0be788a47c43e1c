// LoadEncryptedFile on arbitrary file contents, with a password and without.
// The key mask here is made up for fuzzing; the shipped one is a setting.
#include "NQ_DataUtils.h"
#include "NQ_PLISTs.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned char kMask[] = "\x1f"
                                         "fuzzmaskfuzzmaskfuzzmaskfuzzmas";
    static const unsigned char kPassword[] = "\x04"
                                             "Seed";
    static const unsigned char kNone[] = "";
    if (!KeyMaskLoaded()) SetKeyMask(kMask);

    FILE* file = std::tmpfile();
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    for (const unsigned char* password : {kPassword, kNone}) {
        std::rewind(file);
        PlistTag root;
        root.LoadEncryptedFile(file, password);
        root.DeleteChildren();
    }
    std::fclose(file);
    return 0;
}
