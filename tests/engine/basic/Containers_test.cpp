/*
 * Checks the owning containers: a named array that can be resized, a stack with a fixed capacity,
 * and a base class for reference counting. The array tests follow entries through construction,
 * resizing, removal, copying and moving, with plain data, strings and nested arrays, because byte
 * moves suit only some entry types. Emptied, disposed and moved-from objects must stay usable or
 * refuse work without touching freed memory. Misuse that ends the program is checked in child
 * processes.
 */
#include <gtest/gtest.h>

#include "NQ_ArrayClass.h"
#include "NQ_StackClass.h"
#include "TestStrings.h"

#include <string>
#include <vector>

namespace {
template <class T> std::vector<T> Entries(const Array<T>& a)
{
    std::vector<T> v;
    for (UInt32 i = 0; i < a.Size(); ++i)
        v.push_back(a[i]);
    return v;
}

// Replaces the array's size and contents. ManualInit must come first, since the assignments need
// the entries to exist.
template <class T> void Fill(Array<T>& a, std::initializer_list<T> values)
{
    a.ManualInit(UInt32(values.size()));
    UInt32 i = 0;
    for (const T& v : values)
        a[i++] = v;
}

// An entry without constructors, so its fields read as zero only because the array clears its
// memory.
struct Plain
{
    short s;
    Rect r;
    Str31 name;
};
} // namespace

TEST(ArrayTest, ConstructionZeroesAndNames)
{
    Array<SInt32> pieces(3, "Pieces");
    EXPECT_EQ(pieces.Size(), 3u);
    EXPECT_EQ(Entries(pieces), (std::vector<SInt32>{0, 0, 0}));
    EXPECT_EQ(Text(pieces.name), "Pieces");

    Array<SInt32> none(0, "None");
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.data, nullptr);

    // An array name holds at most 31 characters. A longer one is refused whole, not cut, which
    // leaves a new array with an empty name.
    Array<char> longName(1, std::string(40, 'n').c_str());
    EXPECT_EQ(Text(longName.name), "");

    Array<Plain> records(2, "Records");
    EXPECT_EQ(records[1].s, 0);
    EXPECT_EQ(records[1].r.right, 0);
    EXPECT_EQ(records[1].name[0], 0);

    Array<Array<short>> nested(2, "Layers");
    EXPECT_EQ(nested[1].Size(), 0u);
    EXPECT_EQ(Text(nested[1].name), "(unnamed)");

    // Entries of a class type must be really constructed; assigning to a string made of mere zero
    // bytes would be undefined.
    Array<std::string> strings(2, "Strings");
    strings[0] = "constructed";
    EXPECT_EQ(strings[1], "");
}

TEST(ArrayTest, SetNameAppendsTheIndexPiecesThatFit)
{
    // The opening bracket, the number and the closing bracket are added one at a time, each only
    // if it fits in 31 characters. With 29 characters, "[" makes 30, "12" would make 32 and is
    // left out, and "]" makes 31. An index of -1 adds nothing.
    struct Case
    {
        std::string name;
        SInt16 index;
        std::string result;
    };
    const Case cases[] = {
        {"Layer", 2, "Layer[2]"},
        {"Layer", -1, "Layer"},
        {std::string(29, 'x'), 12, std::string(29, 'x') + "[]"},
        {std::string(31, 'x'), 5, std::string(31, 'x')},
        {std::string(32, 'x'), 5, "old[5]"}, // the name is refused, the index still appended
    };
    for (const Case& c : cases) {
        Array<short> a(0, "old");
        a.SetName(c.name.c_str(), c.index);
        EXPECT_EQ(Text(a.name), c.result) << c.name << " " << c.index;
    }
    // A null name keeps the old one.
    Array<short> a(0, "old");
    a.SetName(static_cast<const char*>(nullptr), -1);
    EXPECT_EQ(Text(a.name), "old");
}

TEST(ArrayTest, ResizeKeepsEntriesAtFrontOrBack)
{
    // With atBack set, entries stay aligned to the end: growing {7, 8} to 4 puts the zeros in
    // front, and shrinking to 1 keeps the 8. Size 0 releases the block, so data becomes null.
    struct Case
    {
        UInt32 size;
        Boolean atBack;
        std::vector<SInt32> result;
    };
    const Case cases[] = {
        {3, 0, {7, 8, 0}}, {1, 0, {7}}, {4, 1, {0, 0, 7, 8}}, {1, 1, {8}}, {0, 0, {}}, {2, 0, {7, 8}},
    };
    for (const Case& c : cases) {
        Array<SInt32> a(0, "A");
        Fill(a, {7, 8});
        a.Resize(c.size, c.atBack);
        EXPECT_EQ(Entries(a), c.result) << c.size << " " << int(c.atBack);
        if (c.size == 0) {
            EXPECT_EQ(a.data, nullptr);
        }
    }
    Array<SInt32> grow(0, "Grow");
    for (SInt32 i = 0; i < 5; ++i) {
        grow.Resize(grow.Size() + 1, 0);
        grow[grow.Size() - 1] = i;
    }
    EXPECT_EQ(Entries(grow), (std::vector<SInt32>{0, 1, 2, 3, 4}));
}

// True when Resize may be called for the entry type. The call is only checked by the compiler and
// does not run, so Resize must refuse class entries in its declaration, not in its body.
template <class T>
concept CanResize = requires(Array<T>& a)
{
    a.Resize(1u, Boolean(0));
};
static_assert(CanResize<SInt32> && CanResize<Plain> && CanResize<Str255>);
static_assert(!CanResize<std::string> && !CanResize<Array<short>>, "byte moves of class entries");

TEST(ArrayTest, ResizeComplexConstructsAndKeeps)
{
    Array<std::string> a(0, "Names");
    // The type is spelled out because the literals in the braces would otherwise be deduced as
    // const char*, in conflict with the array's type.
    Fill<std::string>(a, {"one", "two"});
    a.ResizeComplex(3, 0);
    EXPECT_EQ(Entries(a), (std::vector<std::string>{"one", "two", ""}));
    // Growing at the back end opens the new empty slot in front. The later shrink to 1 keeps the
    // last entry, which is the empty string added by the first resize.
    a.ResizeComplex(4, 1);
    EXPECT_EQ(Entries(a), (std::vector<std::string>{"", "one", "two", ""}));
    a.ResizeComplex(1, 1);
    EXPECT_EQ(Entries(a), (std::vector<std::string>{""}));
}

TEST(ArrayTest, RemoveEntries)
{
    // Entries after the gap slide down: removing 2 from index 1 drops the values 2 and 3. A count
    // of 0 changes nothing.
    struct Case
    {
        UInt32 first, count;
        std::vector<SInt32> result;
    };
    const Case cases[] = {{1, 2, {1, 4, 5}}, {0, 5, {}}, {4, 1, {1, 2, 3, 4}}, {0, 0, {1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        Array<SInt32> a(0, "A");
        Fill(a, {1, 2, 3, 4, 5});
        a.RemoveEntries(c.first, c.count);
        EXPECT_EQ(Entries(a), c.result) << c.first << "+" << c.count;
    }
    Array<std::string> s(0, "S");
    Fill<std::string>(s, {"a", "b", "c"});
    s.RemoveEntries(0, 1);
    EXPECT_EQ(Entries(s), (std::vector<std::string>{"b", "c"}));
}

TEST(ArrayDeathTest, RemovingPastTheEndIsFatal)
{
    Array<SInt32> a(5, "Pieces");
    // Index 4 is valid, but 4 + 2 passes the end at 5. In the wrapping case 2 + 4294967295 comes
    // to 1 in 32 bits, so comparing a plain sum with the size would let it through.
    EXPECT_EXIT(a.RemoveEntries(4, 2), testing::ExitedWithCode(1),
                "Error:  Can't remove 2 entries from array Pieces\\[5\\]\\.");
    // A count that wraps past the end of 32 bits is still past the end.
    EXPECT_EXIT(a.RemoveEntries(2, 0xFFFFFFFFu), testing::ExitedWithCode(1),
                "Can't remove 4294967295 entries");
}

TEST(ArrayDeathTest, BlockThatCannotBeMadeIsFatal)
{
    // That many 256-byte entries need about a terabyte.
    EXPECT_EXIT(Array<Str255>(0xFFFFFFFFu, "Huge"), testing::ExitedWithCode(1),
                "Error:  Out of memory, couldn't create array\nHuge");
}

#if NQ_CHECK_INDICES
TEST(ArrayDeathTest, CheckedBuildsStopOnABadIndex)
{
    // Index 3 is the first one past the end. Both the writable and the const access must check.
    Array<SInt32> a(3, "Grid");
    EXPECT_DEATH(a[3] = 1, "index 3 out of range for array Grid\\[3\\]");
    const Array<SInt32>& c = a;
    EXPECT_DEATH((void)c[100], "Grid");
}
#endif

TEST(ArrayTest, CopiesAreDeepAndMovesEmptyTheSource)
{
    // Nested arrays show whether copying goes through the entries: a copy of the outer bytes alone
    // would share the inner blocks, and both owners would free them.
    Array<Array<short>> grid(2, "Grid");
    grid[0].Init(2);
    grid[0][1] = 5;

    Array<Array<short>> copy(grid);
    copy[0][1] = 9;
    EXPECT_EQ(grid[0][1], 5);
    EXPECT_EQ(copy[0][1], 9);
    EXPECT_EQ(Text(copy.name), "Grid");

    Array<Array<short>> assigned(1, "Other");
    assigned = grid;
    EXPECT_EQ(assigned.Size(), 2u);
    EXPECT_EQ(assigned[0][1], 5);
    const Array<Array<short>>& same = assigned;
    // When an array is assigned to itself, freeing the old entries before copying would destroy
    // the source.
    assigned = same;
    EXPECT_EQ(assigned[0][1], 5);

    Array<Array<short>> moved(std::move(copy));
    EXPECT_EQ(moved[0][1], 9);
    // A moved-from array must hold no block, or its destructor would free what the new owner uses.
    EXPECT_EQ(copy.Size(), 0u);
    EXPECT_EQ(copy.data, nullptr);
    assigned = std::move(moved);
    EXPECT_EQ(assigned[0][1], 9);
    EXPECT_EQ(moved.Size(), 0u);
    // Every layer is freed exactly once when these go out of scope (checked by the sanitizer build).
}

TEST(ArrayTest, ArraysOfStringBuffers)
{
    // Str255 is itself an array type and cannot be assigned with =, so resizing, removing and
    // copying such entries has to work on their contents.
    Array<Str255> names(0, "Names");
    names.Resize(2, 0);
    CopyCString255("second", names[1]);
    names.RemoveEntries(0, 1);
    ASSERT_EQ(names.Size(), 1u);
    EXPECT_EQ(Text(names[0]), "second");
    Array<Str255> copy(names);
    copy[0][1] = 'S';
    EXPECT_EQ(Text(copy[0]), "Second");
    EXPECT_EQ(Text(names[0]), "second");
}

TEST(ArrayTest, DisposeAndReuse)
{
    Array<short> a(4, "A");
    a.Dispose();
    EXPECT_EQ(a.Size(), 0u);
    a.Init(2);
    EXPECT_EQ(a.Size(), 2u);
    a.ManualInit(6);
    EXPECT_EQ(a.Size(), 6u);
    // Going through size 0 releases the block, so the next Resize starts from nothing and must
    // still give a zeroed entry.
    a.Resize(0, 0);
    a.Resize(1, 0);
    EXPECT_EQ(Entries(a), (std::vector<short>{0}));
}

TEST(StackTest, CapacityIsHeldToItsRange)
{
    struct Case
    {
        SInt16 asked, capacity;
    };
    // Capacities from 1 to 9999 are taken as asked; anything else falls back to 10.
    const Case cases[] = {{0, 10}, {-5, 10}, {10000, 10}, {9999, 9999}, {1, 1}, {128, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(Stack<int>(c.asked).capacity, c.capacity) << c.asked;
}

TEST(StackTest, PushPopTopStayInBounds)
{
    Stack<int> s(2);
    EXPECT_TRUE(s.IsEmpty());
    // The value -1 shows that a failed Pop or Top leaves the caller's variable alone.
    int out = -1;
    EXPECT_FALSE(s.Pop(&out));
    EXPECT_FALSE(s.Top(&out));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(s.Push(1));
    EXPECT_TRUE(s.Push(2));
    EXPECT_TRUE(s.IsFull());
    EXPECT_FALSE(s.Push(3));
    EXPECT_EQ(s.Size(), 2);
    EXPECT_TRUE(s.Top(&out));
    EXPECT_EQ(out, 2);
    EXPECT_EQ(s.Size(), 2);
    // A null target drops the top entry without copying it out.
    EXPECT_TRUE(s.Pop(nullptr));
    EXPECT_EQ(s.Size(), 1);
    EXPECT_TRUE(s.Pop(&out));
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StackTest, DisposedStackIsEmptyAndRefusesPushes)
{
    Stack<std::string> s(3);
    s.Push("a");
    // After Dispose the capacity is 0, so the stack counts as empty and also refuses pushes; a
    // second Dispose must do no harm. A moved-from stack ends in the same state.
    s.Dispose();
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(s.Size(), 0);
    std::string out = "keep";
    EXPECT_FALSE(s.Pop(&out));
    EXPECT_FALSE(s.Push("b"));
    EXPECT_EQ(out, "keep");
    s.Dispose();

    Stack<int> a(4);
    a.Push(7);
    Stack<int> b(std::move(a));
    EXPECT_EQ(a.capacity, 0);
    EXPECT_FALSE(a.Pop(nullptr));
    int top = 0;
    EXPECT_TRUE(b.Top(&top));
    EXPECT_EQ(top, 7);
}

namespace {
int destroyed = 0;
struct Shared : RefCount
{
    std::string payload = std::string(100, 'p'); // freed only if the derived destructor runs
    ~Shared() override { ++destroyed; }
};

// An object whose count has gone wrong while it still lives.
struct Miscounted : RefCount
{
    void LoseCount() { refCount = 0; }
};
} // namespace

TEST(RefCountTest, LastReleaseDeletesThroughTheDerivedType)
{
    destroyed = 0;
    // A new object starts with a count of 1, owned by its creator. After the last Release the
    // pointer is dead, so the test looks at the destroyed counter instead.
    Shared* s = new Shared;
    EXPECT_EQ(s->Count(), 1);
    EXPECT_EQ(s->Acquire(), s);
    EXPECT_EQ(s->Count(), 2);
    s->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(s->Count(), 1);
    s->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountDeathTest, ReleaseTooManyStopsInEveryBuild)
{
    // The message is the one printed by a failed assert, so the check has to stay active in builds
    // that normally drop assertions.
    EXPECT_DEATH(
        {
            Miscounted* m = new Miscounted;
            m->LoseCount();
            m->Release();
        },
        "Release: Assertion `refCount > 0' failed");
}
