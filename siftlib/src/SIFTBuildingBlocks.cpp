// Scale-space building blocks of SIFTObject: the doubled image, the
// separable Gaussian and the descriptor byte.

#include "SIFTObject.h"

#include "SIFTKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
// Blocks from this size on are mapped; their size rounded up to whole
// pages of 2 MiB, mapped at a multiple of it.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedFrom = 2 * kHugePage;

size_t MappedSize(size_t nBytes)
{
    return (nBytes + kHugePage - 1) / kHugePage * kHugePage;
}
#endif

} // namespace

void *AllocateScaleSpace(size_t nBytes)
{
#if defined(__linux__)
    if (nBytes >= kMappedFrom) {
        const size_t nSize = MappedSize(nBytes);
        // One page more, so that a 2 MiB boundary lies inside; what lies
        // before it and after the block is given back.
        void *pMap = mmap(nullptr, nSize + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pMap == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto nMap = reinterpret_cast<uintptr_t>(pMap);
        const uintptr_t nStart = (nMap + kHugePage - 1) / kHugePage * kHugePage;
        if (nStart > nMap) {
            munmap(pMap, nStart - nMap);
        }
        const size_t nTail = nMap + nSize + kHugePage - (nStart + nSize);
        if (nTail > 0) {
            munmap(reinterpret_cast<void *>(nStart + nSize), nTail);
        }
        void *p = reinterpret_cast<void *>(nStart);
        madvise(p, nSize, MADV_HUGEPAGE);
        return p;
    }
#endif
    return ::operator new(nBytes);
}

void FreeScaleSpace(void *p, size_t nBytes)
{
    if (p == nullptr) {
        return;
    }
#if defined(__linux__)
    if (nBytes >= kMappedFrom) {
        munmap(p, MappedSize(nBytes));
        return;
    }
#endif
    ::operator delete(p);
}

void UpsampleImage(float *dst, const float *src, int width, int height)
{
    const size_t nOut = 2 * static_cast<size_t>(width);
    // The doubled rows at the even output rows...
    for (int r = 0; r < height; ++r) {
        const float *s = src + static_cast<size_t>(r) * width;
        float *out = dst + 2 * static_cast<size_t>(r) * nOut;
        for (int i = 0; i < width; ++i) {
            out[2 * i] = s[i];
            out[2 * i + 1] = i + 1 < width ? (s[i] + s[i + 1]) / 2.0f : s[i];
        }
    }
    // ...and between them, the last repeated.
    for (int r = 0; r < height; ++r) {
        const float *above = dst + 2 * static_cast<size_t>(r) * nOut;
        float *out = dst + (2 * static_cast<size_t>(r) + 1) * nOut;
        if (r + 1 < height) {
            const float *below = above + 2 * nOut;
            for (size_t i = 0; i < nOut; ++i) {
                out[i] = (above[i] + below[i]) / 2.0f;
            }
        } else {
            std::copy(above, above + nOut, out);
        }
    }
}

namespace siftblur {

float BlurSample(const float *row, int x, int width, const float kernel[11])
{
    float acc = 0.0f;
    if (x >= 5 && x + 5 < width) {
        const float *p = row + x - 5;
        for (int t = 0; t < 11; ++t) {
            acc += kernel[t] * p[t];
        }
    } else {
        for (int t = -5; t <= 5; ++t) {
            const int xx = std::min(std::max(x + t, 0), width - 1);
            acc += kernel[t + 5] * row[xx];
        }
    }
    return acc;
}

namespace {

// Interior samples go in chunks, each output still summed tap by tap in the
// same order as BlurSample, so that the compiler can run several outputs
// side by side with the same result.
constexpr int kChunk = 32;

void BlurRowPlain(float *out, const float *row, int width, const float kernel[11])
{
    int x = 0;
    for (; x < 5 && x < width; ++x) {
        out[x] = BlurSample(row, x, width, kernel);
    }
    for (; x + kChunk + 5 <= width; x += kChunk) {
        float acc[kChunk] = {};
        for (int t = 0; t < 11; ++t) {
            const float k = kernel[t];
            const float *p = row + x - 5 + t;
            for (int i = 0; i < kChunk; ++i) {
                acc[i] += k * p[i];
            }
        }
        std::copy(acc, acc + kChunk, out + x);
    }
    for (; x < width; ++x) {
        out[x] = BlurSample(row, x, width, kernel);
    }
}

void BlurColumnsPlain(float *out, const float *const rows[11], int width, const float kernel[11])
{
    int x = 0;
    for (; x + kChunk <= width; x += kChunk) {
        float acc[kChunk] = {};
        for (int t = 0; t < 11; ++t) {
            const float k = kernel[t];
            const float *p = rows[t] + x;
            for (int i = 0; i < kChunk; ++i) {
                acc[i] += k * p[i];
            }
        }
        std::copy(acc, acc + kChunk, out + x);
    }
    for (; x < width; ++x) {
        float acc = 0.0f;
        for (int t = 0; t < 11; ++t) {
            acc += kernel[t] * rows[t][x];
        }
        out[x] = acc;
    }
}

} // namespace

const Forms kPlainForms = {BlurRowPlain, BlurColumnsPlain};

} // namespace siftblur

void GaussianBlur(float *dst, float *scratch, const float *src, int width, int height, float sigma, kernels::Form form)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    float kernel[11];
    if (sigma > 0.0f) {
        float sum = 0.0f;
        for (int t = -5; t <= 5; ++t) {
            kernel[t + 5] = std::exp(-0.5f * static_cast<float>(t * t) / (sigma * sigma));
            sum += kernel[t + 5];
        }
        for (float &w : kernel) {
            w /= sum;
        }
    } else {
        // No blur at all rather than a kernel of NaNs.
        std::fill(kernel, kernel + 11, 0.0f);
        kernel[5] = 1.0f;
    }
    const siftblur::Forms &forms = siftblur::FormsFor(form);
    // The rows blurred along, in a ring of 11 (of every row for a lower
    // image): output row y takes rows y - 5 ... y + 5, the border rows
    // repeated beyond the image. A source row is read before any output row
    // at or after it is written, so dst may be src.
    const int nRing = std::min(height, 11);
    const auto ringRow = [&](int y) { return scratch + static_cast<size_t>(y % nRing) * width; };
    int nNext = 0;
    for (int y = 0; y < height; ++y) {
        for (; nNext <= std::min(height - 1, y + 5); ++nNext) {
            forms.blurRow(ringRow(nNext), src + static_cast<size_t>(nNext) * width, width, kernel);
        }
        const float *rows[11];
        for (int t = 0; t < 11; ++t) {
            rows[t] = ringRow(std::min(std::max(y - 5 + t, 0), height - 1));
        }
        forms.blurColumns(dst + static_cast<size_t>(y) * width, rows, width, kernel);
    }
}

uint8_t QuantiseDescriptorValue(float value)
{
    // Values above 0.5 are rare (a few strong bins), but they must stay the
    // strongest bytes instead of wrapping round to small ones.
    const float fScaled = 512.0f * value;
    if (!(fScaled > 0.0f)) {
        return 0;
    }
    if (fScaled >= 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(static_cast<int>(fScaled));
}
