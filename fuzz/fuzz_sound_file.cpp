// Sound-file loading on arbitrary bytes: the Ogg Vorbis reader, the loader
// with its conversion to the preferences' limits, and the mono upload path.
#include "NQ_Audio.h"
#include "NQ_AudioPreferences.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static const std::string& ScratchPath()
{
    static std::string path = [] {
        char tmpl[] = "/tmp/fuzz-sound-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        std::atexit([] { unlink(ScratchPath().c_str()); });
        return std::string(tmpl);
    }();
    return path;
}

// Reads every byte handed to OpenAL, so that ASan sees any read past a block.
static UInt8 TouchUpload(ALSound*, int, int, void* samples, UInt32 bytes, UInt32)
{
    volatile UInt8 sum = 0;
    for (UInt32 i = 0; i < bytes; i++)
        sum = UInt8(sum + static_cast<UInt8*>(samples)[i]);
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ScratchPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    CompressedSound reader;
    if (reader.Load(path.c_str())) {
        reader.Length();
        reader.Done();
    }

    // Default limits, then 8-bit mono at a low rate, so both header kinds
    // and the resampling paths are taken.
    for (int pass = 0; pass < 2; pass++) {
        audioPREFS.Defaults();
        if (pass) {
            audioPREFS.sampSize = 8;
            audioPREFS.stereo = 0;
            audioPREFS.sampRate = 11025u << 16;
        }
        NQSndCommand command;
        if (LoadSoundFile(&command, path.c_str()) == 0)
            SetupALSound(nullptr, &command.command, 0, TouchUpload);
    }
    audioPREFS.Defaults();
    return 0;
}
