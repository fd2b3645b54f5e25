// The corner detector's row passes (the grey window's rows, the response
// and the local maxima): the AVX2 forms give the plain forms' results over
// random rows and the extremes, at widths around the vector steps.

#include "image/GreyRows.h"
#include "image/Image.h"
#include "registration/CornerRows.h"
#include "support_registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Widths around the vector steps (8 pixels for grey and response, 16 for
// smoothing and maxima) and the short rows that take the plain tails only.
const int kWidths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 18, 19, 24, 31, 32, 33, 34, 47, 64, 65, 100, 257};

// Rows of random bytes, of bytes 0 and 255 at random (every derivative at
// its extreme), and of one byte value.
std::vector<uint8_t> rowOf(int kind, size_t n, std::mt19937 &random)
{
    std::vector<uint8_t> row(n);
    for (uint8_t &b : row) {
        b = kind == 0 ? uint8_t(random() & 255) : kind == 1 ? uint8_t((random() & 1) ? 255 : 0) : uint8_t(kind);
    }
    return row;
}

} // namespace

TEST(CornerRows, VectorGreyRowsEqualThePlainOnes)
{
    if (!TheCpu().bAvx2) {
        GTEST_SKIP() << "no AVX2";
    }
    std::mt19937 random(41);
    for (int n : kWidths) {
        for (int kind : {0, 1, 255}) {
            // One byte more than the pixels: nothing past them may be read
            // into the result.
            const std::vector<uint8_t> bgr = rowOf(kind, size_t(3 * n + 1), random);
            std::vector<uint8_t> plain(static_cast<size_t>(n)), vector(static_cast<size_t>(n));
            ToGreyRow(bgr.data(), plain.data(), n, kernels::Form::Plain);
            ToGreyRow(bgr.data(), vector.data(), n, kernels::Form::Vector);
            ASSERT_EQ(plain, vector) << "grey, width " << n << " kind " << kind;

            const std::vector<uint8_t> grey = rowOf(kind, size_t(n), random);
            SmoothAlongRow121(grey.data(), plain.data(), n, kernels::Form::Plain);
            SmoothAlongRow121(grey.data(), vector.data(), n, kernels::Form::Vector);
            ASSERT_EQ(plain, vector) << "along the row, width " << n << " kind " << kind;

            const std::vector<uint8_t> above = rowOf(kind, size_t(n), random);
            const std::vector<uint8_t> below = rowOf(kind, size_t(n), random);
            SmoothColumns121(above.data(), grey.data(), below.data(), plain.data(), n, kernels::Form::Plain);
            SmoothColumns121(above.data(), grey.data(), below.data(), vector.data(), n, kernels::Form::Vector);
            ASSERT_EQ(plain, vector) << "down the columns, width " << n << " kind " << kind;
        }
    }
    // The channels weigh differently: a blue, a green and a red pixel.
    const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 1, 2, 3, 200, 100, 50, 7, 7, 7};
    uint8_t plain[8], vector[8];
    ToGreyRow(pixels, plain, 8, kernels::Form::Plain);
    ToGreyRow(pixels, vector, 8, kernels::Form::Vector);
    EXPECT_EQ(0, std::memcmp(plain, vector, 8));
    EXPECT_EQ(plain[0], 29);  // 117 * 255 >> 10
    EXPECT_EQ(plain[1], 149); // 601 * 255 >> 10
    EXPECT_EQ(plain[2], 76);  // 306 * 255 >> 10
}

TEST(CornerRows, VectorResponseAndMaximaEqualThePlainOnes)
{
    if (!TheCpu().bAvx2) {
        GTEST_SKIP() << "no AVX2";
    }
    std::mt19937 random(43);
    for (int w : kWidths) {
        if (w < 2) {
            continue;
        }
        for (int kind : {0, 1, 255}) {
            for (int round = 0; round < 20; ++round) {
                const std::vector<uint8_t> up = rowOf(kind, size_t(w + 1), random);
                const std::vector<uint8_t> mid = rowOf(kind, size_t(w + 1), random);
                const std::vector<uint8_t> down = rowOf(kind, size_t(w + 1), random);
                // The border entries stay as they were.
                std::vector<int16_t> plain(size_t(w + 1), 1234), vector(size_t(w + 1), 1234);
                const int strongest =
                    CornerResponseRow(up.data(), mid.data(), down.data(), plain.data(), w, kernels::Form::Plain);
                ASSERT_EQ(strongest, CornerResponseRow(up.data(), mid.data(), down.data(), vector.data(), w,
                                                       kernels::Form::Vector))
                    << "width " << w << " kind " << kind;
                ASSERT_EQ(plain, vector) << "width " << w << " kind " << kind;
                EXPECT_GE(strongest, 0);
            }
        }
    }

    // Maxima over random responses: the full range, a narrow one with many
    // ties, and thresholds beyond either end.
    for (int w : kWidths) {
        if (w < 4) {
            continue;
        }
        for (int spread : {510, 3}) {
            for (int threshold : {-2000, 1, 2, 100, 2000}) {
                std::vector<std::vector<int16_t>> rows(3, std::vector<int16_t>(size_t(w + 1)));
                for (auto &row : rows) {
                    for (int16_t &v : row) {
                        v = int16_t(int(random() % unsigned(2 * spread + 1)) - spread);
                    }
                }
                std::vector<int32_t> plain(size_t(w + 1)), vector(size_t(w + 1));
                const int n = CornerMaximaRow(rows[0].data(), rows[1].data(), rows[2].data(), 1, w - 1, threshold,
                                              plain.data(), kernels::Form::Plain);
                ASSERT_EQ(n, CornerMaximaRow(rows[0].data(), rows[1].data(), rows[2].data(), 1, w - 1, threshold,
                                             vector.data(), kernels::Form::Vector))
                    << "width " << w << " threshold " << threshold;
                plain.resize(size_t(n));
                vector.resize(size_t(n));
                ASSERT_EQ(plain, vector) << "width " << w << " threshold " << threshold;
            }
        }
    }
}

// The whole window against the formulas pixel by pixel: grey of every
// pixel, 1-2-1 along the rows with 3-1 ends, then down the columns with the
// edge rows repeated, on windows wider than the vector steps and at an
// offset inside the image.
TEST(CornerRows, SmoothedGreyWindowFollowsTheFormulas)
{
    const fixtures::Bgr24 pixels = fixtures::noise(80, 30, 5);
    CImage image;
    registrationtest::makeImage(image, pixels);
    struct Case {
        int left, top, width, height;
    } cases[] = {{0, 0, 80, 30}, {5, 3, 37, 9}, {61, 27, 19, 3}, {2, 1, 33, 1}, {70, 4, 2, 5}};
    for (const Case &c : cases) {
        std::vector<int> grey(size_t(c.width) * c.height), along(grey.size());
        for (int r = 0; r < c.height; ++r) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t *p = pixels.at(c.left + x, c.top + r);
                grey[size_t(r) * c.width + x] = (306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10;
            }
            for (int x = 0; x < c.width; ++x) {
                const int *g = &grey[size_t(r) * c.width];
                const int left = x > 0 ? g[x - 1] : g[x];
                const int right = x + 1 < c.width ? g[x + 1] : g[x];
                along[size_t(r) * c.width + x] = c.width == 1 ? g[x] : (left + 2 * g[x] + right) >> 2;
            }
        }
        std::vector<uint8_t> out(grey.size());
        image.GetSmoothedGreyWindow(c.left, c.top, c.width, c.height, out.data());
        for (int r = 0; r < c.height; ++r) {
            for (int x = 0; x < c.width; ++x) {
                const int above = along[size_t(std::max(r - 1, 0)) * c.width + x];
                const int below = along[size_t(std::min(r + 1, c.height - 1)) * c.width + x];
                const int expected = (above + 2 * along[size_t(r) * c.width + x] + below) >> 2;
                ASSERT_EQ(out[size_t(r) * c.width + x], expected)
                    << "window " << c.width << "x" << c.height << " at " << x << "," << r;
            }
        }
    }
}
