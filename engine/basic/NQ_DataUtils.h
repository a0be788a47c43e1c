// The forms in which the engine stores blocks of bytes: the RC4 stream
// cipher keyed by a password mixed with the key mask, the packed form
// (big-endian length and PackBits chunks of 127 bytes) and base64 text
// without line breaks. The level, piece-set and options files depend on the
// exact bytes these produce.
#pragma once

#include "NQ_Types.h"

// ---- cipher ---------------------------------------------------------------

// RC4 over `length` bytes in place with a length-prefixed key (at most 31
// characters); the same call deciphers. Fewer than 32 bytes is fatal, and an
// empty key changes nothing.
void Crypt(char* data, long length, const unsigned char* key);

// Crypt keyed by the password with each character mixed with the key mask.
void CryptData(char* data, long length, const unsigned char* password);

// An RC4 stream of its own for each salt and place under one password: keyed
// by the password mixed with the key mask, then the salt and the place, its
// first 3072 bytes dropped (they betray the key). Things the editor enciphers
// for itself under a levels file's password take a salt or place each, so
// that no two share a stream, nor any shares the password's own (the files
// the game reads, through CryptData).
class SaltedCipher
{
  public:
    SaltedCipher(const unsigned char* password, const void* salt, size_t saltSize, UInt64 place);
    ~SaltedCipher();
    SaltedCipher(const SaltedCipher&) = delete;
    SaltedCipher& operator=(const SaltedCipher&) = delete;
    // Enciphers (or deciphers) the next `length` bytes of the stream in place.
    void Apply(char* data, size_t length);

  private:
    unsigned char state[256];
    unsigned char i = 0, j = 0;
};

// The key mask is a built-in secret read from the settings file at start-up.
// SetKeyMask takes a length-prefixed text of exactly 31 lower-case ASCII
// letters and digits: 0, or -1 (nothing stored) for anything else.
short SetKeyMask(const unsigned char* mask);
Boolean KeyMaskLoaded();
void ClearKeyMask();

// Zeroes `size` bytes that held a secret (a password, a key, deciphered
// text) through volatile writes, which the compiler may not drop as dead.
void SecureZero(void* bytes, size_t size);

// ---- packing --------------------------------------------------------------

// The packed block of `length` bytes of src: 4-byte big-endian length, then
// PackBits of each 127-byte chunk. A new[] block the caller deletes, its size
// in *packedSize; null when memory runs out.
Ptr CompressData(const void* src, long length, long* packedSize);
// The most bytes the packed block of `length` bytes takes.
long PackedSizeMost(long length);
// The packed block of CompressData written into `out`, which has room for
// PackedSizeMost(length) bytes; gives its size.
long CompressDataInto(const void* src, long length, unsigned char* out);

enum { kExpandNoMemory = -1, kExpandMalformed = -2 };

// Unpacks a packed block of `packedSize` bytes into a new[] block of exactly
// the stated length (in *length). Never reads past packedSize and never
// writes past the stated length. Null on failure with *error set to
// kExpandNoMemory or kExpandMalformed (too short, ends early, a run beyond the
// stated length, or a length the input cannot produce).
Ptr ExpandData(const void* packed, long packedSize, long* length, short* error);
// The same bytes written in turn into `partCount` blocks of `partSize` bytes
// the caller has, which take the first partCount * partSize of them; the rest
// of the stated length is unpacked and checked but not kept. Blocks that are
// `zeroed` (new ones: the program's memory comes zero-filled) are not written
// where a run repeats a zero, so that pages only zeros would go to are never
// touched. The stated length, or -1 with *error set to kExpandMalformed as
// ExpandData would (or when the stated length does not fill the blocks).
long ExpandDataInto(const void* packed, long packedSize, unsigned char* const* parts, unsigned long partSize,
                    int partCount, bool zeroed, short* error);

// ---- base64 ---------------------------------------------------------------

unsigned int base64_encodeSizeNeeded(unsigned int n);
unsigned int base64_decodeSizeNeeded(unsigned int n);
// Encodes `length` bytes (negative: src as a C string) into dst and ends it
// with a NUL; the number of characters, or -1 when more than maxOut would be
// needed (negative maxOut: no practical limit).
int base64_encode(const void* src, char* dst, int length, int maxOut);
// Decodes at most `length` characters (negative: a C string), stopping at
// '=' or any byte outside the alphabet; the number of bytes, or -1 when more
// than maxOut would be written.
int base64_decode(const char* src, void* dst, int length, int maxOut);
bool is_base64(unsigned char c);

// ---- bit and byte tools ---------------------------------------------------

long CalcChecksum(char* data, long length);
Boolean TestBit(void* block, long n);
void SetBit(void* block, long n);
void ClearBit(void* block, long n);
unsigned long ReadBits(void* block, long first, unsigned long count);
unsigned long SetBits(void* block, long first, unsigned long count, unsigned long value);
// `size` bytes of the block; a block's size is not known here, so 0 does nothing.
void SwapShortBytes(void* block, long size);
