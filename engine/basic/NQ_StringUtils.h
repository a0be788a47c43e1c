// Length-prefixed (Str31/Str255) and C string functions, and the small string
// classes that convert between them and format texts on the spot.
//
// Length-prefixed strings hold Mac Roman text. The copying and joining
// functions return 0, or -1 for a null pointer or a result beyond the
// capacity; on -1 the destination is left exactly as it was.
#pragma once

#include "NQ_Types.h"

#include <cstring>
#include <string>
#include <type_traits>

// ---- length-prefixed strings ------------------------------------------------

SInt16 ClearString(unsigned char* s);
SInt16 CopyString(const unsigned char* src, unsigned char* dst);    // at most 31 characters
SInt16 CopyString255(const unsigned char* src, unsigned char* dst); // at most 255 characters
SInt16 AddString(const unsigned char* src, unsigned char* dst);     // result at most 31
SInt16 AddString255(const unsigned char* src, unsigned char* dst);  // result at most 255
SInt16 AddNumToString(SInt32 n, unsigned char* dst);
SInt16 AddNumToString255(SInt32 n, unsigned char* dst);
// Sort order of names: 'A'-'Z' folded to lower case, then unsigned bytes; the
// shorter of two equal beginnings first; an empty string before any other.
SInt16 CompString(const unsigned char* a, const unsigned char* b);
// Exact comparison: the case and diacritics flags are accepted and ignored.
Boolean NQ_EqualString(const unsigned char* a, const unsigned char* b, Boolean caseSens, Boolean diacSens);
inline Boolean EqualStr(const unsigned char* a, const unsigned char* b, Boolean caseSens = 0,
                        Boolean diacSens = 0)
{
    return NQ_EqualString(a, b, caseSens, diacSens);
}
Boolean EqualStr(const char* c, const unsigned char* p);
Boolean EqualStr(const unsigned char* p, const char* c);
Boolean EqualStr(const char* a, const char* b);
// True for a null pointer or a first byte of 0: serves both kinds of string.
Boolean EmptyString(const char* s);
Boolean EmptyString(const unsigned char* s);
void LowercaseString(unsigned char* s);
SInt16 CharInCStr(char c, const char* s);

// ---- conversions --------------------------------------------------------------

SInt16 CToPStr(const char* c, unsigned char* dst); // at most 255 characters; gives the length
void PToCStr(const unsigned char* src, char* dst);
void NQ_NumToString(SInt32 n, unsigned char* dst);
void NQ_StringToNum(const unsigned char* s, SInt32* out);
SInt32 NQ_StringToNum(const char* s, SInt32* out);
SInt32 NumStr(const unsigned char* s);
SInt32 NumStr(const char* s);
// Empty or null gives NaN, "." gives 0, otherwise the longest number at the start (0 when none).
void PStringToDouble(const unsigned char* s, double* out);
// decimals digits after the point, then trailing zeros and a bare point removed;
// NaN gives the empty string; a text over 31 characters leaves dst as it was.
void DoubleToPString(double value, SInt16 decimals, unsigned char* dst);
void GetStringFromCode(unsigned char* dst, OSType code);
void StripStringExtension(unsigned char* s, char separator);
void StripStringExtension(std::string& s, char separator);
void GetStringExtension(const unsigned char* s, unsigned char* dst, char separator);
void GetStringExtension(const char* s, std::string& dst, char separator);

// ---- C strings ---------------------------------------------------------------

SInt32 strcatmax(char* dst, const char* src, SInt32 max);
SInt32 strcpymax(char* dst, const char* src, SInt32 max);
SInt32 strrpos(const char* s, char c, SInt32 start);
SInt32 strpos(const char* s, char c, SInt32 start);
inline char PlatformChar()
{
    return '/';
}

// ---- further helpers -----------------------------------------------------------

SInt16 CopyCString(const char* src, unsigned char* dst);
SInt16 CopyCString255(const char* src, unsigned char* dst);
SInt16 AddCString(const char* src, unsigned char* dst);
SInt16 AddCString255(const char* src, unsigned char* dst);
SInt16 AddCharToString(unsigned char c, unsigned char* dst);
void UppercaseString(unsigned char* s);
void SmartcaseString(unsigned char* s);
void StripSpaces(unsigned char* s);
SInt16 CharInPStr(unsigned char c, const unsigned char* s);
void StripStringArray(unsigned char* s);
SInt16 GetStringArrayDimensions(const unsigned char* s);
SInt32 GetStringArraySize(const unsigned char* s, SInt16 dimension);
SInt16 WhiteSpace(int c);
void GetPlatformStr(const char* path, char* out, SInt32 max);
SInt16 strcmplen(const char* a, const char* b, SInt32 n);
SInt32 strcount(const char* s, char c, SInt32 start);
SInt32 strpos(const char* s, const char* sub, SInt32 start);
SInt32 strrpos(const char* s, const char* sub, SInt32 start);
SInt32 strcount(const char* s, const char* sub, SInt32 start);
UInt16 charToHex(UInt8 byte);
UInt8 hexToChar(UInt16 digits);
SInt32 stringToHex(const unsigned char* src, SInt32 n, char* out);
SInt32 hexToString(const char* src, SInt32 n, unsigned char* out);
SInt32 addslashes(const char* src, char* out, SInt32 n, SInt32 max);
SInt32 stripslashes(const char* src, char* out, SInt32 max);
SInt32 urlencode(const char* src, char* out, SInt32 n, SInt32 max);
SInt32 urldecode(const char* src, char* out, SInt32 n, SInt32 max);
SInt32 CountWords(const char* s);
SInt32 CountWords(const unsigned char* s);
SInt16 AddStringWord(SInt32 n, const unsigned char* src, unsigned char* dst);
void NumToStringLength(SInt32 n, char* out, SInt16 width);
SInt32 ParseNum(const char* s, Boolean* ok);
double DoubStr(const unsigned char* s);
double DoubStr(const char* s);
std::string StringOfDouble(double value);
OSType GetCodeFromString(const unsigned char* s);
// The first '<'-separated piece that does not begin with '/' and holds a '>',
// cut at the '>' (written as 0); rest is set to the text after it. Null when none.
char* FindTags(char* s, char** rest);
// strtok with a whole string as the separator; a null s continues the last scan.
char* strtok2(char* s, const char* separator);
// Splits url in place into scheme://user:password@host:port/path?query#fragment;
// each part that is absent gives null.
void ParseUrl(char* url, char** scheme, char** host, char** port, char** user, char** password, char** path,
              char** query, char** fragment);
// Between a UTF-8 C string and a standard string of Mac Roman text, either way;
// false (out unchanged) for text that Mac Roman cannot hold.
bool ConvertUnicodeToCStr(const char* utf8, std::string& macRoman);
void ConvertCStrToUnicode(const char* macRoman, std::string& utf8);

// A file or folder name as the file system holds it: up to 255 UTF-16 units,
// decomposed.
struct HFSUniStr255
{
    UInt16 length;
    char16_t unicode[255];
};
// Between a length-prefixed Mac Roman string and a file-system name. 0, or -1
// (the destination unchanged) for a null pointer, a name with a character
// that Mac Roman lacks, or a string whose decomposed form passes 255 units.
SInt16 ConvertPStrToUnicode(const unsigned char* pstr, HFSUniStr255* name);
SInt16 ConvertUnicodeToPStr(const HFSUniStr255* name, unsigned char* pstr);

// The base64 alphabet of the data packing functions.
extern const std::string base64_chars;

// ---- string classes ------------------------------------------------------------
// Values holding one string in a 256-byte buffer, passed on through their
// conversion operators. Nothing is allocated.

class StrClass
{
  public:
    StrClass() { buffer[0] = 0; }
    operator const char*() const { return buffer; }
    SInt32 len() const { return SInt32(std::strlen(buffer)); }

  protected:
    char buffer[256];
};

class PStrClass
{
  public:
    PStrClass() { buffer[0] = 0; }
    operator const unsigned char*() const { return buffer; }

  protected:
    unsigned char buffer[256];
};

// Formatting: the format must be a string literal; its conversions are
// checked against the values at compile time, and each value is converted
// to the type its conversion names before it is formatted.
namespace nq_format {
enum ArgKind : UInt8 { kArgSigned, kArgUnsigned, kArgDouble, kArgCStr, kArgPointer };

struct Arg
{
    ArgKind kind;
    union {
        long long i;
        unsigned long long u;
        double d;
        const char* s;
        const void* p;
    };
};

template <class T> consteval ArgKind KindOf()
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool> || std::is_enum_v<D>)
        return kArgSigned;
    else if constexpr (std::is_integral_v<D>)
        return std::is_signed_v<D> ? kArgSigned : kArgUnsigned;
    else if constexpr (std::is_floating_point_v<D>)
        return kArgDouble;
    else if constexpr (std::is_convertible_v<const D&, const char*>)
        return kArgCStr;
    else if constexpr (std::is_pointer_v<D>)
        return kArgPointer;
    else {
        static_assert(std::is_pointer_v<D>, "a value that cannot be formatted");
        return kArgPointer;
    }
}

template <class T> Arg MakeArg(const T& v)
{
    Arg a;
    a.kind = KindOf<T>();
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool> || std::is_enum_v<D>)
        a.i = (long long)v;
    else if constexpr (std::is_integral_v<D>) {
        if constexpr (std::is_signed_v<D>)
            a.i = v;
        else
            a.u = v;
    } else if constexpr (std::is_floating_point_v<D>)
        a.d = double(v);
    else if constexpr (std::is_convertible_v<const D&, const char*>)
        a.s = static_cast<const char*>(v);
    else
        a.p = static_cast<const void*>(v);
    return a;
}

void FormatMismatch(); // not constexpr: calling it in a check fails the compile

// Walks the format as the formatter does and checks each conversion's value.
consteval void Check(const char* f, const ArgKind* kinds, std::size_t n)
{
    std::size_t k = 0;
    auto take = [&](bool ok) {
        if (k >= n || !ok) FormatMismatch();
        ++k;
    };
    for (std::size_t i = 0; f[i]; ++i) {
        if (f[i] != '%') continue;
        ++i;
        if (f[i] == '%') continue;
        while (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0')
            ++i;
        if (f[i] == '*') {
            take(kinds[k] == kArgSigned || kinds[k] == kArgUnsigned);
            ++i;
        } else
            while (f[i] >= '0' && f[i] <= '9')
                ++i;
        if (f[i] == '.') {
            ++i;
            if (f[i] == '*') {
                take(k < n && (kinds[k] == kArgSigned || kinds[k] == kArgUnsigned));
                ++i;
            } else
                while (f[i] >= '0' && f[i] <= '9')
                    ++i;
        }
        while (f[i] == 'h' || f[i] == 'l' || f[i] == 'L' || f[i] == 'q' || f[i] == 'j' || f[i] == 'z' ||
               f[i] == 't')
            ++i;
        char c = f[i];
        if (c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X' || c == 'c')
            take(k < n && (kinds[k] == kArgSigned || kinds[k] == kArgUnsigned));
        else if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' || c == 'A')
            take(k < n && kinds[k] == kArgDouble);
        else if (c == 's')
            take(k < n && kinds[k] == kArgCStr);
        else if (c == 'p')
            take(k < n && (kinds[k] == kArgPointer || kinds[k] == kArgCStr));
        else
            FormatMismatch();
    }
    if (k != n) FormatMismatch();
}

template <class... A> struct Literal
{
    const char* text;
    // Only an array binds: a pointer, from a user or a file, never reaches here.
    template <std::size_t N> consteval Literal(const char (&s)[N]) : text(s)
    {
        constexpr ArgKind kinds[sizeof...(A) + 1] = {KindOf<A>()..., kArgSigned};
        Check(s, kinds, sizeof...(A));
    }
};

// Formats into buffer (capacity bytes, always terminated); gives the length.
std::size_t Format(char* buffer, std::size_t capacity, const char* format, const Arg* args, std::size_t n);
} // namespace nq_format

// A C string: a copy (at most 255 characters) or a formatted text.
class Str : public StrClass
{
  public:
    Str() {}
    Str(const char* s) { set(s); }
    Str(const unsigned char* s) { set(s); }
    Str(const Str& s) : StrClass() { set(static_cast<const char*>(s)); }
    template <class... A>
    requires(sizeof...(A) >= 1) Str(nq_format::Literal<std::type_identity_t<A>...> format, const A&... values)
    {
        set(format, values...);
    }

    Str& operator=(const char* s) { return set(s); }
    Str& operator=(const unsigned char* s) { return set(s); }
    Str& operator=(const Str& s) { return set(static_cast<const char*>(s)); }

    Str& set(const char* s);
    Str& set(const unsigned char* s);
    template <class... A>
    requires(sizeof...(A) >= 1) Str& set(nq_format::Literal<std::type_identity_t<A>...> format,
                                         const A&... values)
    {
        const nq_format::Arg args[] = {nq_format::MakeArg(values)...};
        nq_format::Format(buffer, sizeof buffer, format.text, args, sizeof...(A));
        return *this;
    }
};

// The C strings of the list joined (at most 255 characters); a null pointer ends the list.
class JoinCStrs2 : public StrClass
{
  public:
    template <class... A> JoinCStrs2(const A&... pieces)
    {
        bool ended = false;
        (Append(pieces, ended), ...);
    }

  private:
    void Append(const char* piece, bool& ended);
    void Append(std::nullptr_t, bool& ended) { ended = true; }
};

// A length-prefixed copy of a C string (at most 255 characters).
class PStr : public PStrClass
{
  public:
    PStr(const char* s);
};

// The length-prefixed strings of the list joined with AddString255: a piece
// that would pass 255 characters is left out. A null pointer ends the list.
class JoinPStrs2 : public PStrClass
{
  public:
    template <class... A> JoinPStrs2(const A&... pieces)
    {
        bool ended = false;
        (Append(pieces, ended), ...);
    }

  private:
    void Append(const unsigned char* piece, bool& ended);
    void Append(std::nullptr_t, bool& ended) { ended = true; }
};

// A real number as DoubleToPString writes it; empty when its text does not fit.
class StrDoub : public PStrClass
{
  public:
    StrDoub(double value, SInt16 decimals);
};

// The empty string of either kind.
class AnyStr
{
  public:
    constexpr AnyStr() {}
    operator const char*() const { return ""; }
    operator const unsigned char*() const
    {
        static const unsigned char empty[1] = {0};
        return empty;
    }
};

// Each file's own empty-string constant.
constexpr AnyStr kEmptyStr;

bool operator==(const PStrClass& a, const PStrClass& b);
bool operator==(const PStrClass& a, const StrClass& b);
bool operator==(const StrClass& a, const StrClass& b);

// ---- text transformers ------------------------------------------------------------
// Each holds its result (at most 255 characters) as a C string.

class Chr : public StrClass
{
  public:
    Chr(char c);
};
class LTrim : public StrClass
{
  public:
    LTrim(const char* s, char c = 0); // 0 trims white space
};
class RTrim : public StrClass
{
  public:
    RTrim(const char* s, char c = 0);
};
class LPad : public StrClass
{
  public:
    LPad(const char* s, SInt32 count, char c);
};
class RPad : public StrClass
{
  public:
    RPad(const char* s, SInt32 count, char c);
};
class StrReplace : public StrClass
{
  public:
    // At most *count replacements (no limit for a null pointer); the number made goes back through count.
    StrReplace(const char* s, char from, char to, SInt32* count = nullptr);
    StrReplace(const char* s, char from, char to, SInt32 count);
    StrReplace(const char* s, const char* from, const char* to, SInt32* count = nullptr);
    StrReplace(const char* s, const char* from, const char* to, SInt32 count);
};
class StrRev : public StrClass
{
  public:
    StrRev(const char* s);
};
class PlatformStr : public StrClass
{
  public:
    PlatformStr(const char* path);
};
class SubStr : public StrClass
{
  public:
    SubStr(const char* s, SInt32 start, SInt32 length);
};
class Repeat : public StrClass
{
  public:
    Repeat(const char* s, SInt32 n);
};
class LCWords : public StrClass
{
  public:
    LCWords(const char* s, char separator = 0);
};
class UCWords : public StrClass
{
  public:
    UCWords(const char* s, char separator = 0);
};
class LCFirst : public StrClass
{
  public:
    LCFirst(const char* s);
};
class UCFirst : public StrClass
{
  public:
    UCFirst(const char* s);
};
class StrToLower : public StrClass
{
  public:
    StrToLower(const char* s);
};
class StrToUpper : public StrClass
{
  public:
    StrToUpper(const char* s);
};

// Replaces the first "^0".."^3" of s with the texts that are given (not null).
void ParamText_Str(std::string& s, const char* text0, const char* text1 = nullptr,
                   const char* text2 = nullptr, const char* text3 = nullptr);
