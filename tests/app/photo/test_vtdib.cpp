// The packed DIB the engine receives: header fields, bottom-up rows, zero
// padding, and pixels equal to a whole-image conversion to RGB888 whatever
// format the decoder handed out.

#include "vtdib.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Blocks from VtDib::pack and VtDib::allocateLarge are released with std::free. A null Block never
// calls the deleter.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;

Block packed(const QImage &image)
{
    return Block(static_cast<uint8_t *>(VtDib::pack(image)));
}

// Copies the bytes instead of casting, so unaligned header offsets are read safely; the value
// comes out in host byte order.
uint32_t u32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t u16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Every pixel a different colour with alpha from 0 to 255, so that
// premultiplied, paletted and narrow formats all show their conversion.
QImage colourfulImage(int width, int height)
{
    // Each pixel steps the linear congruential state once. Alpha is (x*97 + y*31) % 256, so for
    // example x=1, y=0 gives 97 and x=2, y=1 gives 225.
    QImage image(width, height, QImage::Format_ARGB32);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const int alpha = (x * 97 + y * 31) % 256;
            image.setPixel(x, y, qRgba(int(state >> 24), int(state >> 16) & 255, int(state >> 8) & 255, alpha));
        }
    }
    return image;
}

struct FormatCase {
    QImage::Format format;
    const char *name;
};

class DibPack : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DibPack, MatchesWholeImageConversionForEveryPaddingWidth)
{
    // Widths 1, 2, 3 and 4 give 3, 6, 9 and 12 row bytes, which need 1, 2, 3 and 0 padding bytes.
    // Widths 5 and 17 (15 and 51 bytes) each need 1 padding byte.
    for (int width : {1, 2, 3, 4, 5, 17}) {
        const int height = 3;
        const QImage source = colourfulImage(width, height).convertToFormat(GetParam().format);
        // If Qt fell back to another format, this case would test the wrong decoder output.
        ASSERT_EQ(source.format(), GetParam().format);
        // The packed pixels must equal this whole-image RGB888 conversion, whatever the source
        // format was.
        const QImage reference = source.convertToFormat(QImage::Format_RGB888);
        const Block dib = packed(source);
        ASSERT_TRUE(dib) << "width " << width;
        const uint8_t *h = dib.get();
        // Rounds 3*width up to a multiple of 4: width 5 gives 15 bytes, and (15+3) & ~3 is 16.
        const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
        // The checks follow the 40-byte header in field order: header size, width, positive height
        // (rows stored bottom-up), one plane, 24 bits, compression 0, image byte count, the two
        // resolution fields, and two colour counts of 0.
        EXPECT_EQ(u32(h + 0), 40u);
        EXPECT_EQ(int32_t(u32(h + 4)), width);
        EXPECT_EQ(int32_t(u32(h + 8)), height);
        EXPECT_EQ(u16(h + 12), 1);
        EXPECT_EQ(u16(h + 14), 24);
        EXPECT_EQ(u32(h + 16), 0u);
        EXPECT_EQ(u32(h + 20), stride * height);
        EXPECT_EQ(u32(h + 24), 72u);
        EXPECT_EQ(u32(h + 28), 72u);
        EXPECT_EQ(u32(h + 32), 0u);
        EXPECT_EQ(u32(h + 36), 0u);
        // DIB row i holds picture row height-1-i. With height 3, DIB row 0 is the bottom picture
        // row 2.
        for (int i = 0; i < height; ++i) {
            const uint8_t *row = h + 40 + size_t(stride) * i;
            const uchar *want = reference.constScanLine(height - 1 - i);
            for (int x = 0; x < width; ++x) {
                // A DIB pixel stores blue, green, red, while an RGB888 scan line stores red,
                // green, blue, so indices 0 and 2 are swapped.
                ASSERT_EQ(row[3 * x + 0], want[3 * x + 2])
                    << "blue at " << x << ", DIB row " << i << ", width " << width;
                ASSERT_EQ(row[3 * x + 1], want[3 * x + 1]) << "green at " << x << ", DIB row " << i;
                ASSERT_EQ(row[3 * x + 2], want[3 * x + 0]) << "red at " << x << ", DIB row " << i;
            }
            // The bytes from 3*width up to the stride must all be zero.
            for (uint32_t b = uint32_t(width) * 3; b < stride; ++b) {
                EXPECT_EQ(row[b], 0) << "padding byte " << b << ", DIB row " << i;
            }
        }
    }
}

// The lambda gives each instance a readable suffix, such as RGB32, instead of an index.
INSTANTIATE_TEST_SUITE_P(
    DecoderFormats, DibPack,
    ::testing::Values(FormatCase{QImage::Format_RGB32, "RGB32"}, FormatCase{QImage::Format_ARGB32, "ARGB32"},
                      FormatCase{QImage::Format_ARGB32_Premultiplied, "ARGB32PM"},
                      FormatCase{QImage::Format_RGB888, "RGB888"}, FormatCase{QImage::Format_BGR888, "BGR888"},
                      FormatCase{QImage::Format_RGBX8888, "RGBX8888"}, FormatCase{QImage::Format_RGBA8888, "RGBA8888"},
                      FormatCase{QImage::Format_Grayscale8, "Grey8"}, FormatCase{QImage::Format_Grayscale16, "Grey16"},
                      FormatCase{QImage::Format_Indexed8, "Indexed8"}, FormatCase{QImage::Format_Mono, "Mono"},
                      FormatCase{QImage::Format_RGB16, "RGB16"}, FormatCase{QImage::Format_RGBA64, "RGBA64"}),
    [](const ::testing::TestParamInfo<FormatCase> &info) { return info.param.name; });

TEST(DibPackLimits, NullImageGivesNoBlock)
{
    EXPECT_EQ(VtDib::pack(QImage()), nullptr);
}

} // namespace

namespace {

// The "THPeligible" line of the mapping that holds `address`, or -1.
int largePageEligible(const void *address)
{
    // Returns -1 when smaps cannot be opened, or when no THPeligible line follows the mapping that
    // holds address.
    FILE *maps = std::fopen("/proc/self/smaps", "r");
    if (!maps) {
        return -1;
    }
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    int eligible = -1;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long from = 0;
        unsigned long to = 0;
        // A line starts a new mapping only if it parses as two hex bounds and its first dash comes
        // before its first space. Other field lines fail one of these tests.
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
            inside = at >= from && at < to;
            continue;
        }
        int value = 0;
        // Takes the first THPeligible line after the matching mapping header and stops reading
        // there.
        if (inside && std::sscanf(line, "THPeligible: %d", &value) == 1) {
            eligible = value;
            break;
        }
    }
    std::fclose(maps);
    return eligible;
}

// The kernel marks the active mode in brackets. Under madvise or always, advised memory can get
// large pages.
bool largePagesOnAdvice()
{
    FILE *setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!setting) {
        return false;
    }
    char text[128] = {};
    const bool read = std::fgets(text, sizeof text, setting) != nullptr;
    std::fclose(setting);
    return read && (std::strstr(text, "[madvise]") || std::strstr(text, "[always]"));
}

} // namespace

// A picture-sized block is usable to its last byte, and where the system
// backs advised memory with large pages its middle is eligible for them.
TEST(DibLargeBlock, WholeBlockUsableAndAdvisedForLargePages)
{
    // About 9 MiB plus 123 bytes, so the block does not end on a page boundary.
    const size_t size = size_t(9) * 1024 * 1024 + 123;
    Block block(static_cast<uint8_t *>(VtDib::allocateLarge(size)));
    ASSERT_NE(block, nullptr);
    // Writes every byte, which touches every page, including the last partial one.
    for (size_t i = 0; i < size; ++i) {
        block.get()[i] = static_cast<uint8_t>(i * 7);
    }
    // The step of 4093 is below a 4096-byte page, so each such page is sampled at least once.
    for (size_t i = 0; i < size; i += 4093) {
        ASSERT_EQ(block.get()[i], static_cast<uint8_t>(i * 7)) << i;
    }
    EXPECT_EQ(block.get()[size - 1], static_cast<uint8_t>((size - 1) * 7));
    // The skip comes after the usability checks, so those checks run on every system.
    if (!largePagesOnAdvice()) {
        GTEST_SKIP() << "the system offers no large pages on advice";
    }
    EXPECT_EQ(largePageEligible(block.get() + size / 2), 1);
}
