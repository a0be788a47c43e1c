// The text buffer: one block, one position for reading and writing, and the
// skip characters that end a token.
#include "NQ_TextUtils.h"

#include "NQ_DataUtils.h"
#include "NQ_Engine.h"
#include "NQ_Report.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

// Keeps a growing byte block that text is parsed from and edited in, and moves it to and from
// files. Loads replace the block and put the position at its start; reads, searches and edits then
// work from that position, and most of them move it. Two lookup tables, rebuilt whenever the skip
// list changes, decide where tokens end. Data lies between the block's start and dataEnd, with
// spare room up to blockEnd. Growing or reloading frees the old block, so pointers into it do not
// outlive such a call.
BufferParams buffPARAMS;

// The default size of a new buffer, and the unit WriteData grows it by.
static const long kBlockStep = 32768;
static const unsigned char kCR = 0x0D, kLF = 0x0A;

// A block for `size` bytes, zero-filled unless the caller writes every one
// (a file read in whole); FreeBlock frees both. A large file's text is in
// whole large pages where the system gives them.
static unsigned char* NewBlock(long size, bool zeroed = true)
{
    // At least one byte is asked for, so an empty buffer still has a block and a null pointer can
    // only mean that memory ran out.
    const size_t bytes = size_t(size > 0 ? size : 1);
    if (!zeroed || bytes >= size_t(1) << 20) {
        auto* p = static_cast<unsigned char*>(NewBlockForOverwrite(bytes));
        if (p && zeroed) std::memset(p, 0, bytes);
        return p;
    }
    return static_cast<unsigned char*>(NewZeroBlock(bytes));
}

TextBuffer::TextBuffer() : TextBuffer(kBlockStep) {}

// The pointers must be null before Init runs, because Init frees whatever block it finds.
TextBuffer::TextBuffer(long size)
    : block(nullptr), blockEnd(nullptr), readPos(nullptr), dataEnd(nullptr), skipChars(0)
{
    Init(size);
    DefaultSkipChars();
}

TextBuffer::~TextBuffer()
{
    FreeBlock(block);
    block = blockEnd = readPos = dataEnd = nullptr;
}

// Drops the old contents and leaves an empty, zero-filled buffer with room for size bytes; a
// negative size counts as 0. When memory runs out, all four pointers stay null, which the other
// methods test for.
void TextBuffer::Init(long size)
{
    if (size < 0) size = 0;
    FreeBlock(block);
    block = blockEnd = readPos = dataEnd = nullptr;
    block = NewBlock(size);
    if (!block) {
        ErrorDialog("Not enough memory to initialize text buffer.", "", 0, 1);
        return;
    }
    readPos = dataEnd = block;
    blockEnd = block + size;
}

// Only reports; the callers test block again afterwards and return an empty result.
void TextBuffer::NeedBlock(const char* where)
{
    if (!block) ErrorDialog("The text buffer is \"nil.\"", where, 0, 1);
}

// Clamps the offset to the data, not to the room: with 10 bytes of data, 25 gives 10 and -3 gives
// 0.
void TextBuffer::SetPos(long offset)
{
    if (!block) return;
    long size = DataSize();
    if (offset < 0) offset = 0;
    if (offset > size) offset = size;
    readPos = block + offset;
}

void TextBuffer::OffsPos(long delta)
{
    if (!block) return;
    SetPos(long(readPos - block) + delta);
}

// Takes the pointer unchecked, so p must lie between the block's start and dataEnd: the readers
// compute dataEnd - readPos from it.
void TextBuffer::SetRead(unsigned char* p)
{
    if (block) readPos = p;
}

// ---- skip characters -------------------------------------------------------

Boolean TextBuffer::CheckSkipChar(unsigned char c)
{
    return isSkip[c];
}

// Must follow every change to skipChars, since the scans look only at the tables. isSkip holds the
// skip characters alone; endsText adds CR and LF, so that ReadText also stops at a line's end.
void TextBuffer::SkipCharsChanged()
{
    std::memset(isSkip, 0, sizeof isSkip);
    for (UInt32 i = 0; i < skipChars.Size(); i++)
        isSkip[skipChars.data[i]] = 1;
    std::memcpy(endsText, isSkip, sizeof endsText);
    endsText[kCR] = endsText[kLF] = 1;
}

// Duplicates are not filtered: a character added twice has two entries, and stays a skip character
// until RemoveSkipChar has taken out both.
void TextBuffer::AddSkipChar(unsigned char c)
{
    skipChars.Resize(skipChars.Size() + 1, 0);
    skipChars[skipChars.Size() - 1] = c;
    SkipCharsChanged();
}

void TextBuffer::RemoveSkipChar(unsigned char c)
{
    UInt32 n = skipChars.Size();
    for (UInt32 i = 0; i < n; i++)
        if (skipChars[i] == c) {
            skipChars.RemoveEntries(i, 1);
            SkipCharsChanged();
            return;
        }
}

void TextBuffer::DefaultSkipChars()
{
    skipChars.Dispose();
    skipChars.SetName("skipChar", -1);
    SkipCharsChanged();
    const unsigned char defaults[] = {',', ';', ' ', 0xCA, '\t'};
    for (unsigned char c : defaults)
        AddSkipChar(c);
}

// With p given, scanning starts at *p, which must point into this block, and *p receives the new
// position. Text made up only of skip characters leaves the position at dataEnd.
unsigned char* TextBuffer::SkipSpace(unsigned char** p)
{
    if (!block) return nullptr;
    if (p) SetPos(long(*p - block));
    while (readPos < dataEnd && isSkip[*readPos])
        readPos++;
    if (p) *p = readPos;
    return readPos;
}

// ---- reading ---------------------------------------------------------------

unsigned char TextBuffer::ReadChar()
{
    NeedBlock("TextBuffer::ReadChar()");
    if (!block || readPos >= dataEnd) return 0;
    return *readPos++;
}

// Gives the text up to the next ending character as a length-prefixed string. The ending character
// is not consumed, so the caller must step over it or the next call reads nothing. From "red,blue"
// with ',' as a skip character it gives "red" and stops at the comma; with ignoreSkip set it gives
// all 8 characters.
void TextBuffer::ReadText(unsigned char* out, unsigned char ignoreSkip)
{
    // The global setting has to be read before Reset is called on it.
    if (buffPARAMS.readThroughSkips == 1) ignoreSkip = 1;
    buffPARAMS.Reset();
    NeedBlock("TextBuffer::ReadText()");
    long n = 0;
    if (block) {
        // The reading done in locals: a property list's every key and value
        // come through here.
        static const auto kLineEnds = [] {
            std::array<unsigned char, 256> t{};
            t[kCR] = t[kLF] = 1;
            return t;
        }();
        const unsigned char* ends = ignoreSkip ? kLineEnds.data() : endsText;
        const unsigned char* p = readPos;
        // At most 254 characters are taken, so out needs 255 bytes; the rest of a longer text
        // stays for the next call.
        const long room = std::min<long>(long(dataEnd - readPos), 254);
        while (n < room && !ends[p[n]]) {
            out[n + 1] = p[n];
            n++;
        }
        readPos += n;
    }
    out[0] = (unsigned char)n;
}

// Gives the number of bytes passed over, which is less than count near the end of the data. A null
// dst skips them without copying.
long TextBuffer::ReadData(void* dst, long count)
{
    NeedBlock("TextBuffer::ReadData()");
    if (!block || count <= 0) return 0;
    long avail = long(dataEnd - readPos);
    if (count > avail) count = avail;
    if (dst) std::memcpy(dst, readPos, count);
    readPos += count;
    return count;
}

// Measures the distance to the next skip character or the end without moving. It uses isSkip, so
// CR and LF count as text unless they are skip characters, and ReadText's length limit does not
// apply.
long TextBuffer::CheckDataSize()
{
    NeedBlock("TextBuffer::CheckDataSize()");
    if (!block) return 0;
    unsigned char* p = readPos;
    while (p < dataEnd && !isSkip[*p])
        p++;
    return long(p - readPos);
}

// Bytes from 0x80 up are not word characters, so an accented letter ends a word for FindText.
static bool WordChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

static unsigned char FoldASCII(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c;
}

// Searches from the position onward and gives the offset just past the match, counted from the
// block's start: "<dict>" in "ab<dict>" gives 8. Without a match it gives -1 and the position
// stays, whatever setPos says.
long TextBuffer::FindText(const unsigned char* pattern, unsigned char wholeWord, unsigned char setPos,
                          unsigned char caseSensitive)
{
    NeedBlock("TextBuffer::FindText()");
    if (!block || !pattern || pattern[0] == 0) return -1;
    long n = pattern[0];
    const unsigned char* pat = pattern + 1;
    for (unsigned char* p = readPos; p + n <= dataEnd; p++) {
        // The first byte by memchr when exact: the reader searches for '<' a lot.
        if (caseSensitive) {
            // The length covers just the starts where the whole pattern still fits: 10 bytes left
            // and a pattern of 6 leave 5 starts. This keeps the memcmp below inside the data.
            p = (unsigned char*)std::memchr(p, pat[0], size_t(dataEnd - p - n + 1));
            if (!p) return -1;
            if (n > 1 && std::memcmp(p + 1, pat + 1, size_t(n - 1)) != 0) continue;
        } else {
            long k = 0;
            while (k < n && FoldASCII(p[k]) == FoldASCII(pat[k]))
                k++;
            if (k < n) continue;
        }
        if (wholeWord) {
            // Looks back to the block's start rather than the position, so a search begun in
            // mid-word does not take the rest of that word for a whole one. The edges of the data
            // count as word ends.
            if (p > block && WordChar(p[-1])) continue;
            if (p + n < dataEnd && WordChar(p[n])) continue;
        }
        long offset = long(p + n - block);
        if (setPos) readPos = p + n;
        return offset;
    }
    return -1;
}

// Like FindText, gives the offset past the character found, or -1.
long TextBuffer::FindChar(unsigned char c, unsigned char setPos)
{
    NeedBlock("TextBuffer::FindChar()");
    if (!block) return -1;
    unsigned char* p = (unsigned char*)std::memchr(readPos, c, size_t(dataEnd - readPos));
    if (!p) return -1;
    if (setPos) readPos = p + 1;
    return long(p + 1 - block);
}

static bool Digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Skips to the next digit and reads the run of digits, stopping behind it: "x42,7" gives 42 with
// the position at the comma. A minus sign is skipped like other text. Without digits the result is
// 0 and the position is at the end.
long TextBuffer::ReadNum()
{
    NeedBlock("TextBuffer::ReadNum()");
    if (!block) return 0;
    while (readPos < dataEnd && !Digit(*readPos))
        readPos++;
    Str255 digits;
    digits[0] = 0;
    while (readPos < dataEnd && Digit(*readPos)) {
        // Digits past the 255 a Str255 can hold are passed over but not stored.
        if (digits[0] < 255) digits[++digits[0]] = *readPos;
        readPos++;
    }
    if (digits[0] == 0) return 0;
    SInt32 value = 0;
    NQ_StringToNum(digits, &value);
    return value;
}

// Removes the next run of digits and leaves the position where it began. Without digits, the
// position ends at dataEnd and nothing is removed.
void TextBuffer::DeleteNum()
{
    NeedBlock("TextBuffer::DeleteNum()");
    if (!block) return;
    while (readPos < dataEnd && !Digit(*readPos))
        readPos++;
    unsigned char* p = readPos;
    while (p < dataEnd && Digit(*p))
        p++;
    DeleteChars(long(p - readPos));
}

// ---- writing ---------------------------------------------------------------

void TextBuffer::WriteData(const void* src, long count)
{
    NeedBlock("TextBuffer::WriteData()");
    if (!block || count <= 0) return;
    long size = DataSize(), pos = long(readPos - block), cap = BuffSize();
    if (size + count > cap) {
        // Rounds the shortage up to whole steps: with 32760 of 32768 bytes used, writing 10 is 2
        // short and adds one step, giving 65536.
        long newCap = cap + ((size + count - cap + kBlockStep - 1) / kBlockStep) * kBlockStep;
        unsigned char* grown = NewBlock(newCap);
        if (!grown) {
            ErrorDialog("Not enough memory to expand buffer size.", "TextBuffer::WriteData()", 0, 1);
            return;
        }
        std::memcpy(grown, block, pos);
        std::memcpy(grown + pos + count, readPos, size - pos);
        // The old block goes only after the copy: src may lie in it.
        std::memcpy(grown + pos, src, count);
        FreeBlock(block);
        block = grown;
        blockEnd = block + newCap;
        readPos = block + pos;
        dataEnd = block + size;
    } else {
        // The tail must move before the copy, which would otherwise overwrite it; memmove is
        // needed because the two ranges can overlap.
        if (readPos < dataEnd) std::memmove(readPos + count, readPos, size - pos);
        std::memcpy(readPos, src, count);
    }
    readPos += count;
    dataEnd += count;
}

void TextBuffer::WriteText(const unsigned char* text)
{
    if (text) WriteData(text + 1, text[0]);
}

void TextBuffer::WriteNum(long value)
{
    Str255 text;
    NQ_NumToString(SInt32(value), text);
    WriteText(text);
}

// Removes up to count bytes after the position and gives the new end of the data. Deleting 3 at
// offset 2 of "abcdef" leaves "abf".
unsigned char* TextBuffer::DeleteChars(long count)
{
    NeedBlock("TextBuffer::DeleteChars()");
    if (!block) return nullptr;
    long after = long(dataEnd - readPos);
    if (count > after) count = after;
    if (count <= 0) return dataEnd;
    std::memmove(readPos, readPos + count, after - count);
    dataEnd -= count;
    // Keep the bytes past the data as they started.
    std::memset(dataEnd, 0, count);
    return dataEnd;
}

void TextBuffer::CryptData(const unsigned char* password)
{
    NeedBlock("TextBuffer::CryptData()");
    // Works in place on all the data, wherever the position is. The "::" is needed to reach the
    // free function, which the method's own name hides.
    if (block) ::CryptData((char*)block, DataSize(), password);
}

// ---- files -----------------------------------------------------------------

short TextBuffer::LoadFile(FILE* file, long length)
{
    if (!file) {
        ErrorDialog("The file is closed.", "TextBuffer::LoadFile()", 0, 1);
        return -1;
    }
    if (length == 0) {
        if (std::fseek(file, 0, SEEK_END) != 0) return -1;
        long end = std::ftell(file);
        if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
        length = end;
    } else if (length == -1) {
        unsigned char be[4];
        if (std::fread(be, 1, 4, file) != 4) return -1;
        length = long((UInt32(be[0]) << 24) | (UInt32(be[1]) << 16) | (UInt32(be[2]) << 8) | UInt32(be[3]));
    }
    // Checked before the old block is freed, so a refused length keeps the old contents; a failure
    // after this point leaves the buffer empty.
    if (length < 0 || length > kMaxTextFileSize) return -1;
    // As Init, without zero-filling what the read fills.
    FreeBlock(block);
    block = blockEnd = readPos = dataEnd = nullptr;
    block = NewBlock(length, false);
    if (!block) {
        ErrorDialog("Not enough memory to initialize text buffer.", "", 0, 1);
        return -1;
    }
    readPos = dataEnd = block;
    blockEnd = block + length;
    if (length > 0 && std::fread(block, 1, size_t(length), file) != size_t(length)) {
        // A short read loads nothing.
        std::memset(block, 0, size_t(length));
        return -1;
    }
    dataEnd = block + length;
    return 0;
}

short TextBuffer::SaveFile(FILE* file)
{
    if (!file) {
        ErrorDialog("The import text file is \"nil.\"", "TextBuffer::SaveFile()", 0, 1);
        return -1;
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) return -2;
    size_t size = size_t(DataSize());
    if (size > 0 && std::fwrite(block, 1, size, file) != size) return -2;
    // Buffered bytes may reach the file only here, so a write error can first show up at the
    // flush.
    if (std::fflush(file) != 0) return -2;
    return 0;
}

// The fatal reports of the FileClass forms: a null or closed file. The
// message names the file.
static bool FileFormUsable(FileClass* file, const char* where)
{
    Str255 name = {0};
    if (file) file->GetName(name);
    std::string named(reinterpret_cast<const char*>(name + 1), name[0]);
    if (!file) {
        ErrorDialog(("The import text file \"" + named + "\" is nil.").c_str(), where, 0, 1);
        return false;
    }
    if (!file->isOpen) {
        ErrorDialog(("The import text file \"" + named + "\" is closed.").c_str(), where, 0, 1);
        return false;
    }
    return true;
}

short TextBuffer::LoadFile(FileClass* file)
{
    if (!FileFormUsable(file, "TextBuffer::LoadFile()")) return -1;
    SInt64 size = 0;
    OSErr err = GetOpenFileEOF(file, &size);
    if (err != noErr) return err;
    if (size > kMaxTextFileSize) return -1;
    Init(long(size));
    if (!block) return -1;
    err = ReadOpenFile(file, block, size);
    if (err != noErr) {
        // A failed read loads nothing.
        std::memset(block, 0, size_t(size));
        return err;
    }
    // Set only after a complete read, so a failed one leaves the buffer with no data.
    dataEnd = block + size;
    return 0;
}

short TextBuffer::SaveFile(FileClass* file)
{
    if (!FileFormUsable(file, "TextBuffer::SaveFile()")) return -1;
    if (!block) {
        ErrorDialog("The text buffer is \"nil.\"", "SaveTextBuffer()", 0, 1);
        return -1;
    }
    return ReplaceOpenFile(file, block, DataSize());
}

short TextBuffer::LoadData(const char* src, long length)
{
    // Init frees the old block first, so src must not point into this buffer.
    Init(length);
    if (!block) return -1;
    if (length > 0) std::memcpy(block, src, size_t(length));
    dataEnd = block + (length > 0 ? length : 0);
    return 0;
}
