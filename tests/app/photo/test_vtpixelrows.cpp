// The vector path of the row conversions against their plain loops, byte
// for byte (the default path too):
// random rows and the extremes, every width around the vector step, rows
// that start at odd addresses, and guard bytes on both sides of the output
// that no conversion may touch.

#include "vtpixelrows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int Guard = 32;
constexpr uint8_t GuardByte = 0xA5;

enum class Fill { Random, Zeros, Ones };

std::vector<uint8_t> sourceBytes(size_t count, Fill fill, uint32_t seed)
{
    std::vector<uint8_t> bytes(count + 1); // one more: the row starts at an odd address
    for (uint8_t &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = fill == Fill::Zeros ? 0 : fill == Fill::Ones ? 255 : uint8_t(seed >> 24);
    }
    return bytes;
}

// Runs `convert` on `count` pixels from `src` into a guarded buffer of
// `dstPixelBytes` per pixel (starting at an odd offset) and returns the
// whole buffer, guards included.
std::vector<uint8_t> converted(const std::function<void(const uint8_t *, uint8_t *, int)> &convert, const uint8_t *src,
                               int count, int dstPixelBytes)
{
    std::vector<uint8_t> out(size_t(2 * Guard + count * dstPixelBytes) + 4, GuardByte);
    convert(src, out.data() + Guard, count);
    return out;
}

void expectGuardsKept(const std::vector<uint8_t> &out, int count, int dstPixelBytes, const char *what)
{
    for (int i = 0; i < Guard; ++i) {
        ASSERT_EQ(out[size_t(i)], GuardByte) << what << ": written before the row, width " << count;
    }
    for (size_t i = size_t(Guard + count * dstPixelBytes); i < out.size(); ++i) {
        ASSERT_EQ(out[i], GuardByte) << what << ": written past the row, width " << count;
    }
}

struct Conversion {
    const char *name;
    int srcPixelBytes;
    int dstPixelBytes;
    std::function<void(const uint8_t *, uint8_t *, int)> plain;
    std::function<void(const uint8_t *, uint8_t *, int)> vector;
    std::function<void(const uint8_t *, uint8_t *, int)> chosen;
};

// The 32-bit rows go through memcpy-aligned copies, so that the functions
// see properly aligned words whatever the byte offsets of the test buffers.
template <typename Fn>
std::function<void(const uint8_t *, uint8_t *, int)> fromWords(Fn fn)
{
    return [fn](const uint8_t *src, uint8_t *dst, int count) {
        std::vector<uint32_t> words(size_t(count) + 1);
        std::memcpy(words.data(), src, size_t(count) * 4);
        fn(words.data(), dst, count);
    };
}

template <typename Fn>
std::function<void(const uint8_t *, uint8_t *, int)> toWords(Fn fn)
{
    return [fn](const uint8_t *src, uint8_t *dst, int count) {
        std::vector<uint32_t> words(size_t(count) + 1, 0xA5A5A5A5u);
        fn(src, words.data(), count);
        std::memcpy(dst, words.data(), size_t(count) * 4);
    };
}

std::vector<Conversion> conversions()
{
    const auto swap = [](rowform::Form form) {
        return [form](const uint8_t *src, uint8_t *dst, int count) { VtPixelRows::swapRedBlue(src, dst, count, form); };
    };
    const auto toArgb = [](rowform::Form form) {
        return toWords(
            [form](const uint8_t *src, uint32_t *dst, int count) { VtPixelRows::bgrToArgb(src, dst, count, form); });
    };
    const auto fromArgb = [](rowform::Form form) {
        return fromWords(
            [form](const uint32_t *src, uint8_t *dst, int count) { VtPixelRows::argbToBgr(src, dst, count, form); });
    };
    return {
        {"swapRedBlue", 3, 3, swap(rowform::Form::Plain), swap(rowform::Form::Vector), swap(rowform::Best())},
        {"bgrToArgb", 3, 4, toArgb(rowform::Form::Plain), toArgb(rowform::Form::Vector), toArgb(rowform::Best())},
        {"argbToBgr", 4, 3, fromArgb(rowform::Form::Plain), fromArgb(rowform::Form::Vector), fromArgb(rowform::Best())},
    };
}

} // namespace

TEST(VtPixelRows, VectorRowsMatchThePlainLoopsByteForByte)
{
    std::vector<int> widths;
    for (int w = 0; w <= 40; ++w) {
        widths.push_back(w);
    }
    widths.insert(widths.end(), {255, 256, 257, 1621, 4099});
    uint32_t seed = 1;
    for (const Conversion &c : conversions()) {
        for (const int width : widths) {
            for (const Fill fill : {Fill::Random, Fill::Zeros, Fill::Ones}) {
                const std::vector<uint8_t> source = sourceBytes(size_t(width) * c.srcPixelBytes, fill, seed++);
                const uint8_t *src = source.data() + 1;
                const std::vector<uint8_t> expected = converted(c.plain, src, width, c.dstPixelBytes);
                const std::vector<uint8_t> vector = converted(c.vector, src, width, c.dstPixelBytes);
                expectGuardsKept(vector, width, c.dstPixelBytes, c.name);
                ASSERT_EQ(vector, expected) << c.name << ", width " << width << ", fill " << int(fill);
                ASSERT_EQ(converted(c.chosen, src, width, c.dstPixelBytes), expected) << c.name << ", width " << width;
            }
        }
    }
}

// What the plain loops are to do, on one pixel each way.
TEST(VtPixelRows, PlainLoopsPutTheBytesWhereThePixelFormatsWantThem)
{
    const uint8_t bgr[3] = {10, 20, 30};
    uint8_t rgb[3] = {};
    VtPixelRows::swapRedBlue(bgr, rgb, 1, rowform::Form::Plain);
    EXPECT_EQ(rgb[0], 30);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 10);
    uint32_t argb = 0;
    VtPixelRows::bgrToArgb(bgr, &argb, 1, rowform::Form::Plain);
    EXPECT_EQ(argb, 0xFF1E140Au); // qRgba(30, 20, 10, 255)
    const uint32_t word = 0x801E140Au;
    uint8_t back[3] = {};
    VtPixelRows::argbToBgr(&word, back, 1, rowform::Form::Plain);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[1], 20);
    EXPECT_EQ(back[2], 30);
}
