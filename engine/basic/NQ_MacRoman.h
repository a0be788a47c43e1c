// Mac Roman, the text of every length-prefixed string, to and from UTF-8, the
// text of file names and the toolkit. This is the one place the two meet.
#pragma once

#include "NQ_Types.h"

#include <string>
#include <string_view>

// Every byte has a character, so this cannot fail.
std::string MacRomanToUTF8(const unsigned char* bytes, std::size_t n);
std::string MacRomanToUTF8(std::string_view bytes);
std::string PStrToUTF8(const unsigned char* s);

// Decomposed input (a letter followed by its combining accent, as names copied
// from a Mac arrive) is composed first. False, with out unchanged, for invalid
// UTF-8 or a character that Mac Roman does not have: nothing is substituted.
bool UTF8ToMacRoman(std::string_view utf8, std::string& out);
// The first character of the text that Mac Roman does not have (composed as
// UTF8ToMacRoman composes), as the UTF-8 it was typed in; a byte that is no
// UTF-8 shows as "\xNN". Empty when the whole text converts.
std::string FirstUnstorableCharacter(std::string_view utf8);
// For showing a name that has no Mac Roman form: every character Mac Roman
// does not have, and every byte that is no UTF-8, shows as '?'.
std::string UTF8ToMacRomanShown(std::string_view utf8);
// A file's name for showing in UTF-8, each character its own: a byte that is
// no UTF-8, and a control character, shows as "\xNN" (its value in hex), so
// that names that differ never read alike.
std::string DiskNameShown(std::string_view name);
// The same into a length-prefixed string of at most maxLength characters
// (31 for a Str31, 255 for a Str255); false, with dst unchanged, when longer.
bool UTF8ToPStr(std::string_view utf8, unsigned char* dst, unsigned maxLength = 255);

// The Unicode character of one Mac Roman byte.
char32_t MacRomanToUnicode(UInt8 byte);
// The Mac Roman byte of a Unicode character; false when there is none.
bool UnicodeToMacRoman(char32_t c, UInt8* byte);

// The name form of the file system: UTF-16 with a length, accented letters
// decomposed into a base letter and its combining mark.
enum { kHFSNameMax = 255 };
// Writes the HFS form of one Mac Roman byte into out; gives the number of
// units written (1, or 2 for a decomposed letter).
int MacRomanToHFSUnicode(UInt8 byte, char16_t out[2]);
// The Mac Roman bytes of n HFS units, decomposed or not. False, with out
// unchanged, for a character that Mac Roman does not have.
bool HFSUnicodeToMacRoman(const char16_t* units, std::size_t n, std::string& out);
