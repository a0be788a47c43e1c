// The growable byte buffer in which property-list text is built and parsed,
// and through which whole files are loaded, enciphered and saved.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_Types.h"

#include <cstdio>

class FileClass;

// One-shot option of the next ReadText.
class BufferParams
{
  public:
    BufferParams() { Reset(); }
    void Reset() { readThroughSkips = 0; }

    unsigned char readThroughSkips;
};

extern BufferParams buffPARAMS;

// A file larger than this is refused by LoadFile.
const long kMaxTextFileSize = 64L * 1024 * 1024;

class TextBuffer
{
  public:
    TextBuffer();
    // A buffer of `size` bytes to begin with: one that a file's whole text
    // fills at once (LoadFile) needs none zero-filled first.
    explicit TextBuffer(long size);
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void Init(long size);
    unsigned char* Start() { return block; }
    unsigned char* Read() { return block ? readPos : nullptr; }
    unsigned char* DataEnd() { return block ? dataEnd : nullptr; }
    long DataSize() const { return block ? long(dataEnd - block) : 0; }
    long BuffSize() const { return block ? long(blockEnd - block) : 0; }

    void SetPos(long offset);
    void OffsPos(long delta);
    void EndPos() { SetPos(DataSize()); }
    long GetPos() const { return block ? long(readPos - block) : -1; }
    void SetRead(unsigned char* p);

    Boolean CheckSkipChar(unsigned char c);
    void AddSkipChar(unsigned char c);
    void RemoveSkipChar(unsigned char c);
    void DefaultSkipChars();
    unsigned char* SkipSpace(unsigned char** p);

    unsigned char ReadChar();
    void ReadText(unsigned char* out, unsigned char ignoreSkip);
    long ReadData(void* dst, long count);
    long CheckDataSize();
    long FindText(const unsigned char* pattern, unsigned char wholeWord, unsigned char setPos,
                  unsigned char caseSensitive);
    long FindChar(unsigned char c, unsigned char setPos);
    long ReadNum();
    void DeleteNum();

    void WriteData(const void* src, long count);
    void WriteChar(unsigned char c) { WriteData(&c, 1); }
    void WriteText(const unsigned char* text);
    void WriteNum(long value);
    unsigned char* DeleteChars(long count);
    void CryptData(const unsigned char* password);
    // Writes the text as name + ".plist" on the desktop, as PlistTag::ExportFile does.
    short ExportFile(const char* name);

    // 0; -1 for a null stream (fatal), a short read or a file over
    // kMaxTextFileSize. length 0: the whole file; -1: a big-endian length
    // read from the stream first; otherwise that many bytes.
    short LoadFile(FILE* file, long length);
    // 0; -1 for a null stream (fatal); -2 when a write or the flush fails.
    short SaveFile(FILE* file);
    short LoadData(const char* src, long length);
    // The same on the data of a file opened with OpenFile (FileClass). Loading
    // takes the whole file: 0, or the file layer's error (nothing loaded) and
    // -1 for a file over kMaxTextFileSize. Saving replaces the file's data
    // through the safe-save path: 0, or the file layer's error with the old
    // data kept. A null or closed file is fatal.
    short LoadFile(FileClass* file);
    short SaveFile(FileClass* file);

  private:
    void NeedBlock(const char* where);

    unsigned char* block;
    unsigned char* blockEnd;
    unsigned char* readPos;
    unsigned char* dataEnd;
    Array<unsigned char> skipChars;
    // skipChars as a table, and the characters that end a text read (the
    // skip characters and line ends): every key and value of a property list
    // is read through them.
    unsigned char isSkip[256];
    unsigned char endsText[256];
    void SkipCharsChanged();
};
