// The property-list tree, its text form, data values and enciphered files:
// every level, piece-set, sky-map, options and preference file is one.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_Types.h"

#include <cstdio>
#include <string>
#include <unordered_set>

class TextBuffer;
class FileClass;
struct PlistReadIndex;

// Writer state: the current indentation and whether the root is being
// written, each thread its own (a level's recovery copy is written off the
// main thread); and whether the first '&' of a key is escaped.
extern thread_local Str255 tabsStr;
extern thread_local unsigned char firstTag;
extern unsigned char plistFixSpecials;

// Deepest nesting of containers a text may have (the root is level 1).
const int kMaxPlistDepth = 64;
// Most children one node may hold: a level's "Piece Params" holds a
// dictionary for each cell that has parameters, and a level has up to
// 1000 x 700 cells.
const UInt32 kMaxPlistChildren = UInt32(1) << 20;

// Whether a text can be stored as a key or value and read back whole: it
// holds none of '<', '>', TAB, CR and LF. Name-entry dialogs check user
// texts with it before they reach a property list.
Boolean IsPlistStorable(const char* text);
Boolean IsPlistStorable(const unsigned char* text);

// Reads the string stored under `key` in the settings file at `settingsPath`
// into `value`: 0, or -1 (value empty) when the file cannot be read or has no
// such key. The parsed text holds keys, so it is wiped before it is freed.
short ReadSettingString(const char* settingsPath, const char* key, unsigned char* value);

// Reads the key mask from the settings file at `settingsPath` (the bundle's
// Contents/Resources/Settings.plist) and installs it for CryptData. A missing
// file or a missing or malformed "Key Mask" is fatal.
void LoadKeyMask(const char* settingsPath);

class PlistTag;

// A node's type, key or value: a length-prefixed text kept at its own length,
// read as such. The node changes it (NewTag, the Set accessors); common
// texts ("dict", "false/") are shared by every node that holds them.
class PlistText
{
  public:
    operator const unsigned char*() const { return text; }
    explicit operator const char*() const { return reinterpret_cast<const char*>(text); }

  private:
    friend class PlistTag;
    const unsigned char* text;
};

// A node's children, in one block with room to grow.
class PlistChildren
{
  public:
    PlistTag** data = nullptr;
    UInt32 size = 0;

    UInt32 Size() const { return size; }
    PlistTag*& operator[](UInt32 i)
    {
#if NQ_CHECK_INDICES
        if (i >= size) IndexFailure(i);
#endif
        return data[i];
    }
    // Takes children out of the list; they stay alive.
    void RemoveEntries(UInt32 first, UInt32 count);

  private:
    friend class PlistTag;
    UInt32 room = 0;

    PlistChildren() = default;
    ~PlistChildren()
    {
        Dispose();
    }
    PlistChildren(const PlistChildren&) = delete;
    PlistChildren& operator=(const PlistChildren&) = delete;
    bool Append(PlistTag* tag);
    // n null children in place of the list.
    bool Make(UInt32 n);
    void Dispose();
    [[noreturn]] void IndexFailure(UInt32 index) const;
};

class PlistTag
{
  public:
    PlistTag();
    // Frees the data block, the texts and the children list; the child nodes
    // stay alive (a caller may keep a subtree). Free a whole tree with DeleteChildren.
    ~PlistTag();
    PlistTag(const PlistTag&) = delete;
    PlistTag& operator=(const PlistTag&) = delete;

    // The nodes a text read makes come from one arena, given back when the last
    // of them is deleted; other nodes come from the heap. Either way a node is
    // made with new and ended with delete (or Delete) like any object.
    static void* operator new(size_t size);
    static void operator delete(void* node);

    void Init();

    // On the desktop (NQ_DebugUtils): writes the tree as name + ".plist", an
    // existing file keeping its place and the new one taking a free name; reads
    // "version.plist" into this tag. 0, or -1 after an alert.
    short ExportFile(const char* name);
    short ImportFile();

    // ---- tree ----
    PlistTag* NewTag(const char* type, const char* name, const char* value);
    PlistTag* FindTag(const char* type, const char* name, unsigned char create);
    PlistTag* GetTag(const char* type, const char* name, unsigned char* value, unsigned char create);
    UInt32 NumChildren();
    PlistTag* GetChild(UInt32 index);
    void GetName(unsigned char* out);
    void GetTagName(unsigned char* out);
    std::string GetName();
    void SetTagName(const char* name);
    void Delete();
    void DeleteChildren();
    // Deletes the children in `which`, with one pass over the list however
    // many they are; the others keep their order.
    void DeleteChildren(const std::unordered_set<const PlistTag*>& which);
    short DeleteTag(const char* name);
    void Cleanup();
    long CopyTo(PlistTag* dest);
    long AddTo(PlistTag* dest);

    // ---- typed accessors ----
    // Set accessors give 0, or -1 (old value kept) for a text that is not
    // storable (see IsPlistStorable).
    PlistTag* FindString(const char* name, unsigned char create);
    PlistTag* NewString(const char* name, const char* text);
    PlistTag* NewString(const char* name, const unsigned char* text);
    // A value over 31 characters gives null and an empty out, as for an absent key.
    PlistTag* GetString(const char* name, unsigned char* out, unsigned char create);
    short SetString(const char* name, const char* text);
    short SetString(const char* name, const unsigned char* text);
    PlistTag* GetString255(const char* name, unsigned char* out, unsigned char create);
    short SetString255(const char* name, const char* text);
    short SetString255(const char* name, const unsigned char* text);
    PlistTag* GetString(const char* name, std::string* out, unsigned char create);
    PlistTag* GetFilePath(const char* name, std::string* out, unsigned char create);
    // -1 and nothing stored for a path over 255 characters.
    short SetFilePath(const char* name, const char* path);

    PlistTag* FindNumber(const char* name, unsigned char create);
    PlistTag* NewLong(const char* name, long value);
    PlistTag* NewNumber(const char* name, unsigned short value);
    PlistTag* GetNumber(const char* name, long* out, unsigned char create);
    PlistTag* GetLong(const char* name, long* out, unsigned char create);
    short SetNumber(const char* name, long value);

    PlistTag* FindShort(const char* name, unsigned char create);
    PlistTag* NewShort(const char* name, short value);
    PlistTag* GetShort(const char* name, short* out, unsigned char create);
    short SetShort(const char* name, short value);

    PlistTag* FindChar(const char* name, unsigned char create);
    PlistTag* NewChar(const char* name, char value);
    PlistTag* GetChar(const char* name, char* out, unsigned char create);
    short SetChar(const char* name, char value);

    PlistTag* FindRealNumber(const char* name, unsigned char create);
    PlistTag* NewRealNumber(const char* name, double value, char decimals);
    PlistTag* GetRealNumber(const char* name, double* out, unsigned char create);
    short SetRealNumber(const char* name, double value, char decimals);

    PlistTag* FindBoolean(const char* name, unsigned char create);
    PlistTag* NewBoolean(const char* name, unsigned char value);
    PlistTag* GetBoolean(const char* name, unsigned char* out, unsigned char create);
    short SetBoolean(const char* name, unsigned char value);

    PlistTag* FindDictionary(const char* name, unsigned char create);
    PlistTag* NewDictionary(const char* name);
    // A "dict" child of that key appended without a search for one: for a
    // caller that knows there is none (a key kept in its own index).
    PlistTag* AppendDictionary(const char* name);

    PlistTag* FindPoint(const char* name, unsigned char create);
    PlistTag* GetPoint(const char* name, Point* out);
    short SetPoint(const char* name, Point value);

    PlistTag* FindRect(const char* name, unsigned char create);
    PlistTag* GetRect(const char* name, Rect* out);
    short SetRect(const char* name, Rect* value);

    PlistTag* NewRGBColor(const char* name, RGBColor& color);
    PlistTag* GetRGBColor(const char* name, RGBColor* out);

    PlistTag* FindData(const char* name, unsigned char create);

    // ---- text ----
    void SaveBuffer(TextBuffer* buffer);
    void WriteTag(TextBuffer* buffer, short* depth);
    // 0; -1 with the children gone when the text holds no "<dict>" or cannot
    // be read back as a tree (a key inside an array, an unnamed array, an
    // element name over 31 characters, nesting over kMaxPlistDepth, more than
    // kMaxPlistChildren children).
    // *whole (when given) tells whether the text reached the root's closing
    // tag: a text cut off reads as far as it goes, and a file the program
    // wrote whole can be told from one cut short.
    short LoadBuffer(TextBuffer* buffer, bool* whole = nullptr);
    // Parses this node's children up to its closing tag: 0, or -1 as above;
    // *closed tells whether that closing tag was there.
    short ReadTag(TextBuffer* buffer, short depth = 1, bool* closed = nullptr);
    // 0; -2 when writing fails.
    short SaveFile(FILE* file);
    // 0; -1 for an unreadable file or a text LoadBuffer refuses.
    short LoadFile(FILE* file, bool* whole = nullptr);
    // The same on a file opened with OpenFile, through TextBuffer's FileClass
    // forms: the file layer's error passes on, and a failed save keeps the old data.
    short SaveFile(FileClass* file);
    short LoadFile(FileClass* file);

    // ---- data values ----
    // The passwords are C strings (null or empty: no cipher) of at most 31
    // characters. Blocks handed out are new[] blocks the caller deletes.
    // SetData: `length` bytes of src (at least 0); 0, or -1 when length is negative.
    short SetData(const char* name, const void* src, long length, unsigned char compress,
                  const char* password);
    // *dst receives a new block of the decoded bytes and *length their number.
    // 0; -1 when the child is absent; -2 when the value cannot be deciphered or
    // unpacked (outputs unchanged).
    short GetData(const char* name, void* dst, long* length, unsigned char expand, const char* password);
    void SaveArray(const char* name, Array<short>& a, unsigned char compress, const char* password);
    void SaveArray(const char* name, Array<unsigned short>& a, unsigned char compress, const char* password);
    void SaveArray(const char* name, Array<char>& a, unsigned char compress, const char* password);
    void SaveArray(const char* name, Array<unsigned char>& a, unsigned char compress, const char* password);
    // The GetData result; the array is re-made (named "(*array)") and is empty
    // for -1 and -2.
    short LoadArray(const char* name, Array<short>* a, unsigned char expand, const char* password);
    short LoadArray(const char* name, Array<unsigned short>* a, unsigned char expand, const char* password);
    short LoadArray(const char* name, Array<char>* a, unsigned char expand, const char* password);
    short LoadArray(const char* name, Array<unsigned char>* a, unsigned char expand, const char* password);
    short SetImage(const char* name, const void* src, Rect* bounds, long length, unsigned char compress,
                   const char* password);
    short GetImage(const char* name, void* dst, Rect* bounds, long* length, unsigned char expand,
                   const char* password);

    // ---- enciphered files (length-prefixed passwords) ----
    // 0; -2 when writing fails.
    short SaveEncryptedFile(FILE* file, const unsigned char* password);
    // 0 (an empty file leaves the tree alone); -1 for an unreadable file, a
    // file of 1 to 31 bytes, or a text that does not parse.
    short LoadEncryptedFile(FILE* file, const unsigned char* password, bool* whole = nullptr);
    short SaveEncryptedFile(FileClass* file, const unsigned char* password);
    short LoadEncryptedFile(FileClass* file, const unsigned char* password);

    PlistText type;      // at most 31 characters
    PlistText name;      // the key, at most 31 characters
    PlistText value;     // at most 255 characters
    unsigned char* data; // base64 text of a "data" node, dataSize bytes, no terminator (a FreeBlock block)
    long dataSize;
    PlistTag* parent;
    PlistChildren child;

  private:
    // Where each text is kept: bit 0/1/2 (type, name, value) a heap block of
    // its own, bit 3/4/5 in the arena of a read (see NQ_PLISTs.cpp); neither:
    // a shared constant. kFromArena: the node itself came from a read's arena.
    UInt8 store;
    static constexpr UInt8 kFromArena = 0x40;

    void AppendChild(PlistTag* tag);
    // Sets one of type, name and value to n characters of text.
    void SetText(PlistText& field, const void* text, size_t n);
    void SetText(PlistText& field, const unsigned char* ptext) { SetText(field, ptext + 1, ptext[0]); }
    // A C string cut to max characters.
    void SetCText(PlistText& field, const char* text, size_t max);
    void FreeText(PlistText& field);
    int FieldBit(const PlistText& field) const;
    // LoadBuffer without its clean-up: a text that fails leaves what was read
    // of it in the tree.
    short ParseText(TextBuffer* buffer, bool* whole);
    // Zeroes the values and data blocks of the tree, before it is freed.
    void WipeValues();
    friend short ReadSettingString(const char* settingsPath, const char* key, unsigned char* value);
    // NewTag under a dictionary once the search for an existing child of
    // that type and key is done: `found` is its result.
    PlistTag* NewTagFound(const char* type, const char* name, const char* value, PlistTag* found);
    // NewTagFound without its checks, for texts that cannot fail them (the read's).
    PlistTag* SetChild(const char* type, const char* name, const char* value, PlistTag* found);
    short ReadTag(TextBuffer* buffer, short depth, PlistReadIndex* index);
    short SetValue(const char* type, const char* name, const unsigned char* text);
    void SetDataBlock(unsigned char* bytes, long size);
};
