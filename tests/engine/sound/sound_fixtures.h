// Small Ogg Vorbis files made on the fly for the sound tests, and the
// shared set-up that opens the output on OpenAL Soft's null device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OggShape
{
    int channels = 1;
    long rate = 22050;
    long frames = 2205;
    long headerRate = 0; // when set, the stream's header claims this rate instead
};

// A folder of its own for each test program, removed at exit.
std::string FixtureDir();

// Writes a sine of the given shape; returns the path, or "" when the encoder
// refuses the format.
std::string WriteOgg(const std::string& name, const OggShape& shape);

// A copy of an Ogg file whose last page claims the given granule position
// (the stream's length in frames), with its checksum made good again.
std::string WithLastGranule(const std::string& from, const std::string& name, int64_t granule);

// Writes raw bytes to a file in the fixture folder.
std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);

// The pages of an Ogg stream in order: where each ends and its granule position
// (0 for the Vorbis header pages).
struct OggPage
{
    size_t end;
    int64_t granule;
};
std::vector<OggPage> OggPages(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// Opens the output and resets the pool and the preferences to a fresh start.
void ResetAudio();
