// Rectangle arithmetic, bitmap header layouts, the engine's random
// generator, its assertion and the host callback globals.

#include "base/Platform.h"
#include "image/EngineGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Formats a rectangle as "(left,top,right,bottom)" for failure messages and for exact string
// comparisons.
std::string str(const RECT &r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Holds one two-operand case: the operands, the expected return value and the rectangle expected
// in the output, which is all zeros whenever the result is false.
struct TwoRectCase {
    const char *name;
    RECT a;
    RECT b;
    bool expectedResult;
    RECT expected;
};

// Results of the Windows functions for the same operands.
const TwoRectCase kIntersectCases[] = {
    {"overlap", {0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
    {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
    {"identical", {-5, -5, 5, 5}, {-5, -5, 5, 5}, true, {-5, -5, 5, 5}},
    {"touching edges share nothing", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},
    {"touching bottom", {0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 0, 0, 0}},
    {"disjoint", {0, 0, 1, 1}, {50, 50, 60, 60}, false, {0, 0, 0, 0}},
    {"overlap in x only", {0, 0, 10, 10}, {5, 20, 15, 30}, false, {0, 0, 0, 0}},
    {"empty operand inside the other", {5, 5, 5, 8}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},
    {"inverted operand", {8, 8, 2, 2}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},
    {"one pixel", {0, 0, 10, 10}, {9, 9, 11, 11}, true, {9, 9, 10, 10}},
};

// An empty operand (right ≤ left or bottom ≤ top) drops out, so the union is the other operand
// alone; when both are empty the result is false and the output is zeroed.
const TwoRectCase kUnionCases[] = {
    {"overlap", {0, 0, 10, 10}, {5, 5, 15, 15}, true, {0, 0, 15, 15}},
    {"disjoint", {0, 0, 1, 1}, {5, -3, 6, 2}, true, {0, -3, 6, 2}},
    {"first empty is ignored", {-100, -100, -100, 50}, {1, 2, 3, 4}, true, {1, 2, 3, 4}},
    {"second empty is ignored", {1, 2, 3, 4}, {100, 100, 90, 200}, true, {1, 2, 3, 4}},
    {"both empty", {1, 1, 1, 5}, {7, 7, 2, 2}, false, {0, 0, 0, 0}},
};

} // namespace

TEST(Platform, IntersectRectMatchesWindowsResults)
{
    for (const TwoRectCase &c : kIntersectCases) {
        // Each case runs with the operands in both orders, and both orders must give the same
        // result.
        for (int order = 0; order < 2; ++order) {
            // The output is prefilled with nonzero values, so a false result has to clear it
            // actively rather than leave it as it was.
            RECT out = {111, 222, 333, 444};
            const bool result = order == 0 ? IntersectRect(&out, &c.a, &c.b) : IntersectRect(&out, &c.b, &c.a);
            EXPECT_EQ(result, c.expectedResult) << c.name;
            EXPECT_TRUE(EqualRect(&out, &c.expected)) << c.name << ": got " << str(out);
        }
    }
}

TEST(Platform, IntersectRectMayWriteIntoAnOperand)
{
    RECT a = {0, 0, 10, 10};
    const RECT b = {4, 6, 20, 20};
    // The output is also the first operand; the result (4,6,10,10) shows `b` was still intersected
    // with the original `a`.
    EXPECT_TRUE(IntersectRect(&a, &a, &b));
    EXPECT_EQ(str(a), "(4,6,10,10)");
}

TEST(Platform, UnionRectMatchesWindowsResults)
{
    for (const TwoRectCase &c : kUnionCases) {
        RECT out = {111, 222, 333, 444};
        EXPECT_EQ(UnionRect(&out, &c.a, &c.b), c.expectedResult) << c.name;
        EXPECT_TRUE(EqualRect(&out, &c.expected)) << c.name << ": got " << str(out);
    }
}

TEST(Platform, RectPredicates)
{
    struct Case {
        RECT rc;
        bool empty;
    };
    // A rectangle is empty when its width or height is not positive: {0,0,0,1} has zero width and
    // {5,5,4,9} is inverted.
    const Case cases[] = {
        {{0, 0, 1, 1}, false}, {{0, 0, 0, 1}, true}, {{0, 0, 1, 0}, true},
        {{5, 5, 4, 9}, true},  {{5, 9, 9, 5}, true}, {{-3, -3, -2, -2}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsRectEmpty(&c.rc), c.empty) << str(c.rc);
    }

    const RECT r = {2, 3, 5, 7};
    struct PointCase {
        POINT pt;
        bool inside;
    };
    // Left and top edges are inside, right and bottom are not: (5,3) and (2,7) lie on the far
    // edges and are outside, while (4,6) is the last inside pixel.
    const PointCase points[] = {
        {{2, 3}, true},  {{4, 6}, true},  {{5, 3}, false}, {{2, 7}, false},
        {{1, 3}, false}, {{2, 2}, false}, {{5, 7}, false}, {{4, 3}, true},
    };
    for (const PointCase &p : points) {
        EXPECT_EQ(PtInRect(&r, p.pt), p.inside) << p.pt.x << "," << p.pt.y;
    }
    const RECT emptyRect = {3, 3, 3, 3};
    // An empty rectangle contains no point, not even its own corner.
    EXPECT_FALSE(PtInRect(&emptyRect, POINT{3, 3}));

    const RECT same = {2, 3, 5, 7};
    const RECT other = {2, 3, 5, 8};
    EXPECT_TRUE(EqualRect(&r, &same));
    EXPECT_FALSE(EqualRect(&r, &other));
    // Two different empty rectangles are not equal: fields are compared as they are.
    const RECT e1 = {0, 0, 0, 0};
    const RECT e2 = {1, 1, 1, 1};
    EXPECT_FALSE(EqualRect(&e1, &e2));
}

TEST(Platform, SetAndOffsetRect)
{
    RECT r;
    EXPECT_TRUE(SetRect(&r, 1, 2, 3, 4));
    EXPECT_EQ(str(r), "(1,2,3,4)");
    // Offsetting by (−10, 5) moves (1,2,3,4) to (−9,7,−7,9), shifting both corners.
    EXPECT_TRUE(OffsetRect(&r, -10, 5));
    EXPECT_EQ(str(r), "(-9,7,-7,9)");
    EXPECT_TRUE(SetRectEmpty(&r));
    EXPECT_EQ(str(r), "(0,0,0,0)");
    // Offsetting near the 32-bit limit wraps instead of being undefined.
    SetRect(&r, 0x7FFFFFFE, 0, 0x7FFFFFFF, 1);
    EXPECT_TRUE(OffsetRect(&r, 2, 0));
    // 0x7FFFFFFE + 2 lands on 0x80000000, the most negative 32-bit value.
    EXPECT_EQ(r.left, static_cast<int32_t>(0x80000000u));
}

TEST(Platform, InfoHeaderBytesAreLittleEndianFieldByField)
{
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = -2;
    h.biHeight = 0x01020304;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = 0xA1B2C3D4;
    h.biXPelsPerMeter = 72;
    h.biClrUsed = 256;
    h.biClrImportant = 7;
    uint8_t bytes[40];
    // The 0xEE fill exposes any byte `WriteInfoHeader` skips, such as the unset `biCompression`
    // and `biYPelsPerMeter`, which must come out as 0.
    std::memset(bytes, 0xEE, sizeof bytes);
    WriteInfoHeader(bytes, h);
    // `biWidth` −2 is FE FF FF FF in two's complement, `biHeight` 0x01020304 is 04 03 02 01,
    // `biPlanes` and `biBitCount` take two bytes each, and `biClrUsed` 256 is 00 01 00 00.
    const uint8_t expected[40] = {40,   0,    0,    0,    0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 1, 0, 24, 0, 0, 0, 0, 0,
                                  0xD4, 0xC3, 0xB2, 0xA1, 72,   0,    0,    0,    0, 0, 0, 0, 0, 1, 0,  0, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 40), 0);
    // The in-memory structure is the same bytes on this machine.
    EXPECT_EQ(std::memcmp(&h, expected, 40), 0);
    // Reading the written bytes back must reproduce the original structure exactly.
    const BITMAPINFOHEADER back = ReadInfoHeader(bytes);
    EXPECT_EQ(std::memcmp(&back, &h, 40), 0);
}

TEST(Platform, FileHeaderIsFourteenBytes)
{
    // The offset 54 equals this 14-byte header plus the 40-byte info header.
    BITMAPFILEHEADER h = {kBmpSignature, 78, 0, 0, 54};
    uint8_t bytes[14];
    WriteFileHeader(bytes, h);
    // The layout is two signature bytes, a four-byte size, four reserved bytes, then a four-byte
    // pixel offset.
    const uint8_t expected[14] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 14), 0);
    const BITMAPFILEHEADER back = ReadFileHeader(bytes);
    // Copies: the packed fields cannot be bound to references.
    const uint16_t type = back.bfType;
    const uint32_t size = back.bfSize;
    const uint32_t offset = back.bfOffBits;
    EXPECT_EQ(type, kBmpSignature);
    EXPECT_EQ(size, 78u);
    EXPECT_EQ(offset, 54u);
}

TEST(Platform, RandomGeneratorSequence)
{
    // The first outputs for seeds 1, 2003 and 2008 of the 214013/2531011
    // generator, worked out by hand from the recurrence.
    auto firstOutputs = [](uint32_t seed, int n) {
        // The state wraps modulo 2^32 through unsigned overflow, and each output takes bits 16 to
        // 30, so every value lies in 0..32767.
        uint32_t s = seed;
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            // For seed 1: 1·214013 + 2531011 = 2745024, and 2745024 >> 16 = 41, the first expected
            // value.
            s = s * 214013u + 2531011u;
            out.push_back(static_cast<int>((s >> 16) & 0x7FFF));
        }
        return out;
    };
    // Seed 1 is the classic start: 41, 18467, 6334, 26500, 19169.
    const std::vector<int> classic = {41, 18467, 6334, 26500, 19169};
    StitchSeedRandom(1);
    for (int v : classic) {
        EXPECT_EQ(StitchRandom(), v);
    }
    // Seed 0 makes the first state just the increment, and 0xFFFFFFFF makes the first product
    // wrap.
    for (uint32_t seed : {2003u, 2008u, 0u, 0xFFFFFFFFu}) {
        StitchSeedRandom(seed);
        for (int expected : firstOutputs(seed, 100)) {
            const int v = StitchRandom();
            ASSERT_EQ(v, expected) << "seed " << seed;
            ASSERT_GE(v, 0);
            ASSERT_LE(v, STITCH_RAND_MAX);
        }
    }
    // Re-seeding restarts the sequence.
    StitchSeedRandom(2003);
    const int a = StitchRandom();
    // This second value is discarded, so re-seeding must reset the state rather than just repeat
    // the last output.
    StitchRandom();
    StitchSeedRandom(2003);
    EXPECT_EQ(StitchRandom(), a);
}

namespace {
int g_asserts = 0;
std::string g_lastAssert;
// Counts each failure and records it as "unit:expression:line" for comparison.
void countAssert(const char *expression, const char *unit, int line)
{
    ++g_asserts;
    g_lastAssert = std::string(unit) + ":" + expression + ":" + std::to_string(line);
}
} // namespace

// The expected message begins with "PlatformTest", so the assertion takes its unit name from this
// macro where it is used.
#define STITCH_UNIT "PlatformTest"
TEST(Platform, AssertionLogsAndContinues)
{
    g_asserts = 0;
    // The previous handler is saved and restored below, so later tests do not report into this
    // counter.
    const StitchAssertHandler previous = StitchSetAssertHandler(countAssert);
    int reached = 0;
    // A passing assertion must not call the handler, which is why the count ends at 1.
    STITCH_ASSERT(1 + 1 == 2);
    // The line is taken one early so that it names the failing assertion on the next line.
    const int line = __LINE__ + 1;
    STITCH_ASSERT(reached == 1);
    // Reaching this line shows a failed `STITCH_ASSERT` only reports and does not stop execution.
    reached = 1;
    StitchSetAssertHandler(previous);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(g_asserts, 1);
    EXPECT_EQ(g_lastAssert, "PlatformTest:reached == 1:" + std::to_string(line));
}

TEST(Platform, MissingMemoryCallbacksFallBackToTheDefaultsAsAGroup)
{
    // `static` lets the captureless lambdas use the counter and still convert to the plain
    // function pointers the table holds.
    static int hostCalls = 0;
    StitchCallbacks table = {};
    table.pUser = &hostCalls;
    table.pfnAlloc = [](uint32_t) -> STITCH_HANDLE {
        ++hostCalls;
        return nullptr;
    };
    table.pfnLock = [](STITCH_HANDLE h) -> void * {
        ++hostCalls;
        return h;
    };
    table.pfnFree = [](STITCH_HANDLE) { ++hostCalls; };
    table.pfnUnlock = nullptr; // one missing: all four are the engine's own
    InstallHostCallbacks(table);
    // The user pointer is installed even though the memory functions fell back.
    EXPECT_EQ(g_pHostUser, &hostCalls);
    EXPECT_EQ(g_pfnAlloc, &DefaultAlloc);
    EXPECT_EQ(g_pfnLock, &DefaultLock);
    EXPECT_EQ(g_pfnUnlock, &DefaultUnlock);
    EXPECT_EQ(g_pfnFree, &DefaultFree);
    // This allocation goes through the defaults; `hostCalls` staying at 0 shows no host function
    // ran.
    STITCH_HANDLE h = HostAlloc(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(g_pfnLock(h), h);
    EXPECT_TRUE(UnlockKeepsAddress(g_pfnUnlock(h)));
    g_pfnFree(h);
    EXPECT_EQ(hostCalls, 0);

    table.pfnUnlock = [](STITCH_HANDLE) -> int32_t { return 0x100; };
    InstallHostCallbacks(table);
    // With all four functions present, the host's are installed as given.
    EXPECT_EQ(g_pfnAlloc, table.pfnAlloc);
    // Only the low byte of an unlock result counts.
    EXPECT_FALSE(UnlockKeepsAddress(g_pfnUnlock(nullptr)));
    EXPECT_TRUE(UnlockKeepsAddress(0x101));
    // A size beyond 32 bits never reaches the host.
    EXPECT_EQ(HostAlloc(uint64_t(1) << 32), nullptr);
    EXPECT_EQ(hostCalls, 0);

    // An empty table restores every default and clears the user pointer, leaving later tests on
    // the engine's own functions.
    InstallHostCallbacks(StitchCallbacks{});
    EXPECT_EQ(g_pfnAlloc, &DefaultAlloc);
    EXPECT_EQ(g_pHostUser, nullptr);
}
