// The window correlation's dot products: the AVX2 form gives the plain
// form's doubles to the last bit, at every count of places side by side and
// of rows of them, over random pixels and patches, and reads no pixel
// outside the patches.

#include "registration/PatchDots.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Pixels laid flush against an unreadable page (after them, or before
// them): a read outside the patches faults.
class GuardedPixels {
public:
    GuardedPixels(size_t count, bool bFlushEnd) : m_page(size_t(sysconf(_SC_PAGESIZE)))
    {
        const size_t bytes = count * sizeof(uint16_t);
        m_dataBytes = (bytes + m_page - 1) / m_page * m_page;
        m_size = m_dataBytes + 2 * m_page;
        void *p = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_base = p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
        if (m_base != nullptr) {
            mprotect(m_base, m_page, PROT_NONE);
            mprotect(m_base + m_page + m_dataBytes, m_page, PROT_NONE);
            uint8_t *start = m_base + m_page + (bFlushEnd ? m_dataBytes - bytes : 0);
            m_pixels = reinterpret_cast<uint16_t *>(start);
        }
    }
    ~GuardedPixels()
    {
        if (m_base != nullptr) {
            munmap(m_base, m_size);
        }
    }
    GuardedPixels(const GuardedPixels &) = delete;
    GuardedPixels &operator=(const GuardedPixels &) = delete;
    uint16_t *pixels() const { return m_pixels; }

private:
    size_t m_page;
    size_t m_dataBytes = 0;
    size_t m_size = 0;
    uint8_t *m_base = nullptr;
    uint16_t *m_pixels = nullptr;
};

} // namespace

TEST(PatchDots, VectorFormGivesThePlainFormsBitsAtEveryLaneCount)
{
    if (!kernels::HasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    std::mt19937 random(67);
    // Patches as the witness makes them (grey less the patch's mean: values
    // with fractions, either sign) and wide-ranging ones whose products and
    // sums round at every step; pixels over the grey range (0 … 1020) and
    // over the whole of 16 bits.
    struct Kind {
        const char *name;
        double patchScale;
        uint32_t pixelTop;
    };
    const Kind kinds[] = {{"grey", 300.0, 1020}, {"wide", 1e6, 65535}, {"tiny", 1e-3, 3}};
    // The place rows' stride: the patches alone side by side, and photos
    // wider than them by an odd and an even count.
    for (const Kind &kind : kinds) {
        std::uniform_real_distribution<double> patchValue(-kind.patchScale, kind.patchScale);
        std::uniform_int_distribution<uint32_t> pixelValue(0, kind.pixelTop);
        for (int rows = 1; rows <= kPatchDotsRows; ++rows) {
            for (int lanes = 1; lanes <= kPatchDotsLanes; ++lanes) {
                const size_t width = size_t(lanes + kPatchDotsSide - 1);
                for (size_t extra : {size_t(0), size_t(1), size_t(6), size_t(37)}) {
                    const size_t stride = width + extra;
                    const size_t count = stride * size_t(rows + kPatchDotsSide - 2) + width;
                    for (bool bFlushEnd : {false, true}) {
                        GuardedPixels guarded(count, bFlushEnd);
                        ASSERT_NE(guarded.pixels(), nullptr);
                        for (int round = 0; round < 8; ++round) {
                            for (size_t n = 0; n < count; ++n) {
                                guarded.pixels()[n] = uint16_t(pixelValue(random));
                            }
                            std::vector<double> patch(kPatchDotsSide * kPatchDotsSide);
                            for (double &v : patch) {
                                v = patchValue(random);
                            }
                            // A row of results wider than the places: nothing
                            // is written past them.
                            constexpr size_t kOut = kPatchDotsLanes + 1;
                            double plain[kPatchDotsRows * kOut];
                            double vector[kPatchDotsRows * kOut];
                            std::memset(plain, 0x5a, sizeof(plain));
                            std::memset(vector, 0x5a, sizeof(vector));
                            PatchDots(lanes, rows, guarded.pixels(), stride, patch.data(), plain, kOut,
                                      kernels::Form::Plain);
                            PatchDots(lanes, rows, guarded.pixels(), stride, patch.data(), vector, kOut,
                                      kernels::Form::Vector);
                            ASSERT_EQ(0, std::memcmp(plain, vector, sizeof(plain)))
                                << kind.name << ", " << rows << " rows of " << lanes << " lanes, stride " << stride
                                << ", round " << round;
                        }
                    }
                }
            }
        }
    }
}

TEST(PatchDots, EachPlaceIsItsPatchsDotProduct)
{
    // A patch of ones over pixels that grow by one a column and 100 a row:
    // the place at (x, y) sums 81 x + 36 * 9 + 9 * 100 (36 + 9 y).
    std::vector<uint16_t> pixels;
    const size_t stride = kPatchDotsLanes + kPatchDotsSide - 1;
    for (int y = 0; y < kPatchDotsRows + kPatchDotsSide - 1; ++y) {
        for (size_t x = 0; x < stride; ++x) {
            pixels.push_back(uint16_t(x + 100 * size_t(y)));
        }
    }
    const std::vector<double> ones(kPatchDotsSide * kPatchDotsSide, 1.0);
    for (kernels::Form form : {kernels::Form::Plain, kernels::Form::Vector}) {
        double sp[kPatchDotsRows][kPatchDotsLanes] = {};
        PatchDots(kPatchDotsLanes, kPatchDotsRows, pixels.data(), stride, ones.data(), &sp[0][0], kPatchDotsLanes,
                  form);
        for (int y = 0; y < kPatchDotsRows; ++y) {
            for (int x = 0; x < kPatchDotsLanes; ++x) {
                EXPECT_EQ(sp[y][x], 81.0 * x + 36.0 * 9 + 9 * 100.0 * (36 + 9 * y)) << "place " << x << ", " << y;
            }
        }
    }
}
