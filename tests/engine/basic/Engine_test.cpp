/*
 * Exercises three parts of the engine: its global allocation operators, the rectangle helpers and
 * the writers that store big-endian data through a moving pointer. The allocation tests rest on a
 * contract stricter than the C++ standard's: memory arrives zeroed, and a throwing form that fails
 * ends the process instead of throwing. Failures that end the process run in a child through the
 * death-test macros, so the runner survives. The rectangle and writer tests compare exact 16-bit
 * fields and bytes, including wrapped values and the bytes just past a record.
 */
#include <gtest/gtest.h>

#include "NQ_Dialogs.h"
#include "NQ_Engine.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

// Let the sanitizer's allocator give null for impossible sizes, as the C library's does.
extern "C" const char* __asan_default_options()
{
    // The sanitizer runtime looks this function up by its plain name, hence the C linkage. Without
    // the option, a huge request would stop the process inside the sanitizer before the operators
    // could handle the null.
    return "allocator_may_return_null=1";
}

namespace {
// On common 64-bit targets the int is followed by four padding bytes before the double. The test
// reads raw bytes, so padding must be zero as well as the members.
struct Record
{
    int a;
    double b;
    char text[40];
    void* p;
};

// An alignment of 64 is above the usual default for operator new, so a new expression picks the
// overload taking std::align_val_t. The 80 bytes of values round up to a size of 128 with 4-byte
// ints.
struct alignas(64) Wide
{
    int values[20];
};

// Volatile keeps the compiler from knowing the size, so it can neither reject the calls at compile
// time nor reason them away. A quarter of the range is still far more than an allocator can
// supply.
volatile std::size_t hugeSize = std::numeric_limits<std::size_t>::max() / 4;
} // namespace

TEST(Allocation, EveryFormZeroFills)
{
    // Dirty the heap first so a reused block would show old bytes.
    for (int i = 0; i < 50; ++i) {
        char* junk = new char[sizeof(Record)];
        std::memset(junk, 0xAB, sizeof(Record));
        delete[] junk;
    }
    // Calling the operator directly gives raw storage and runs no constructor, so the zeros can
    // come only from the operator.
    Record* r = static_cast<Record*>(::operator new(sizeof(Record)));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(r);
    for (std::size_t i = 0; i < sizeof(Record); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    ::operator delete(r);

    short* shorts = static_cast<short*>(::operator new[](10 * sizeof(short)));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(shorts[i], 0);
    ::operator delete[](shorts);

    // Without parentheses the expression leaves the ints uninitialised, so zeros here again come
    // from the operator, this time the aligned form.
    Wide* w = new Wide;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 64, 0u);
    for (int v : w->values)
        EXPECT_EQ(v, 0);
    delete w;

    void* n = ::operator new(100, std::nothrow);
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(static_cast<unsigned char*>(n)[i], 0);
    ::operator delete(n, std::nothrow);
}

TEST(Allocation, NothrowFormsGiveNullOnFailure)
{
    EXPECT_EQ(::operator new(hugeSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](hugeSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(hugeSize, std::align_val_t(64), std::nothrow), nullptr);
}

// The statement runs in a child process that must exit with code 1 and print the text on stderr.
// An exception or a returned null would fail the expectation.
TEST(AllocationDeathTest, ThrowingFormsReportOutOfMemoryInsteadOfNull)
{
    EXPECT_EXIT((void)::operator new(hugeSize), testing::ExitedWithCode(1), "Error:  Out of memory");
    EXPECT_EXIT((void)::operator new[](hugeSize), testing::ExitedWithCode(1), "Error:  Out of memory");
    EXPECT_EXIT((void)::operator new(hugeSize, std::align_val_t(64)), testing::ExitedWithCode(1),
                "Out of memory");
}

// If the operator returned, the child would print the pointer and exit with 0, which does not
// count as a death. The empty pattern accepts whatever is printed on the way out.
TEST(AllocationDeathTest, FailureDuringFatalErrorAborts)
{
    // The report returns while a fatal error is handled: the operator must still not return null.
    EXPECT_DEATH(
        {
            errorShutdown = 1;
            void* p = ::operator new(hugeSize);
            std::fprintf(stderr, "returned %p\n", p);
            std::exit(0);
        },
        "");
}

struct RectCase
{
    const char* what;
    // The initialisers follow the field order top, left, bottom, right, while SetRect takes left,
    // top, right, bottom. That is why SetRect with 1, 2, 3, 4 is expected as {2, 1, 4, 3}.
    Rect start;
    void (*apply)(Rect*);
    Rect expected;
};

TEST(Rectangles, ArithmeticIsSixteenBit)
{
    // The wrapping rows work modulo 65536: 32760 + 10 = 32770 becomes -32766, and 70000 becomes
    // 4464. InsetRect does not clamp: 0 + 8 and 10 - 8 leave left at 8 and right at 2.
    const RectCase cases[] = {
        {"SetRect stores left, top, right, bottom",
         {0, 0, 0, 0},
         [](Rect* r) { SetRect(r, 1, 2, 3, 4); },
         {2, 1, 4, 3}},
        {"OffsetRect moves both edges",
         {10, 20, 30, 40},
         [](Rect* r) { OffsetRect(r, 5, -5); },
         {5, 25, 25, 45}},
        {"OffsetRect wraps at 16 bits",
         {0, 0, 10, 32760},
         [](Rect* r) { OffsetRect(r, 10, 0); },
         {0, 10, 10, -32766}},
        {"InsetRect past half the width inverts",
         {0, 0, 10, 10},
         [](Rect* r) { InsetRect(r, 8, 1); },
         {1, 8, 9, 2}},
        {"SetRect2 from width and height",
         {0, 0, 0, 0},
         [](Rect* r) { SetRect2(r, 10, 20, 30, 40); },
         {20, 10, 60, 40}},
        {"SetRect2 truncates to 16 bits",
         {0, 0, 0, 0},
         [](Rect* r) { SetRect2(r, 70000, 0, 1, 1); },
         {0, 4464, 1, 4465}},
    };
    for (const RectCase& c : cases) {
        Rect r = c.start;
        c.apply(&r);
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
    }
}

TEST(Rectangles, QuickRectsBuildInPlace)
{
    QuickRect q(10, 20, 30, 40);
    // The last two arguments are width and height here, but right and bottom in QuickRect. So 10 +
    // 30 gives right 40 and 20 + 40 gives bottom 60.
    QuickRect2 q2(10, 20, 30, 40);
    Rect* r = q;
    Rect* r2 = q2;
    EXPECT_EQ(r->left, 10);
    EXPECT_EQ(r->top, 20);
    EXPECT_EQ(r->right, 30);
    EXPECT_EQ(r->bottom, 40);
    EXPECT_EQ(r2->left, 10);
    EXPECT_EQ(r2->top, 20);
    EXPECT_EQ(r2->right, 40);
    EXPECT_EQ(r2->bottom, 60);
}

TEST(BigEndianWriters, WriteMostSignificantFirstAndAdvance)
{
    unsigned char buf[16] = {};
    unsigned char* p = buf;
    PtrWrite_Char(p, 0xFE);
    PtrWrite_Short(p, 0x1234);
    PtrWrite_Long(p, 1);
    PtrWrite_Long(p, -2);
    // The writers advance the caller's pointer by 1, 2, 4 and 4 bytes, 11 in total.
    EXPECT_EQ(p - buf, 11);
    const unsigned char expected[] = {0xFE, 0x12, 0x34, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(0, std::memcmp(buf, expected, sizeof expected));
}

TEST(BigEndianWriters, StringsArePaddedWithZerosNotTheSourceTail)
{
    // A reused buffer that once held a longer secret: its tail must not be written.
    Str255 source;
    std::memset(source, 'S', sizeof source);
    // Length 2 makes only 'a' and 'b' part of the string; the 'S' bytes behind them are the stale
    // tail.
    source[0] = 2;
    source[1] = 'a';
    source[2] = 'b';
    Str255 before;
    std::memcpy(before, source, sizeof source);

    for (std::size_t capacity : {std::size_t(32), std::size_t(256)}) {
        // Four extra bytes of 0x77 stand behind the record to reveal an overrun. The capacities 32
        // and 256 count the length byte as well as the characters.
        std::vector<unsigned char> out(capacity + 4, 0x77);
        unsigned char* p = out.data();
        if (capacity == 32)
            PtrWrite_Str31(p, source);
        else
            PtrWrite_Str255(p, source);
        EXPECT_EQ(std::size_t(p - out.data()), capacity);
        EXPECT_EQ(out[0], 2);
        EXPECT_EQ(out[1], 'a');
        EXPECT_EQ(out[2], 'b');
        for (std::size_t i = 3; i < capacity; ++i)
            ASSERT_EQ(out[i], 0) << "byte " << i << " of " << capacity;
        EXPECT_EQ(out[capacity], 0x77) << "wrote past the record";
        EXPECT_EQ(0, std::memcmp(before, source, sizeof source)) << "the source changed";
    }
}

TEST(BigEndianWriters, NullStringWritesNothing)
{
    unsigned char buf[4] = {9, 9, 9, 9};
    unsigned char* p = buf;
    // A null source must not advance the pointer either, so a caller gets no 32-byte or 256-byte
    // record for it.
    PtrWrite_Str31(p, nullptr);
    PtrWrite_Str255(p, nullptr);
    EXPECT_EQ(p, buf);
    EXPECT_EQ(buf[0], 9);
}
