// CMask: bit addressing, bounds, combinations, lines and the mask file.

#include "image/Mask.h"

#include "support_fixtures.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pixel = std::pair<int, int>; // (x, y)

// Walks only columns below Width and rows below Height, so padding bits past the width never show
// up. Each set bit becomes an (x, y) pair, although GetBit takes the row first.
std::set<Pixel> setPixels(const CMask &m)
{
    std::set<Pixel> out;
    for (uint32_t y = 0; y < m.Height(); ++y) {
        for (uint32_t x = 0; x < m.Width(); ++x) {
            if (m.GetBit(y, x)) {
                out.insert({int(x), int(y)});
            }
        }
    }
    return out;
}

std::string str(const RECT &r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Counts only the asserts that report the "Mask" unit, so asserts from other units cannot change
// the expected count. Each test resets it to zero before use.
int g_maskAsserts = 0;
void countAssert(const char *, const char *unit, int)
{
    if (std::string(unit) == "Mask") {
        ++g_maskAsserts;
    }
}

using fixtures::readAll;
using fixtures::writeAll;

} // namespace

TEST(Mask, SizesAndBitAddressing)
{
    struct Case {
        int w, h;
        uint32_t stride, size;
    };
    // The stride is the width rounded up to 32-bit words, and the size is stride times height. For
    // example, 33 columns need 2 words, which is 8 bytes, and 2 rows then give 16 bytes. 65
    // columns need 3 words, or 12 bytes, giving 24 bytes.
    for (const Case &c :
         {Case{33, 2, 8, 16}, Case{1, 1, 4, 4}, Case{32, 3, 4, 12}, Case{64, 1, 8, 8}, Case{65, 2, 12, 24}}) {
        CMask m(c.w, c.h);
        EXPECT_EQ(m.Stride(), c.stride) << c.w;
        EXPECT_EQ(m.Size(), c.size) << c.w;
        EXPECT_TRUE(setPixels(m).empty());
    }
    CMask m(33, 2);
    m.SetBit(1, 9, true); // row 1, column 9: byte 8 + 1, bit 1
    EXPECT_EQ(m.Bits()[9], 0x02);
    EXPECT_EQ(m.GetBit(1, 9), 1);
    EXPECT_TRUE(m.TestBit(1, 9));
    // 9 % 2 is 1, so this reads row 1, column 1. That bit sits in the same bit position as column
    // 9 but in byte 8, so it stays clear.
    EXPECT_FALSE(m.TestBit(9 % 2, 1));
    // Column 32 is the first column of the second word in row 0. That is byte 4, bit 0, which
    // shows that bits fill each byte from the low end.
    m.SetBit(0, 32, true);
    EXPECT_EQ(m.Bits()[4], 0x01);
    m.SetBit(1, 9, false);
    EXPECT_EQ(m.Bits()[9], 0);
    m.Clear();
    EXPECT_TRUE(setPixels(m).empty());

    g_maskAsserts = 0;
    // Installs the counting handler and keeps the previous one to restore afterwards. A zero width
    // is expected to assert exactly once and still leave an empty mask of size 0.
    const StitchAssertHandler previous = StitchSetAssertHandler(countAssert);
    CMask zero(0, 4);
    EXPECT_EQ(g_maskAsserts, 1);
    EXPECT_EQ(zero.Size(), 0u);
    StitchSetAssertHandler(previous);
}

TEST(Mask, TooLargeToAddressThrowsBadAlloc)
{
    // 2^31 - 1 columns by 2^31 - 1 rows: far beyond 32-bit sizes.
    EXPECT_THROW(CMask(0x7FFFFFFF, 0x7FFFFFFF), std::bad_alloc);
    CMask m(4, 4);
    // Create on a mask that already exists must also refuse. 2^31 - 1 columns round up to 2^28
    // bytes per row, and 300 rows of that far exceed 2^32.
    EXPECT_THROW(m.Create(0x7FFFFFFF, 300), std::bad_alloc);
}

TEST(Mask, UpdateBounds)
{
    CMask m(10, 5);
    // With no bits set, the bounds come out inverted as (width, height, 0, 0). Set bits give
    // inclusive right and bottom edges: bits at column 3 row 2 and column 7 row 4 give (3,2,7,4).
    EXPECT_EQ(str(*m.UpdateBounds()), "(10,5,0,0)");
    m.SetBit(2, 3, true);
    m.SetBit(4, 7, true);
    EXPECT_EQ(str(*m.UpdateBounds()), "(3,2,7,4)");
    m.Clear();
    m.SetBit(0, 0, true);
    EXPECT_EQ(str(*m.UpdateBounds()), "(0,0,0,0)");

    // Bits across byte boundaries and the last column of a padded row.
    CMask wide(70, 4);
    wide.SetBit(1, 69, true);
    wide.SetBit(3, 8, true);
    wide.SetBit(2, 15, true);
    EXPECT_EQ(str(*wide.UpdateBounds()), "(8,1,69,3)");
    // Padding bits past the width are not part of the mask.
    CMask padded(3, 2);
    // With width 3, only bits 0 to 2 of byte 0 are columns, so 0xF8 sets padding only. Byte 1 of a
    // 4-byte stride lies wholly past the width, so the bounds stay empty.
    padded.Row(0)[0] = 0xF8;
    padded.Row(1)[1] = 0xFF;
    EXPECT_EQ(str(*padded.UpdateBounds()), "(3,2,0,0)");

    // Copying brings the source's bounds up to date and copies them.
    CMask source(6, 6);
    source.SetBit(5, 1, true);
    CMask copy(source);
    EXPECT_EQ(str(copy.Bounds()), "(1,5,1,5)");
    EXPECT_EQ(str(source.Bounds()), "(1,5,1,5)");
    EXPECT_EQ(setPixels(copy), setPixels(source));
    copy.SetBit(0, 0, true);
    EXPECT_EQ(source.GetBit(0, 0), 0) << "the copy owns its bits";
    // Assignment must also produce an independent copy of the bits.
    CMask assigned;
    assigned = copy;
    EXPECT_EQ(setPixels(assigned), setPixels(copy));
}

TEST(Mask, OrAndNotWithinTheWidth)
{
    // A fixed seed makes the random bits the same on every run.
    fixtures::Rng rng(5);
    CMask a(37, 9);
    CMask b(37, 9);
    for (int i = 0; i < 120; ++i) {
        a.SetBit(rng.uniform(0, 8), rng.uniform(0, 36), true);
        b.SetBit(rng.uniform(0, 8), rng.uniform(0, 36), true);
    }
    const std::set<Pixel> pa = setPixels(a);
    const std::set<Pixel> pb = setPixels(b);
    // Stray padding bits in the other mask never leak in.
    b.Row(4)[4] |= 0xE0;

    CMask orred(a);
    orred.Or(&b);
    std::set<Pixel> expected = pa;
    expected.insert(pb.begin(), pb.end());
    EXPECT_EQ(setPixels(orred), expected);
    // Or must leave a's own padding bits as they were, so b's stray bits are not copied in.
    EXPECT_EQ(orred.Row(4)[4] & 0xE0, a.Row(4)[4] & 0xE0);

    CMask cut(a);
    cut.AndNot(&b);
    expected.clear();
    for (const Pixel &p : pa) {
        if (!pb.count(p)) {
            expected.insert(p);
        }
    }
    EXPECT_EQ(setPixels(cut), expected);

    g_maskAsserts = 0;
    const StitchAssertHandler previous = StitchSetAssertHandler(countAssert);
    // Width 36 against 37 is a mismatch. Or and AndNot each assert once, and neither changes a.
    CMask other(36, 9);
    CMask before(a);
    a.Or(&other);
    a.AndNot(&other);
    EXPECT_EQ(g_maskAsserts, 2);
    EXPECT_EQ(setPixels(a), setPixels(before)) << "a size mismatch changes nothing";
    StitchSetAssertHandler(previous);

    CMask target(37, 9);
    a.CopyBitsTo(&target);
    EXPECT_EQ(setPixels(target), pa);
}

TEST(Mask, DrawLine)
{
    struct Case {
        const char *name;
        int x0, y0, x1, y1;
        std::set<Pixel> expected;
    };
    // The end point is never drawn. When the x span is larger, the line steps in x; equal spans
    // step in y. In the first case the slope is 0.5, so y = trunc(0.5·x + 0.5) gives 0, 1, 1, 2
    // for x = 0 to 3. Points outside the 6 by 5 mask are dropped.
    const std::vector<Case> cases = {
        {"x-major, end excluded", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {"equal spans are y-major", 2, 0, 0, 2, {{2, 0}, {1, 1}}},
        {"equal end points", 3, 3, 3, 3, {}},
        {"leftwards", 4, 1, 0, 1, {{4, 1}, {3, 1}, {2, 1}, {1, 1}}},
        {"upwards", 1, 4, 1, 0, {{1, 4}, {1, 3}, {1, 2}, {1, 1}}},
        // At x = 3, y = trunc(-0.75 + 0.5) = trunc(-0.25) = 0: values in (-1, 0) truncate to 0.
        {"truncates towards zero", 0, 0, 4, -1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"steep and clipped", 1, -5, 2, 8, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {"clipped to the mask", -3, 2, 9, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
    };
    for (const Case &c : cases) {
        CMask m(6, 5);
        m.DrawLine(c.x0, c.y0, c.x1, c.y1, true);
        EXPECT_EQ(setPixels(m), c.expected) << c.name;
    }
    // Clearing draws the same pixels.
    CMask m(6, 5);
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            m.SetBit(y, x, true);
        }
    }
    // Clearing removes the same 4 pixels as drawing would, leaving 30 - 4 = 26. Row 2, column 4 is
    // not on the line, so it stays set.
    m.DrawLine(0, 0, 4, 2, false);
    EXPECT_EQ(setPixels(m).size(), 30u - 4u);
    EXPECT_EQ(m.GetBit(1, 1), 0);
    EXPECT_EQ(m.GetBit(2, 4), 1);
    // Far-away end points neither crash nor draw.
    CMask far(4, 4);
    // The spans are near 4·10^9, beyond the range of int, and the whole line lies far above the
    // mask.
    far.DrawLine(-2000000000, -2000000000, 2000000000, -1999999999, true);
    EXPECT_TRUE(setPixels(far).empty());
}

TEST(Mask, FileRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("m.mask");
    CMask m(33, 2);
    m.SetBit(0, 0, true);
    m.SetBit(1, 32, true);
    m.SetBit(1, 17, true);
    m.UpdateBounds();
    // The file is a 28-byte header followed by 16 bytes of bits. The header holds little-endian
    // 32-bit width, height and stride at 0, 4 and 8, then the bounds' left, top, right and bottom
    // at 12 to 24. Row 1, column 32 is at 28 + 8 + 4, bit 0.
    ASSERT_TRUE(m.Save(path));
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), 44);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    EXPECT_EQ(ReadLE32(p), 33u);
    EXPECT_EQ(ReadLE32(p + 4), 2u);
    EXPECT_EQ(ReadLE32(p + 8), 8u);
    EXPECT_EQ(ReadLE32(p + 12), 0u);
    EXPECT_EQ(ReadLE32(p + 20), 32u);
    EXPECT_EQ(ReadLE32(p + 24), 1u);
    EXPECT_EQ(p[28], 0x01);
    EXPECT_EQ(p[28 + 8 + 4], 0x01);

    // A default mask gets its width, height, stride and bounds from the file alone.
    CMask back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Width(), 33u);
    EXPECT_EQ(back.Height(), 2u);
    EXPECT_EQ(back.Stride(), 8u);
    EXPECT_EQ(str(back.Bounds()), "(0,0,32,1)");
    EXPECT_EQ(setPixels(back), setPixels(m));

    // The stream form is the same bytes.
    const QString streamPath = dir.filePath("s.mask");
    FILE *out = std::fopen(QFile::encodeName(streamPath).constData(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(m.Write(out));
    std::fclose(out);
    EXPECT_EQ(readAll(streamPath), bytes);
    FILE *in = std::fopen(QFile::encodeName(streamPath).constData(), "rb");
    ASSERT_NE(in, nullptr);
    // Read replaces the 3 by 3 contents completely, including the bounds.
    CMask streamed(3, 3);
    EXPECT_TRUE(streamed.Read(in));
    std::fclose(in);
    EXPECT_EQ(setPixels(streamed), setPixels(m));
    EXPECT_EQ(str(streamed.Bounds()), "(0,0,32,1)");

    // Saving fails when the folder does not exist, and a failed Load leaves the former 2 by 2 mask
    // with no bits.
    EXPECT_FALSE(m.Save(dir.filePath("no/such/folder/m.mask")));
    CMask missing(2, 2);
    EXPECT_FALSE(missing.Load(dir.filePath("absent.mask")));
    EXPECT_EQ(missing.Bits(), nullptr);
}

TEST(Mask, DamagedFilesAreRefusedBeforeAllocating)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CMask m(33, 2);
    m.SetBit(1, 3, true);
    m.UpdateBounds();
    const QString good = dir.filePath("good.mask");
    ASSERT_TRUE(m.Save(good));
    const QByteArray bytes = readAll(good);

    struct Case {
        const char *name;
        QByteArray data;
    };
    // Copies the good file and overwrites one little-endian 32-bit header field, so only that
    // field is damaged.
    auto with32 = [&](int at, uint32_t v) {
        QByteArray b = bytes;
        WriteLE32(reinterpret_cast<uint8_t *>(b.data()) + at, v);
        return b;
    };
    // A 33-column file must have a stride of exactly 8. A height of 3 needs 24 bytes of bits, more
    // than the file holds.
    const Case cases[] = {
        {"bits cut short", bytes.left(43)},
        {"header cut short", bytes.left(20)},
        {"empty", QByteArray()},
        {"stride shorter than the width needs", with32(8, 4)},
        {"stride longer than the width needs", with32(8, 12)},
        {"height beyond the file", with32(4, 3)},
        {"huge height", with32(4, 0x7FFFFFFF)},
        {"huge width and stride",
         [&] {
             QByteArray b = with32(0, 0x7FFFFFE0);
             WriteLE32(reinterpret_cast<uint8_t *>(b.data()) + 8, 0x10000000);
             return b;
         }()},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath("bad.mask");
        ASSERT_TRUE(writeAll(path, c.data));
        // The mask starts at 5 by 5, so a refused file must also empty it: no bits and width 0.
        CMask loaded(5, 5);
        EXPECT_FALSE(loaded.Load(path)) << c.name;
        EXPECT_EQ(loaded.Bits(), nullptr) << c.name;
        EXPECT_EQ(loaded.Width(), 0u) << c.name;
        FILE *in = std::fopen(QFile::encodeName(path).constData(), "rb");
        ASSERT_NE(in, nullptr);
        // Reading from a stream must refuse the same bytes that Load refuses.
        EXPECT_FALSE(loaded.Read(in)) << c.name;
        std::fclose(in);
    }
    // Extra bytes after the bits are left unread.
    const QString longer = dir.filePath("longer.mask");
    // Five bytes follow the bits, and loading still succeeds with the same pixels.
    ASSERT_TRUE(writeAll(longer, bytes + QByteArray(5, 'x')));
    CMask loaded;
    EXPECT_TRUE(loaded.Load(longer));
    EXPECT_EQ(setPixels(loaded), setPixels(m));
}
