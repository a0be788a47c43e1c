// The property-list tree and its typed accessors.
#include "NQ_PLISTs.h"

#include "NQ_DataUtils.h"
#include "NQ_Engine.h"
#include "NQ_Report.h"
#include "NQ_TextUtils.h"
#include "NQ_StringUtils.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- helpers -----------------------------------------------------------------

static bool IsType(const unsigned char* p, const char* c)
{
    size_t n = std::strlen(c);
    return p[0] == n && std::memcmp(p + 1, c, n) == 0;
}

static bool HasAngle(const char* s)
{
    return s && (std::strchr(s, '<') || std::strchr(s, '>'));
}

// A C string cut to max characters into a length-prefixed buffer.
static void CutToPString(const char* src, unsigned char* dst, size_t max)
{
    size_t n = src ? std::strlen(src) : 0;
    if (n > max) n = max;
    dst[0] = (unsigned char)n;
    if (n) std::memcpy(dst + 1, src, n);
}

static bool Unstorable(unsigned char c)
{
    return c == '<' || c == '>' || c == '\t' || c == 0x0D || c == 0x0A;
}

Boolean IsPlistStorable(const char* text)
{
    if (!text) return 1;
    for (const char* p = text; *p; p++)
        if (Unstorable((unsigned char)*p)) return 0;
    return 1;
}

Boolean IsPlistStorable(const unsigned char* text)
{
    if (!text) return 1;
    for (int i = 1; i <= text[0]; i++)
        if (Unstorable(text[i])) return 0;
    return 1;
}

// ---- node memory -------------------------------------------------------------------

namespace {

// The nodes of one text read, cut from large blocks in order: a level file makes
// tens of thousands of nodes, and the heap would otherwise grow (and trim) for
// each. Deleting a node only counts it off; the blocks go when the read is over
// and no node of it is left.
class PlistArena
{
  public:
    // `expected`: the bytes the read is likely to take, for the first block.
    explicit PlistArena(size_t expected)
        : size(std::min(std::max(expected, kSmallestBlock), kLargestFirstBlock))
    {
    }
    // A node's memory: counted, so that the arena lives while the node does.
    void* Take(size_t bytes)
    {
        void* p = Carve((bytes + 15) & ~size_t(15), 16);
        ++live;
        return p;
    }
    // A text of one of its nodes: it goes with the arena.
    unsigned char* TakeText(size_t bytes) { return static_cast<unsigned char*>(Carve(bytes, 1)); }
    // A node gone; the arena ends with its last node once the read is over.
    static void Release(PlistArena* arena)
    {
        if (--arena->live == 0 && !arena->reading) delete arena;
    }
    static void EndRead(PlistArena* arena)
    {
        arena->reading = false;
        if (arena->live == 0) delete arena;
    }
    ~PlistArena()
    {
        for (const Block& block : blocks)
            FreeBlock(block);
    }

  private:
    void* Carve(size_t bytes, size_t align)
    {
        used = (used + align - 1) & ~(align - 1);
        if (blocks.empty() || used + bytes > blocks.back().size) {
            if (!blocks.empty()) size = std::min(size * 2, kLargestBlock);
            blocks.push_back(NewBlock(std::max(size, bytes)));
            used = 0;
        }
        void* p = static_cast<char*>(blocks.back().at) + used;
        used += bytes;
        return p;
    }
    struct Block
    {
        void* at;
        size_t size;
    };
    // Blocks are kept for the next read, up to a limit: memory that is new to the
    // process costs a fault per page when first written, which for a big file is
    // most of the time its read takes.
    struct Spares
    {
        std::mutex lock;
        std::vector<Block> blocks;
        size_t bytes = 0;
    };
    static Spares& TheSpares()
    {
        static Spares* spares = new Spares; // never destroyed: arenas may end after exit starts
        return *spares;
    }
    static Block NewBlock(size_t size)
    {
        {
            Spares& spares = TheSpares();
            std::lock_guard<std::mutex> hold(spares.lock);
            for (size_t i = 0; i < spares.blocks.size(); i++)
                if (spares.blocks[i].size >= size && spares.blocks[i].size / 2 <= size) {
                    const Block block = spares.blocks[i];
                    spares.blocks.erase(spares.blocks.begin() + std::ptrdiff_t(i));
                    spares.bytes -= block.size;
                    return block;
                }
        }
        const size_t large = size_t(2) << 20;
        if (size >= large) {
            // Whole large pages where the system gives them: a fault per 2 MB, not per 4 KB.
            size = (size + large - 1) & ~(large - 1);
            void* at =
                mmap(nullptr, size + large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (at == MAP_FAILED) throw std::bad_alloc();
            const uintptr_t start = uintptr_t(at), aligned = (start + large - 1) & ~(large - 1);
            if (aligned > start) munmap(at, aligned - start);
            if (start + large > aligned)
                munmap(reinterpret_cast<void*>(aligned + size), start + large - aligned);
            madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
            return Block{reinterpret_cast<void*>(aligned), size};
        }
        void* at = std::malloc(size);
        if (!at) throw std::bad_alloc();
        return Block{at, size};
    }
    static void FreeBlock(const Block& block)
    {
        {
            Spares& spares = TheSpares();
            std::lock_guard<std::mutex> hold(spares.lock);
            if (spares.bytes + block.size <= kSpareBytes) {
                spares.blocks.push_back(block);
                spares.bytes += block.size;
                return;
            }
        }
        if (block.size >= size_t(2) << 20)
            munmap(block.at, block.size);
        else
            std::free(block.at);
    }
    static constexpr size_t kSmallestBlock = size_t(32) << 10, kLargestBlock = size_t(4) << 20;
    static constexpr size_t kLargestFirstBlock = size_t(32) << 20, kSpareBytes = size_t(64) << 20;
    std::vector<Block> blocks;
    size_t size, used = 0, live = 0;
    bool reading = true;
};

// The arena of the read in progress on this thread, if any.
thread_local PlistArena* readARENA = nullptr;

// Each node carries the arena it came from (null: the heap) in front of it.
constexpr size_t kNodeHeader = 16;

// Nodes made while it lives come from one arena of their own.
class PlistReadScope
{
  public:
    explicit PlistReadScope(size_t expected) : outer(readARENA) { readARENA = new PlistArena(expected); }
    ~PlistReadScope()
    {
        PlistArena::EndRead(readARENA);
        readARENA = outer;
    }
    PlistReadScope(const PlistReadScope&) = delete;
    PlistReadScope& operator=(const PlistReadScope&) = delete;

  private:
    PlistArena* outer;
};

// The arena a node made with new came from (null: the heap).
PlistArena* ArenaOf(const void* node)
{
    PlistArena* arena;
    std::memcpy(&arena, static_cast<const char*>(node) - kNodeHeader, sizeof arena);
    return arena;
}

// Texts many nodes hold, shared: types, booleans, digits and the empty text.
const unsigned char kSharedTexts[][8] = {
    {0},
    {4, 'd', 'i', 'c', 't'},
    {5, 'a', 'r', 'r', 'a', 'y'},
    {6, 's', 't', 'r', 'i', 'n', 'g'},
    {7, 'i', 'n', 't', 'e', 'g', 'e', 'r'},
    {4, 'r', 'e', 'a', 'l'},
    {7, 'b', 'o', 'o', 'l', 'e', 'a', 'n'},
    {4, 'd', 'a', 't', 'a'},
    {5, 't', 'r', 'u', 'e', '/'},
    {6, 'f', 'a', 'l', 's', 'e', '/'},
    {1, '0'},
    {1, '1'},
    {1, '2'},
    {1, '3'},
    {1, '4'},
    {1, '5'},
    {1, '6'},
    {1, '7'},
    {1, '8'},
    {1, '9'},
};

const unsigned char* SharedText(const void* text, size_t n)
{
    if (n > 7) return nullptr;
    const unsigned char* c = static_cast<const unsigned char*>(text);
    // Every node's key and texts are looked for here: digits and the empty
    // text at once, the few words by their length and first letter.
    if (n == 0) return kSharedTexts[0];
    if (n == 1) return c[0] >= '0' && c[0] <= '9' ? kSharedTexts[10 + (c[0] - '0')] : nullptr;
    for (size_t i = 1; i < 10; i++) {
        const unsigned char* shared = kSharedTexts[i];
        if (shared[0] == n && shared[1] == c[0] && std::equal(c + 1, c + n, shared + 2)) return shared;
    }
    return nullptr;
}

} // namespace

// ---- a node's children -------------------------------------------------------------

bool PlistChildren::Append(PlistTag* tag)
{
    if (size == room) {
        const UInt32 more = room < 8 ? 8 : room * 2;
        auto* block = static_cast<PlistTag**>(std::realloc(data, more * sizeof(PlistTag*)));
        if (!block) {
            ErrorDialog("Out of memory, couldn't create array", "child", 0, 1);
            return false;
        }
        data = block;
        room = more;
    }
    data[size++] = tag;
    return true;
}

bool PlistChildren::Make(UInt32 n)
{
    Dispose();
    if (n == 0) return true;
    data = static_cast<PlistTag**>(std::calloc(n, sizeof(PlistTag*)));
    if (!data) {
        ErrorDialog("Out of memory, couldn't create array", "child", 0, 1);
        return false;
    }
    size = room = n;
    return true;
}

void PlistChildren::Dispose()
{
    std::free(data);
    data = nullptr;
    size = room = 0;
}

void PlistChildren::RemoveEntries(UInt32 first, UInt32 count)
{
    if (UInt64(first) + count > size) {
        ErrorDialog(JoinCStrs2("Can't remove ", Str("%u", count), " entries from array child[",
                               Str("%u", size), "].", nullptr),
                    kEmptyStr, 0, 1);
        return;
    }
    if (count == 0) return;
    std::memmove(data + first, data + first + count, (size - first - count) * sizeof(PlistTag*));
    size -= count;
    if (size == 0) Dispose();
}

void PlistChildren::IndexFailure(UInt32 index) const
{
    ArrayIndexFailure(reinterpret_cast<const unsigned char*>("\005child"), index, size);
}

// ---- a node's texts ------------------------------------------------------------------

int PlistTag::FieldBit(const PlistText& field) const
{
    return &field == &type ? 0 : &field == &name ? 1 : 2;
}

void PlistTag::FreeText(PlistText& field)
{
    const UInt8 bit = UInt8(1 << FieldBit(field));
    if (store & bit) std::free(const_cast<unsigned char*>(field.text));
    store &= UInt8(~(bit | bit << 3));
    field.text = kSharedTexts[0];
}

void PlistTag::SetText(PlistText& field, const void* text, size_t n)
{
    if (n > 255) n = 255;
    const unsigned char* old = field.text;
    if (old[0] == n && std::memcmp(old + 1, text, n) == 0) return;
    const unsigned char* shared = SharedText(text, n);
    unsigned char* copy = nullptr;
    UInt8 where = 0;
    if (!shared) {
        // A node of the read in progress keeps its texts in the read's arena.
        PlistArena* arena = (store & kFromArena) ? ArenaOf(this) : nullptr;
        if (arena && arena == readARENA) {
            copy = arena->TakeText(n + 1);
            where = 8;
        } else {
            copy = static_cast<unsigned char*>(std::malloc(n + 1));
            if (!copy) throw std::bad_alloc();
            where = 1;
        }
        copy[0] = (unsigned char)n;
        std::memcpy(copy + 1, text, n);
    }
    FreeText(field);
    field.text = shared ? shared : copy;
    store |= UInt8(where << FieldBit(field));
}

void PlistTag::SetCText(PlistText& field, const char* text, size_t max)
{
    size_t n = text ? std::strlen(text) : 0;
    SetText(field, text, n > max ? max : n);
}

void* PlistTag::operator new(size_t size)
{
    PlistArena* arena = readARENA;
    void* header = arena ? arena->Take(size + kNodeHeader) : ::operator new(size + kNodeHeader);
    std::memcpy(header, &arena, sizeof arena);
    return static_cast<char*>(header) + kNodeHeader;
}

void PlistTag::operator delete(void* node)
{
    if (!node) return;
    if (PlistArena* arena = ArenaOf(node))
        PlistArena::Release(arena);
    else
        ::operator delete(static_cast<char*>(node) - kNodeHeader);
}

// ---- construction --------------------------------------------------------------

PlistTag::PlistTag() : data(nullptr), dataSize(0), parent(nullptr), store(0)
{
    type.text = kSharedTexts[1]; // "dict"
    name.text = value.text = kSharedTexts[0];
}

PlistTag::~PlistTag()
{
    FreeBlock(data);
    data = nullptr;
    dataSize = 0;
    FreeText(type);
    FreeText(name);
    FreeText(value);
}

void PlistTag::Init()
{
    FreeText(type);
    FreeText(name);
    FreeText(value);
    parent = nullptr;
    child.Dispose();
    SetDataBlock(nullptr, 0);
}

void PlistTag::SetDataBlock(unsigned char* bytes, long size)
{
    FreeBlock(data);
    data = bytes;
    dataSize = bytes ? size : 0;
}

// ---- tree ------------------------------------------------------------------------

PlistTag* PlistTag::NewTag(const char* newType, const char* newName, const char* newValue)
{
    if (!newType) newType = "";
    if (!newName) newName = "";
    if (!newValue) newValue = "";
    bool inArray = IsType(type, "array");
    if (inArray && newName[0]) {
        ErrorDialog("PlistTag::NewTag() failed because array children can't have names.", "", 0, 1);
        return nullptr;
    }
    if (inArray && std::strcmp(newType, "dict") == 0) {
        PlistTag* tag = new PlistTag;
        tag->parent = this;
        AppendChild(tag);
        return tag;
    }
    return NewTagFound(newType, newName, newValue, inArray ? nullptr : FindTag(newType, newName, 0));
}

PlistTag* PlistTag::NewTagFound(const char* newType, const char* newName, const char* newValue, PlistTag* tag)
{
    bool inArray = IsType(type, "array");
    if (tag && std::strcmp(newType, "data") == 0) return SetChild(newType, newName, newValue, tag);
    if (HasAngle(newType))
        ErrorDialog("Illegal character '<' or '>' in type string.", "PlistTag::NewTag()", 0, 1);
    if (HasAngle(newName))
        ErrorDialog("Illegal character '<' or '>' in name string.", "PlistTag::NewTag()", 0, 1);
    if (HasAngle(newValue))
        ErrorDialog("Illegal character '<' or '>' in value string.", "PlistTag::NewTag()", 0, 1);
    if (!inArray && !IsType(type, "dict")) {
        ErrorDialog(JoinCStrs2("Can't create a plist child from a \"", Str(type), "\" tag.", nullptr),
                    "PlistTag::NewTag()", 0, 1);
        return nullptr;
    }
    return SetChild(newType, newName, newValue, tag);
}

PlistTag* PlistTag::SetChild(const char* newType, const char* newName, const char* newValue, PlistTag* tag)
{
    if (tag && std::strcmp(newType, "data") == 0) {
        tag->SetCText(tag->value, newValue, 255);
        return tag;
    }
    if (!tag) {
        tag = new PlistTag;
        tag->parent = this;
        AppendChild(tag);
    }
    if (std::strlen(newType) <= 31) tag->SetCText(tag->type, newType, 31);
    tag->SetCText(tag->name, newName, 31);
    tag->SetCText(tag->value, newValue, 255);
    return tag;
}

void PlistTag::AppendChild(PlistTag* tag)
{
    // A node made while a read is in progress came from its arena (see operator new).
    if (readARENA) tag->store |= kFromArena;
    child.Append(tag);
}

static const char* DefaultValue(const char* type)
{
    if (std::strcmp(type, "integer") == 0 || std::strcmp(type, "real") == 0) return "0";
    if (std::strcmp(type, "boolean") == 0) return "false/";
    return "";
}

PlistTag* PlistTag::FindTag(const char* findType, const char* findName, unsigned char create)
{
    if (!findType) findType = "";
    if (!findName) findName = "";
    UInt32 n = child.Size();
    for (UInt32 i = 0; i < n; i++) {
        PlistTag* c = child[i];
        if (IsType(c->type, findType) && IsType(c->name, findName)) return c;
    }
    if (create) return NewTag(findType, findName, DefaultValue(findType));
    return nullptr;
}

PlistTag* PlistTag::GetTag(const char* findType, const char* findName, unsigned char* out,
                           unsigned char create)
{
    PlistTag* tag = FindTag(findType, findName, create);
    if (tag && out) std::memcpy(out, tag->value, size_t(tag->value[0]) + 1);
    return tag;
}

UInt32 PlistTag::NumChildren()
{
    return child.Size();
}

PlistTag* PlistTag::GetChild(UInt32 index)
{
    if (index >= NumChildren()) return nullptr;
    return child[index];
}

void PlistTag::GetName(unsigned char* out)
{
    CopyString(name, out);
}

void PlistTag::GetTagName(unsigned char* out)
{
    CopyString(name, out);
}

std::string PlistTag::GetName()
{
    return std::string((const char*)name + 1, name[0]);
}

void PlistTag::SetTagName(const char* newName)
{
    if (newName && std::strlen(newName) <= 31) SetCText(name, newName, 31);
}

void PlistTag::Delete()
{
    if (parent) {
        UInt32 n = parent->child.Size(), i = 0;
        while (i < n && parent->child[i] != this)
            i++;
        if (i == n) {
            ErrorDialog("Parent tag's child list does not contain \"this\"!", "PlistTag::Delete()", 0, 1);
            return;
        }
        parent->child.RemoveEntries(i, 1);
        parent = nullptr;
    }
    DeleteChildren();
    delete this;
}

void PlistTag::DeleteChildren()
{
    // Unlinked first, so that each Delete need not search and shrink the list.
    UInt32 n = child.Size();
    for (UInt32 i = 0; i < n; i++)
        child[i]->parent = nullptr;
    for (UInt32 i = 0; i < n; i++)
        child[i]->Delete();
    child.Dispose();
}

void PlistTag::DeleteChildren(const std::unordered_set<const PlistTag*>& which)
{
    if (which.empty()) return;
    UInt32 kept = 0;
    const UInt32 n = child.Size();
    std::vector<PlistTag*> gone;
    gone.reserve(which.size());
    for (UInt32 i = 0; i < n; i++) {
        PlistTag* c = child[i];
        if (which.count(c))
            gone.push_back(c);
        else
            child[kept++] = c;
    }
    child.RemoveEntries(kept, n - kept);
    for (PlistTag* c : gone) {
        c->parent = nullptr;
        c->Delete();
    }
}

short PlistTag::DeleteTag(const char* findName)
{
    if (!findName) findName = "";
    UInt32 n = child.Size();
    for (UInt32 i = 0; i < n; i++)
        if (IsType(child[i]->name, findName)) {
            child[i]->Delete();
            return 0;
        }
    return -1;
}

void PlistTag::Cleanup()
{
    for (UInt32 i = child.Size(); i-- > 0;) {
        PlistTag* c = child[i];
        c->Cleanup();
        if (c->child.Size() == 0 && (IsType(c->type, "dict") || IsType(c->type, "array"))) c->Delete();
    }
}

long PlistTag::CopyTo(PlistTag* dest)
{
    if (!dest || dest == this) return NumChildren();
    dest->SetText(dest->type, type);
    dest->SetText(dest->name, name);
    dest->SetText(dest->value, value);
    dest->DeleteChildren();
    UInt32 n = child.Size();
    if (!dest->child.Make(n)) n = 0;
    for (UInt32 i = 0; i < n; i++) {
        PlistTag* copy = new PlistTag;
        copy->parent = dest;
        dest->child[i] = copy;
        child[i]->CopyTo(copy);
    }
    return long(n);
}

long PlistTag::AddTo(PlistTag* dest)
{
    if (!dest) return 0;
    dest->SetText(dest->type, type);
    dest->SetText(dest->name, name);
    dest->SetText(dest->value, value);
    UInt32 n = child.Size();
    for (UInt32 i = 0; i < n; i++) {
        PlistTag* c = child[i];
        PlistTag* d = dest->NewTag(Str(c->type), Str(c->name), Str(c->value));
        c->CopyTo(d);
    }
    return long(n);
}

// ---- typed accessors ---------------------------------------------------------------

short PlistTag::SetValue(const char* valueType, const char* findName, const unsigned char* text)
{
    if (!IsPlistStorable(text)) return -1;
    PlistTag* tag = FindTag(valueType, findName, 1);
    if (!tag) return -1;
    tag->SetText(tag->value, text);
    return 0;
}

PlistTag* PlistTag::FindString(const char* n, unsigned char create)
{
    return FindTag("string", n, create);
}

PlistTag* PlistTag::NewString(const char* n, const char* text)
{
    return NewTag("string", n, text);
}

PlistTag* PlistTag::NewString(const char* n, const unsigned char* text)
{
    return NewTag("string", n, Str(text));
}

PlistTag* PlistTag::GetString(const char* n, unsigned char* out, unsigned char create)
{
    Str255 text;
    PlistTag* tag = GetTag("string", n, text, create);
    if (!tag || text[0] > 31) {
        out[0] = 0;
        return nullptr;
    }
    std::memcpy(out, text, size_t(text[0]) + 1);
    return tag;
}

short PlistTag::SetString(const char* n, const unsigned char* text)
{
    if (text[0] > 31) {
        ErrorDialog(PStr("PlistTag::SetString() is limited to 31 characters.  Use SetString255() instead."),
                    text, 0, 1);
        return -1;
    }
    return SetValue("string", n, text);
}

short PlistTag::SetString(const char* n, const char* text)
{
    if (std::strlen(text) > 31) {
        ErrorDialog("PlistTag::SetString() is limited to 31 characters.  Use SetString255() instead.", text,
                    0, 1);
        return -1;
    }
    return SetString(n, PStr(text));
}

PlistTag* PlistTag::GetString255(const char* n, unsigned char* out, unsigned char create)
{
    return GetTag("string", n, out, create);
}

short PlistTag::SetString255(const char* n, const unsigned char* text)
{
    return SetValue("string", n, text);
}

short PlistTag::SetString255(const char* n, const char* text)
{
    if (std::strlen(text) > 255) {
        ErrorDialog("PlistTag::SetString255() is limited to 255 characters.", text, 0, 1);
        return -1;
    }
    return SetValue("string", n, PStr(text));
}

PlistTag* PlistTag::GetString(const char* n, std::string* out, unsigned char create)
{
    PlistTag* tag = FindTag("string", n, create);
    if (out) *out = tag ? std::string((const char*)tag->value + 1, tag->value[0]) : std::string();
    return tag;
}

PlistTag* PlistTag::GetFilePath(const char* n, std::string* out, unsigned char create)
{
    return GetString(n, out, create);
}

short PlistTag::SetFilePath(const char* n, const char* path)
{
    if (!path || std::strlen(path) > 255) return -1;
    return SetValue("string", n, PStr(path));
}

PlistTag* PlistTag::FindNumber(const char* n, unsigned char create)
{
    return FindTag("integer", n, create);
}

PlistTag* PlistTag::NewLong(const char* n, long v)
{
    return NewTag("integer", n, Str("%d", SInt32(v)));
}

PlistTag* PlistTag::NewNumber(const char* n, unsigned short v)
{
    return NewTag("integer", n, Str("%u", unsigned(v)));
}

PlistTag* PlistTag::GetNumber(const char* n, long* out, unsigned char create)
{
    PlistTag* tag = FindTag("integer", n, create);
    if (tag && out) *out = NumStr(tag->value);
    return tag;
}

PlistTag* PlistTag::GetLong(const char* n, long* out, unsigned char create)
{
    return GetNumber(n, out, create);
}

short PlistTag::SetNumber(const char* n, long v)
{
    Str255 text;
    NQ_NumToString(SInt32(v), text);
    return SetValue("integer", n, text);
}

PlistTag* PlistTag::FindShort(const char* n, unsigned char create)
{
    return FindTag("integer", n, create);
}

PlistTag* PlistTag::NewShort(const char* n, short v)
{
    return NewTag("integer", n, Str("%d", int(v)));
}

PlistTag* PlistTag::GetShort(const char* n, short* out, unsigned char create)
{
    PlistTag* tag = FindTag("integer", n, create);
    if (tag && out) *out = (short)NumStr(tag->value);
    return tag;
}

short PlistTag::SetShort(const char* n, short v)
{
    Str255 text;
    NQ_NumToString(SInt32(v), text);
    return SetValue("integer", n, text);
}

PlistTag* PlistTag::FindChar(const char* n, unsigned char create)
{
    return FindTag("integer", n, create);
}

PlistTag* PlistTag::NewChar(const char* n, char v)
{
    return NewTag("integer", n, Str("%d", int((signed char)v)));
}

PlistTag* PlistTag::GetChar(const char* n, char* out, unsigned char create)
{
    PlistTag* tag = FindTag("integer", n, create);
    if (tag && out) *out = (char)(signed char)NumStr(tag->value);
    return tag;
}

short PlistTag::SetChar(const char* n, char v)
{
    Str255 text;
    NQ_NumToString(SInt32((signed char)v), text);
    return SetValue("integer", n, text);
}

PlistTag* PlistTag::FindRealNumber(const char* n, unsigned char create)
{
    return FindTag("real", n, create);
}

PlistTag* PlistTag::NewRealNumber(const char* n, double v, char decimals)
{
    return NewTag("real", n, Str(StrDoub(v, decimals)));
}

PlistTag* PlistTag::GetRealNumber(const char* n, double* out, unsigned char create)
{
    PlistTag* tag = FindTag("real", n, create);
    if (tag && out) PStringToDouble(tag->value, out);
    return tag;
}

short PlistTag::SetRealNumber(const char* n, double v, char decimals)
{
    if (std::isnan(v)) {
        PlistTag* tag = FindTag("real", n, 0);
        if (!tag) return -1;
        tag->Delete();
        return 0;
    }
    PlistTag* tag = FindTag("real", n, 1);
    if (!tag) return -1;
    Str255 text;
    DoubleToPString(v, decimals, text);
    tag->SetText(tag->value, text);
    return 0;
}

PlistTag* PlistTag::FindBoolean(const char* n, unsigned char create)
{
    return FindTag("boolean", n, create);
}

PlistTag* PlistTag::NewBoolean(const char* n, unsigned char v)
{
    return NewTag("boolean", n, v ? "true/" : "false/");
}

PlistTag* PlistTag::GetBoolean(const char* n, unsigned char* out, unsigned char create)
{
    PlistTag* tag = FindTag("boolean", n, create);
    if (tag && out) {
        if (IsType(tag->value, "true/"))
            *out = 1;
        else if (IsType(tag->value, "false/"))
            *out = 0;
    }
    return tag;
}

short PlistTag::SetBoolean(const char* n, unsigned char v)
{
    PlistTag* tag = FindTag("boolean", n, 1);
    if (!tag) return -1;
    tag->SetCText(tag->value, v ? "true/" : "false/", 255);
    return 0;
}

PlistTag* PlistTag::FindDictionary(const char* n, unsigned char create)
{
    return FindTag("dict", n, create);
}

PlistTag* PlistTag::NewDictionary(const char* n)
{
    return NewTag("dict", n, "");
}

PlistTag* PlistTag::AppendDictionary(const char* n)
{
    // Anything but a plain key under a dictionary takes NewTag's checks.
    if (!n || HasAngle(n) || !IsType(type, "dict")) return NewDictionary(n);
    return SetChild("dict", n, "", nullptr);
}

PlistTag* PlistTag::FindPoint(const char* n, unsigned char create)
{
    return FindTag("dict", n, create);
}

PlistTag* PlistTag::GetPoint(const char* n, Point* out)
{
    PlistTag* dict = FindTag("dict", n, 0);
    if (dict && out) {
        dict->GetShort("H", &out->h, 0);
        dict->GetShort("V", &out->v, 0);
    }
    return dict;
}

short PlistTag::SetPoint(const char* n, Point v)
{
    PlistTag* dict = FindTag("dict", n, 1);
    if (!dict) return -1;
    dict->SetShort("H", v.h);
    dict->SetShort("V", v.v);
    return 0;
}

PlistTag* PlistTag::FindRect(const char* n, unsigned char create)
{
    return FindTag("dict", n, create);
}

PlistTag* PlistTag::GetRect(const char* n, Rect* out)
{
    PlistTag* dict = FindTag("dict", n, 0);
    if (dict && out) {
        dict->GetShort("Left", &out->left, 0);
        dict->GetShort("Top", &out->top, 0);
        dict->GetShort("Right", &out->right, 0);
        dict->GetShort("Bottom", &out->bottom, 0);
    }
    return dict;
}

short PlistTag::SetRect(const char* n, Rect* v)
{
    PlistTag* dict = FindTag("dict", n, 1);
    if (!dict || !v) return -1;
    dict->SetShort("Left", v->left);
    dict->SetShort("Top", v->top);
    dict->SetShort("Right", v->right);
    dict->SetShort("Bottom", v->bottom);
    return 0;
}

PlistTag* PlistTag::NewRGBColor(const char* n, RGBColor& color)
{
    PlistTag* dict = NewDictionary(n);
    dict->NewShort("Red", (short)color.red);
    dict->NewShort("Green", (short)color.green);
    dict->NewShort("Blue", (short)color.blue);
    return dict;
}

PlistTag* PlistTag::GetRGBColor(const char* n, RGBColor* out)
{
    PlistTag* dict = FindTag("dict", n, 0);
    if (dict && out) {
        short c;
        if (dict->GetShort("Red", &c, 0)) out->red = (UInt16)c;
        if (dict->GetShort("Green", &c, 0)) out->green = (UInt16)c;
        if (dict->GetShort("Blue", &c, 0)) out->blue = (UInt16)c;
    }
    return dict;
}

PlistTag* PlistTag::FindData(const char* n, unsigned char create)
{
    return FindTag("data", n, create);
}

// ---- text ------------------------------------------------------------------------

thread_local Str255 tabsStr;
thread_local unsigned char firstTag;
unsigned char plistFixSpecials = 1;

static const unsigned char kCR = 0x0D;

static void AddTab()
{
    if (tabsStr[0] < 255) tabsStr[++tabsStr[0]] = '\t';
}

static void RemoveTab()
{
    if (tabsStr[0] > 0) tabsStr[0]--;
}

static void WriteC(TextBuffer* b, const char* s)
{
    b->WriteData(s, long(std::strlen(s)));
}

static void WriteP(TextBuffer* b, const unsigned char* s)
{
    b->WriteData(s + 1, s[0]);
}

// The key with its first '&' written as "&amp;" while that still fits in 31
// characters.
static void WriteKey(TextBuffer* b, const unsigned char* key)
{
    const unsigned char* amp = (const unsigned char*)std::memchr(key + 1, '&', key[0]);
    if (!plistFixSpecials || !amp || key[0] + 4 > 31) {
        WriteP(b, key);
        return;
    }
    long before = long(amp - (key + 1));
    b->WriteData(key + 1, before + 1);
    WriteC(b, "amp;");
    b->WriteData(amp + 1, key[0] - before - 1);
}

void PlistTag::SaveBuffer(TextBuffer* buffer)
{
    buffer->Init(32768);
    tabsStr[0] = 0;
    firstTag = 1;
    short depth = 0;
    WriteTag(buffer, &depth);
    firstTag = 0;
    buffer->EndPos();
    long size = buffer->DataSize();
    if (size > 0 && buffer->Start()[size - 1] == kCR) {
        buffer->OffsPos(-1);
        buffer->DeleteChars(1);
    }
}

void PlistTag::WriteTag(TextBuffer* b, short* depth)
{
    bool isDict = IsType(type, "dict"), isArray = IsType(type, "array");
    if (isArray && name[0] == 0) {
        ErrorDialog("PlistTag::WriteTag() failed because an array was unnamed.", "", 0, 1);
        return;
    }
    bool keyTab = false, arrayTab = false;
    if (name[0] && !firstTag) {
        AddTab();
        keyTab = true;
        WriteP(b, tabsStr);
        WriteC(b, "<key>");
        WriteKey(b, name);
        WriteC(b, "</key>");
        b->WriteChar(kCR);
    }
    firstTag = 0;
    if (parent && IsType(parent->type, "array")) {
        AddTab();
        arrayTab = true;
    }
    WriteP(b, tabsStr);
    if (type[0]) {
        b->WriteChar('<');
        if (IsType(type, "boolean")) {
            WriteP(b, value);
            b->WriteChar('>');
        } else {
            WriteP(b, type);
            b->WriteChar('>');
            if (!isDict && !isArray) {
                if (IsType(type, "data")) {
                    if (data) b->WriteData(data, dataSize);
                } else
                    WriteP(b, value);
                WriteC(b, "</");
                WriteP(b, type);
                b->WriteChar('>');
            }
        }
        b->WriteChar(kCR);
    }
    UInt32 n = child.Size();
    for (UInt32 i = 0; i < n; i++)
        child[i]->WriteTag(b, depth);
    if (isDict || isArray) {
        WriteP(b, tabsStr);
        WriteC(b, "</");
        WriteP(b, type);
        b->WriteChar('>');
        b->WriteChar(kCR);
    }
    if (arrayTab) RemoveTab();
    if (keyTab) RemoveTab();
}

// Every element read under a dictionary looks for the first child of its type
// and key (find-or-create), and a dictionary read from a file may hold tens of
// thousands of keys. Up to kIndexFrom children a node is searched in place;
// past that it gets a hash table, kept for the whole read, of the first child
// of each type and key. Children are only appended while a text is read, and
// a key changes only when its "&amp;" is turned back into '&': that can give
// two children the same type and key, so the later ones wait in `later` to
// become the first.
struct PlistReadIndex
{
    static constexpr UInt32 kIndexFrom = 32;
    // A slot keeps the whole hash of its child's type and key beside the
    // child's place, so that a search reads only the child it finds and a
    // table twice the size is filled from the slots alone.
    static constexpr UInt32 kEmpty = 0, kGone = 0xFFFFFFFFu;
    static_assert(kMaxPlistChildren + 1 < kGone);
    struct Slot
    {
        UInt32 at = kEmpty; // kEmpty, kGone or the child's position + 1
        UInt32 hash = 0;
    };

    struct Node
    {
        std::vector<Slot> slots; // open addressing, linear probing
        UInt32 filled = 0;       // slots not empty, kGone included
        UInt32 entered = 0;      // children [0, entered) are in the table
        // Min-heaps of the positions of children whose type and key an earlier child has.
        std::unordered_map<std::string, std::vector<UInt32>> later;
    };
    std::unordered_map<const PlistTag*, Node> nodes;
    // The node of the last search: a read asks of one dictionary many times running.
    const PlistTag* lastTag = nullptr;
    Node* lastNode = nullptr;
    // The node the read began at, and whether its closing tag was read.
    const PlistTag* root = nullptr;
    bool rootClosed = false;

    // FNV-1a over the type's length, the type and the key.
    static UInt32 Hash(const unsigned char* type, size_t typeLength, const unsigned char* name,
                       size_t nameLength)
    {
        UInt32 h = 2166136261u;
        auto add = [&h](unsigned char c) { h = (h ^ c) * 16777619u; };
        add((unsigned char)typeLength);
        for (size_t i = 0; i < typeLength; i++)
            add(type[i]);
        for (size_t i = 0; i < nameLength; i++)
            add(name[i]);
        return h;
    }
    static UInt32 Hash(const PlistTag* c, const unsigned char* name)
    {
        return Hash(c->type + 1, c->type[0], name + 1, name[0]);
    }
    static std::string Key(const PlistTag* c, const unsigned char* name)
    {
        std::string key(1, char(c->type[0]));
        key.append((const char*)c->type + 1, c->type[0]);
        return key.append((const char*)name + 1, name[0]);
    }
    static bool Same(const PlistTag* a, const PlistTag* b)
    {
        return std::memcmp(a->type, b->type, size_t(a->type[0]) + 1) == 0 &&
               std::memcmp(a->name, b->name, size_t(a->name[0]) + 1) == 0;
    }
    static void Push(std::vector<UInt32>& heap, UInt32 position)
    {
        heap.push_back(position);
        std::push_heap(heap.begin(), heap.end(), std::greater<UInt32>());
    }
    static UInt32 Pop(std::vector<UInt32>& heap)
    {
        std::pop_heap(heap.begin(), heap.end(), std::greater<UInt32>());
        UInt32 position = heap.back();
        heap.pop_back();
        return position;
    }

    // The slot holding the first child of `c`'s type and key, or an empty slot.
    static UInt32 SlotOf(PlistTag* tag, Node& node, const PlistTag* c, UInt32 hash)
    {
        const UInt32 mask = UInt32(node.slots.size() - 1);
        for (UInt32 i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = node.slots[i];
            if (s.at == kEmpty || (s.at != kGone && s.hash == hash && Same(tag->child[s.at - 1], c)))
                return i;
        }
    }

    // Enters the child at `position` as the first of its type and key, or as a later one.
    static void Enter(PlistTag* tag, Node& node, UInt32 position)
    {
        if ((node.filled + 1) * 2 > node.slots.size()) Resize(node, node.slots.size() * 2);
        PlistTag* c = tag->child[position];
        const UInt32 hash = Hash(c, c->name);
        Slot& slot = node.slots[SlotOf(tag, node, c, hash)];
        if (slot.at == kEmpty) {
            slot = Slot{position + 1, hash};
            node.filled++;
        } else if (slot.at - 1 < position) {
            Push(node.later[Key(c, c->name)], position);
        } else {
            Push(node.later[Key(c, c->name)], slot.at - 1);
            slot.at = position + 1;
        }
    }

    // A table of `size` slots (a power of two, 64 at least) with the
    // children of the old one, without the slots of renamed children. The
    // children in the table have distinct types and keys: each goes to the
    // first empty slot from its hash, which the slot keeps.
    static void Resize(Node& node, size_t size)
    {
        std::vector<Slot> old;
        old.swap(node.slots);
        node.slots.assign(std::max<size_t>(size, 64), Slot{});
        node.filled = 0;
        const UInt32 mask = UInt32(node.slots.size() - 1);
        for (const Slot& s : old)
            if (s.at != kEmpty && s.at != kGone) {
                UInt32 i = s.hash & mask;
                while (node.slots[i].at != kEmpty)
                    i = (i + 1) & mask;
                node.slots[i] = s;
                node.filled++;
            }
    }

    // The first child of `tag` of this type and key, or null; *position is its index.
    PlistTag* Find(PlistTag* tag, const char* type, const char* name, UInt32* position)
    {
        const UInt32 n = tag->child.Size();
        Node* found = tag == lastTag ? lastNode : nullptr;
        if (!found) {
            auto it = nodes.find(tag);
            if (it == nodes.end()) {
                if (n < kIndexFrom) {
                    for (UInt32 i = 0; i < n; i++) {
                        PlistTag* c = tag->child[i];
                        if (IsType(c->type, type) && IsType(c->name, name)) {
                            *position = i;
                            return c;
                        }
                    }
                    return nullptr;
                }
                it = nodes.emplace(tag, Node()).first;
                // Room for every child there is, once, instead of doubling as they are entered.
                size_t size = 64;
                while (size < size_t(n) * 2 + 2)
                    size *= 2;
                Resize(it->second, size);
            }
            found = &it->second;
            lastTag = tag;
            lastNode = found;
        }
        Node& node = *found;
        for (; node.entered < n; node.entered++)
            Enter(tag, node, node.entered);
        const size_t typeLength = std::strlen(type), nameLength = std::strlen(name);
        const UInt32 mask = UInt32(node.slots.size() - 1);
        const UInt32 hash =
            Hash((const unsigned char*)type, typeLength, (const unsigned char*)name, nameLength);
        for (UInt32 i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = node.slots[i];
            if (s.at == kEmpty) return nullptr;
            if (s.at == kGone || s.hash != hash) continue;
            PlistTag* c = tag->child[s.at - 1];
            if (c->type[0] == typeLength && c->name[0] == nameLength &&
                std::memcmp(c->type + 1, type, typeLength) == 0 &&
                std::memcmp(c->name + 1, name, nameLength) == 0) {
                *position = s.at - 1;
                return c;
            }
        }
    }

    // The child at `position` of `tag`, just found under the key `oldName`, now has its own name.
    void Renamed(PlistTag* tag, UInt32 position, const unsigned char* oldName)
    {
        auto it = nodes.find(tag);
        if (it == nodes.end() || position >= it->second.entered) return;
        Node& node = it->second;
        PlistTag* c = tag->child[position];
        const UInt32 mask = UInt32(node.slots.size() - 1);
        for (UInt32 i = Hash(c, oldName) & mask;; i = (i + 1) & mask) {
            Slot& slot = node.slots[i];
            if (slot.at == kEmpty) return; // not entered under that key: cannot happen
            if (slot.at != position + 1) continue;
            auto later = node.later.find(Key(c, oldName));
            if (later != node.later.end() && !later->second.empty())
                slot.at = Pop(later->second) + 1; // the same type and key: the same hash
            else
                slot.at = kGone;
            break;
        }
        Enter(tag, node, position);
    }
};

short PlistTag::ParseText(TextBuffer* buffer, bool* whole)
{
    buffer->SetPos(0);
    buffer->AddSkipChar('<');
    buffer->AddSkipChar('>');
    buffer->RemoveSkipChar(' ');
    buffer->RemoveSkipChar(',');
    buffer->RemoveSkipChar(0xCA);
    buffer->RemoveSkipChar(';');
    static const unsigned char kDict[] = {6, '<', 'd', 'i', 'c', 't', '>'};
    if (buffer->FindText(kDict, 1, 1, 1) < 0) return -1;
    SetCText(type, "dict", 31);
    return ReadTag(buffer, 1, whole) != 0 ? -1 : 0;
}

short PlistTag::LoadBuffer(TextBuffer* buffer, bool* whole)
{
    if (whole) *whole = false;
    DeleteChildren();
    const short result = ParseText(buffer, whole);
    if (result != 0) DeleteChildren();
    return result;
}

// A length-prefixed text as the C string that holds it: a NUL in it ends it.
static void CString(const unsigned char* text, char* out)
{
    std::memcpy(out, text + 1, text[0]);
    out[text[0]] = 0;
}

static bool EndsToken(unsigned char c)
{
    return c == '\t' || c == '<' || c == '>' || c == 0x0D || c == 0x0A;
}

// The first tab or angle bracket from p on, or `end`: where a data value's
// text ends. A level's data is megabytes long: 16 bytes are looked at a time.
static unsigned char* DataTextEnd(unsigned char* p, unsigned char* end)
{
#if defined(__SSE2__)
    const __m128i opening = _mm_set1_epi8('<'), closing = _mm_set1_epi8('>'), tab = _mm_set1_epi8('\t');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, opening), _mm_cmpeq_epi8(bytes, closing)),
                         _mm_cmpeq_epi8(bytes, tab));
        if (const int mask = _mm_movemask_epi8(found)) return p + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; p < end; p++)
        if (*p == '<' || *p == '>' || *p == '\t') return p;
    return end;
}

// Turns the first "&amp;" of a key back into '&'.
static void UnescapeKey(unsigned char* key)
{
    for (int i = 1; i + 4 <= key[0]; i++)
        if (std::memcmp(key + i, "&amp;", 5) == 0) {
            std::memmove(key + i + 1, key + i + 5, size_t(key[0] - (i + 4)));
            key[0] = (unsigned char)(key[0] - 4);
            return;
        }
}

short PlistTag::ReadTag(TextBuffer* b, short depth, bool* closed)
{
    // A node takes three '<' of text or more ("<key>", "</key>", "<true/>"),
    // and under 128 bytes of the arena with its texts.
    // Counted a '<' at a time: a level's data is megabytes without one.
    size_t tags = 0;
    const unsigned char* end = static_cast<const unsigned char*>(b->DataEnd());
    const unsigned char* at = b->Read();
    while (at && at < end &&
           (at = static_cast<const unsigned char*>(std::memchr(at, '<', size_t(end - at))))) {
        tags++;
        at++;
    }
    PlistReadScope arena(tags / 3 * 128);
    PlistReadIndex index;
    index.root = this;
    const short result = ReadTag(b, depth, &index);
    if (closed) *closed = result == 0 && index.rootClosed;
    return result;
}

short PlistTag::ReadTag(TextBuffer* b, short depth, PlistReadIndex* index)
{
    bool inArray = IsType(type, "array");
    Str255 key, token, text;
    key[0] = 0;
    for (;;) {
        // The next '<', read past.
        unsigned char* p = b->Read();
        p = p ? static_cast<unsigned char*>(std::memchr(p, '<', size_t(b->DataEnd() - p))) : nullptr;
        if (!p) return 0;
        b->SetRead(++p);
        if (p < b->DataEnd() && *p == '/') {
            b->OffsPos(1);
            b->ReadText(token, 0);
            if (EqualStr(token, type)) {
                if (this == index->root) index->rootClosed = true;
                return 0;
            }
            continue;
        }
        b->ReadText(token, 0);
        if (token[0] > 31) return -1;
        // Decisions go by the C-string forms that NewTag stores: a NUL ends them.
        char element[256], keyText[256];
        CString(token, element);
        CString(key, keyText);
        if (std::strcmp(element, "key") == 0) {
            if (inArray) return -1;
            b->SkipSpace(nullptr);
            b->ReadText(key, 0);
            continue;
        }
        // NewTag, with the search for an existing child done through the index.
        UInt32 position = 0;
        auto newTag = [&](const char* newType, const char* newValue) {
            if (inArray) {
                position = child.Size();
                return NewTag(newType, keyText, newValue);
            }
            PlistTag* found = index->Find(this, newType, keyText, &position);
            if (!found) position = child.Size();
            // Its texts were read up to the angle brackets, and this is a dictionary.
            return SetChild(newType, keyText, newValue, found);
        };
        PlistTag* made;
        if (std::strcmp(element, "true/") == 0 || std::strcmp(element, "false/") == 0) {
            made = newTag("boolean", std::strcmp(element, "true/") == 0 ? "true/" : "false/");
        } else {
            // Saving an unnamed array would be fatal, and array children have no keys.
            if (std::strcmp(element, "array") == 0 && keyText[0] == 0) return -1;
            made = newTag(element, "");
            b->OffsPos(1);
            p = b->Read();
            unsigned char* end = b->DataEnd();
            if (p < end && *p != '<') {
                if (IsType(made->type, "data")) {
                    // The text runs to the first tab or angle bracket.
                    const long n = long(DataTextEnd(p, end) - p);
                    unsigned char* bytes = nullptr;
                    if (n > 0) {
                        // Filled whole by the copy: not zero-filled first, and a
                        // level's megabytes in whole large pages, a fault per 2 MB
                        // (FreeBlock frees it).
                        bytes = static_cast<unsigned char*>(NewBlockForOverwrite(size_t(n)));
                        if (!bytes) throw std::bad_alloc();
                        std::memcpy(bytes, p, size_t(n));
                    }
                    made->SetDataBlock(bytes, n);
                    b->OffsPos(n);
                } else {
                    b->ReadText(text, 0);
                    // A value of 255 characters is read whole.
                    p = b->Read();
                    if (text[0] == 254 && p < end && !EndsToken(*p)) {
                        text[++text[0]] = *p;
                        b->OffsPos(1);
                    }
                    made->SetText(made->value, text);
                    // Settings files hold keys: no copy of a value stays behind.
                    SecureZero(text, size_t(text[0]) + 1);
                }
            }
            if (IsType(made->type, "dict") || IsType(made->type, "array")) {
                if (depth >= kMaxPlistDepth) return -1;
                if (made->ReadTag(b, short(depth + 1), index) != 0) return -1;
            }
        }
        if (child.Size() > kMaxPlistChildren) return -1;
        // Only a key with an '&' in it may change.
        if (!std::memchr(made->name + 1, '&', made->name[0])) continue;
        Str31 oldName, newName;
        std::memcpy(oldName, made->name, size_t(made->name[0]) + 1);
        std::memcpy(newName, oldName, size_t(oldName[0]) + 1);
        UnescapeKey(newName);
        if (newName[0] != oldName[0]) {
            made->SetText(made->name, newName);
            index->Renamed(this, position, oldName);
        }
    }
}

short PlistTag::SaveFile(FILE* file)
{
    TextBuffer buffer;
    SaveBuffer(&buffer);
    return buffer.SaveFile(file);
}

short PlistTag::LoadFile(FILE* file, bool* whole)
{
    if (whole) *whole = false;
    TextBuffer buffer(0);
    short result = buffer.LoadFile(file, 0);
    if (result != 0) return result;
    return LoadBuffer(&buffer, whole);
}

short PlistTag::SaveFile(FileClass* file)
{
    TextBuffer buffer;
    SaveBuffer(&buffer);
    return buffer.SaveFile(file);
}

short PlistTag::LoadFile(FileClass* file)
{
    TextBuffer buffer(0);
    short result = buffer.LoadFile(file);
    if (result != 0) return result;
    return LoadBuffer(&buffer);
}

// ---- data values ---------------------------------------------------------------------

static void FatalMemory(const char* where)
{
    ErrorDialog("Fatal memory error!", where, 0, 1);
}

// A C-string password as the length-prefixed key of the cipher; false when empty.
static bool PasswordKey(const char* password, unsigned char* key)
{
    CutToPString(password, key, 31);
    return key[0] != 0;
}

short PlistTag::SetData(const char* n, const void* src, long length, unsigned char compress,
                        const char* password)
{
    if (length < 0) return -1;
    PlistTag* tag = FindData(n, 1);
    if (!tag) return -1;
    Ptr work;
    long size = length;
    if (compress) {
        work = CompressData(src, length, &size);
        if (!work) FatalMemory("PlistTag::SetData()");
    } else {
        work = new char[size_t(length)];
        if (length) std::memcpy(work, src, size_t(length));
    }
    Str31 key;
    if (PasswordKey(password, key)) ::CryptData(work, size, key);
    std::memset(key, 0, sizeof key);
    char* text = new char[base64_encodeSizeNeeded(unsigned(size)) + 1];
    int len = base64_encode(work, text, int(size), -1);
    unsigned char* block = nullptr;
    if (len > 0) {
        block = static_cast<unsigned char*>(NewBlockForOverwrite(size_t(len)));
        if (!block) FatalMemory("PlistTag::SetData()");
        std::memcpy(block, text, size_t(len));
    }
    tag->SetDataBlock(block, len > 0 ? len : 0);
    delete[] text;
    delete[] work;
    return 0;
}

short PlistTag::GetData(const char* n, void* dst, long* length, unsigned char expand, const char* password)
{
    PlistTag* tag = FindData(n, 0);
    if (!tag) return -1;
    unsigned room = base64_decodeSizeNeeded(unsigned(tag->dataSize));
    char* decoded = new char[room ? room : 1];
    int count =
        tag->dataSize ? base64_decode((const char*)tag->data, decoded, int(tag->dataSize), int(room)) : 0;
    if (count < 0) count = 0;
    Str31 key;
    if (PasswordKey(password, key)) {
        // Enciphered values always hold 32 bytes or more.
        if (count < 32) {
            delete[] decoded;
            return -2;
        }
        ::CryptData(decoded, count, key);
    }
    std::memset(key, 0, sizeof key);
    Ptr result;
    long resultSize;
    if (expand) {
        short error = 0;
        result = ExpandData(decoded, count, &resultSize, &error);
        delete[] decoded;
        if (!result) {
            if (error == kExpandNoMemory) FatalMemory("PlistTag::GetData()");
            return -2;
        }
    } else {
        // An exactly sized block, as callers know it.
        result = new char[size_t(count)];
        std::memcpy(result, decoded, size_t(count));
        resultSize = count;
        delete[] decoded;
    }
    *(Ptr*)dst = result;
    if (length) *length = resultSize;
    return 0;
}

template <class T>
static void SaveArrayOf(PlistTag* tag, const char* n, Array<T>& a, unsigned char compress,
                        const char* password)
{
    UInt32 count = a.Size();
    unsigned char* block = new unsigned char[size_t(count) * sizeof(T) + 1];
    for (UInt32 i = 0; i < count; i++) {
        if constexpr (sizeof(T) == 2) {
            UInt16 v = UInt16(a[i]);
            block[2 * i] = UInt8(v >> 8);
            block[2 * i + 1] = UInt8(v);
        } else
            block[i] = UInt8(a[i]);
    }
    tag->SetData(n, block, long(count * sizeof(T)), compress, password);
    delete[] block;
}

template <class T>
static short LoadArrayOf(PlistTag* tag, const char* n, Array<T>* a, unsigned char expand,
                         const char* password)
{
    Ptr block = nullptr;
    long size = 0;
    short result = tag->GetData(n, &block, &size, expand, password);
    if (result != 0) size = 0;
    UInt32 count = UInt32(size / long(sizeof(T)));
    a->ManualInit(count);
    a->SetName("(*array)", -1);
    const unsigned char* b = (const unsigned char*)block;
    for (UInt32 i = 0; i < count; i++) {
        if constexpr (sizeof(T) == 2)
            (*a)[i] = T(UInt16((b[2 * i] << 8) | b[2 * i + 1]));
        else
            (*a)[i] = T(b[i]);
    }
    delete[] block;
    return result;
}

void PlistTag::SaveArray(const char* n, Array<short>& a, unsigned char compress, const char* password)
{
    SaveArrayOf(this, n, a, compress, password);
}

void PlistTag::SaveArray(const char* n, Array<unsigned short>& a, unsigned char compress,
                         const char* password)
{
    SaveArrayOf(this, n, a, compress, password);
}

void PlistTag::SaveArray(const char* n, Array<char>& a, unsigned char compress, const char* password)
{
    SaveArrayOf(this, n, a, compress, password);
}

void PlistTag::SaveArray(const char* n, Array<unsigned char>& a, unsigned char compress, const char* password)
{
    SaveArrayOf(this, n, a, compress, password);
}

short PlistTag::LoadArray(const char* n, Array<short>* a, unsigned char expand, const char* password)
{
    return LoadArrayOf(this, n, a, expand, password);
}

short PlistTag::LoadArray(const char* n, Array<unsigned short>* a, unsigned char expand, const char* password)
{
    return LoadArrayOf(this, n, a, expand, password);
}

short PlistTag::LoadArray(const char* n, Array<char>* a, unsigned char expand, const char* password)
{
    return LoadArrayOf(this, n, a, expand, password);
}

short PlistTag::LoadArray(const char* n, Array<unsigned char>* a, unsigned char expand, const char* password)
{
    return LoadArrayOf(this, n, a, expand, password);
}

short PlistTag::SetImage(const char* n, const void* src, Rect* bounds, long length, unsigned char compress,
                         const char* password)
{
    PlistTag* dict = FindDictionary(n, 1);
    if (!dict) return -1;
    if (dict->SetData("Image", src, length, compress, password) != 0) return -2;
    dict->SetRect("Bounds", bounds);
    return 0;
}

short PlistTag::GetImage(const char* n, void* dst, Rect* bounds, long* length, unsigned char expand,
                         const char* password)
{
    PlistTag* dict = FindDictionary(n, 0);
    if (!dict) return -1;
    if (dict->GetData("Image", dst, length, expand, password) != 0) return -2;
    if (!dict->GetRect("Bounds", bounds)) return -3;
    return 0;
}

// ---- enciphered files ------------------------------------------------------------------

short PlistTag::SaveEncryptedFile(FILE* file, const unsigned char* password)
{
    TextBuffer buffer;
    SaveBuffer(&buffer);
    buffer.CryptData(password);
    return buffer.SaveFile(file);
}

short PlistTag::LoadEncryptedFile(FILE* file, const unsigned char* password, bool* whole)
{
    if (whole) *whole = false;
    TextBuffer buffer(0);
    short result = buffer.LoadFile(file, 0);
    if (result != 0) return result;
    if (buffer.DataSize() == 0) {
        if (whole) *whole = true; // nothing was cut from an empty file
        return 0;
    }
    // Nothing enciphered is this short: the file is damaged, not a reason to stop.
    if (buffer.DataSize() < 32) {
        DeleteChildren();
        return -1;
    }
    buffer.CryptData(password);
    return LoadBuffer(&buffer, whole);
}

short PlistTag::SaveEncryptedFile(FileClass* file, const unsigned char* password)
{
    TextBuffer buffer;
    SaveBuffer(&buffer);
    buffer.CryptData(password);
    return buffer.SaveFile(file);
}

short PlistTag::LoadEncryptedFile(FileClass* file, const unsigned char* password)
{
    TextBuffer buffer(0);
    short result = buffer.LoadFile(file);
    if (result != 0) return result;
    // Unlike the stream form, an empty file is not passed over: like any text
    // too short to be enciphered, it is damaged, and the tree is emptied.
    if (buffer.DataSize() < 32) {
        DeleteChildren();
        return -1;
    }
    buffer.CryptData(password);
    return LoadBuffer(&buffer);
}

// ---- the key mask ------------------------------------------------------------------------

void PlistTag::WipeValues()
{
    // Shared texts are no one's secret, and cannot be written.
    if (store & (4 | 4 << 3)) SecureZero(const_cast<unsigned char*>(value.text), value.text[0] + 1u);
    if (data) SecureZero(data, size_t(dataSize));
    for (UInt32 i = 0; i < child.Size(); i++)
        child[i]->WipeValues();
}

short ReadSettingString(const char* settingsPath, const char* key, unsigned char* value)
{
    value[0] = 0;
    FILE* file = settingsPath ? std::fopen(settingsPath, "rb") : nullptr;
    if (!file) return -1;
    // Unbuffered, the file's bytes are read only into the text buffer, which
    // is wiped before it is freed: the stream keeps no copy of them.
    std::setvbuf(file, nullptr, _IONBF, 0);
    TextBuffer text;
    short result = text.LoadFile(file, 0);
    std::fclose(file);
    // Parsed without LoadBuffer, which would free the nodes of a damaged text
    // before their values are wiped.
    PlistTag settings;
    if (result == 0) result = settings.ParseText(&text, nullptr);
    const bool found = result == 0 && settings.GetString255(key, value, 0) != nullptr;
    SecureZero(text.Start(), size_t(text.DataSize()));
    settings.WipeValues();
    settings.DeleteChildren();
    return found ? 0 : -1;
}

void LoadKeyMask(const char* settingsPath)
{
    Str255 mask;
    short installed = ReadSettingString(settingsPath, "Key Mask", mask) == 0 ? SetKeyMask(mask) : -1;
    SecureZero(mask, sizeof mask);
    if (installed != 0)
        ErrorDialog("The settings file is missing or holds no valid \"Key Mask\".",
                    settingsPath ? settingsPath : "", 0, 1);
}
