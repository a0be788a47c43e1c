/*
 * Encodes short sine tones into real Ogg Vorbis files, edits and parses Ogg pages byte by byte,
 * and puts the audio engine back to a known state. Files are written into one temporary folder
 * that lives as long as the process and is removed at exit. An altered copy starts from a file
 * already written: its bytes are read back, the last page is patched and re-checksummed, and the
 * result is saved under a new name. The audio reset is independent of the file helpers.
 */
#include "sound_fixtures.h"

#include "NQ_Audio.h"
#include "NQ_AudioPreferences.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

namespace fs = std::filesystem;

namespace {
struct TempDir
{
    std::string path;
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "tarn-sound-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        // mkdtemp needs a writable, null-terminated string, because it replaces the six X
        // characters in place. If it fails, path stays empty and the destructor removes nothing.
        buf.push_back(0);
        if (mkdtemp(buf.data())) path = buf.data();
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};
} // namespace

std::string FixtureDir()
{
    // Made on the first call and destroyed at exit, so later calls return the same folder.
    static TempDir dir;
    return dir.path;
}

static void WritePage(FILE* f, const ogg_page& og)
{
    std::fwrite(og.header, 1, size_t(og.header_len), f);
    std::fwrite(og.body, 1, size_t(og.body_len), f);
}

std::string WriteOgg(const std::string& name, const OggShape& shape)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, shape.channels, shape.rate, 0.3f) != 0) {
        vorbis_info_clear(&vi);
        return "";
    }
    std::string path = FixtureDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        vorbis_info_clear(&vi);
        return "";
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    // The identification packet belongs to the encoder, so it is patched in a copy; ident has to
    // live until ogg_stream_packetin has copied it.
    std::vector<unsigned char> ident(header.packet, header.packet + header.bytes);
    if (shape.headerRate) {
        uint32_t r = uint32_t(shape.headerRate);
        // The sample rate is a little-endian 32-bit field at byte 12 of the identification header.
        // 44100 (0xAC44) becomes 44 AC 00 00. The audio is still encoded at shape.rate.
        for (int i = 0; i < 4; i++)
            ident[12 + i] = (unsigned char)(r >> (8 * i));
        header.packet = ident.data();
    }
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    // Flushing here ends the header pages, so the first audio packet begins on a page of its own,
    // as Vorbis requires.
    while (ogg_stream_flush(&os, &og))
        WritePage(f, og);

    long written = 0;
    bool eos = false;
    while (!eos) {
        // The default 2205 frames go in as 1024, 1024 and 157; the next pass has n = 0 and signals
        // the end.
        long n = shape.frames - written < 1024 ? shape.frames - written : 1024;
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (long i = 0; i < n; i++)
                for (int c = 0; c < shape.channels; c++)
                    buf[c][i] = 0.5f * float(std::sin(double(written + i) * (0.05 + 0.02 * c)));
            vorbis_analysis_wrote(&vd, int(n));
            written += n;
        } else {
            // Zero samples tells the encoder that the input is over. The loop ends once the page
            // carrying the end-of-stream flag is written.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Short pages, so that even a small file has several.
                while (ogg_stream_flush_fill(&os, &og, 512)) {
                    WritePage(f, og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    while (ogg_stream_flush(&os, &og))
        WritePage(f, og);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    std::fclose(f);
    return path;
}

std::string WithLastGranule(const std::string& from, const std::string& name, int64_t granule)
{
    std::vector<uint8_t> bytes = ReadBytes(from);
    size_t page = 0, last = 0;
    while (page + 27 <= bytes.size() && std::memcmp(&bytes[page], "OggS", 4) == 0) {
        last = page;
        size_t segments = bytes[page + 26], body = 0;
        for (size_t i = 0; i < segments; i++)
            body += bytes[page + 27 + i];
        // A page is a 27-byte header, one length byte per segment, then the body: two segments of
        // 255 and 45 bytes make 27 + 2 + 300 = 329. After the loop, page is the end of the last
        // page.
        page += 27 + segments + body;
    }
    for (int i = 0; i < 8; i++)
        bytes[last + 6 + size_t(i)] = uint8_t(uint64_t(granule) >> (8 * i));
    ogg_page og;
    og.header = &bytes[last];
    og.header_len = long(27 + bytes[last + 26]);
    og.body = &bytes[last] + og.header_len;
    og.body_len = long(page - last) - og.header_len;
    // The checksum covers the granule field too, so it is set after the patch. og points into
    // bytes, so the new value lands in what is written out.
    ogg_page_checksum_set(&og);
    return WriteBytes(name, bytes);
}

std::vector<OggPage> OggPages(const std::vector<uint8_t>& bytes)
{
    std::vector<OggPage> pages;
    size_t page = 0;
    while (page + 27 <= bytes.size() && std::memcmp(&bytes[page], "OggS", 4) == 0) {
        int64_t granule = 0;
        for (int i = 0; i < 8; i++)
            granule |= int64_t(bytes[page + 6 + size_t(i)]) << (8 * i);
        size_t segments = bytes[page + 26], body = 0;
        for (size_t i = 0; i < segments; i++)
            body += bytes[page + 27 + i];
        page += 27 + segments + body;
        // page has already moved on, so the stored offset is the end of this page and the start of
        // the next.
        pages.push_back({page, granule});
    }
    return pages;
}

std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = FixtureDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ResetAudio()
{
    // The null device, unless the environment already chose one.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Has to follow the setenv above, since OpenAL Soft reads the driver choice when it starts up.
    InitAudio();
    DisposeALSources();
    for (int i = 0; i < kNumALSources; i++) {
        alSourceRESERVED[i] = 0;
        playedBuffer[i] = 0;
    }
    curALSOURCE = 0;
    audioPREFS.Defaults();
    audioPREFS.Init();
    // The fields run top, left, bottom, right: 640 wide and 480 high, the size the position tests
    // count on.
    Rect r{0, 0, 480, 640};
    SetupSound2DRect(&r);
}
