/*
 * Scores how well two edge images match when B is laid over A at an integer offset, and searches a
 * box of offsets for the best match, optionally with B turned by up to five degrees. Each image
 * has per-pixel edge strengths, edge bit rows and three residuals per pixel. A pixel pair where
 * both sides are edges adds a table weight per channel, one where only one side is an edge costs
 * 256, and the score is the mean over counted pixels divided by 256. The pixel loop, the 64-column
 * bit-run loop and the AVX2 lane form give the same sums; which one runs depends on the requested
 * form, the CPU and whether the bit rows were built at the edge threshold. CPairAligner builds
 * both images, and ten turned copies of B when asked, before ScoreAt, ScoreTurnedAt or Search run,
 * and Search needs those copies; a preview renderer blends both images at a found offset.
 */
#include "registration/PairAligner.h"
#include "base/CpuFeatures.h"

#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "registration/SimilarityLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <immintrin.h>

#define STITCH_UNIT "PairAligner"

namespace {

// Residuals lie in -226 … 227; the table is laid out over -227 … 227 so that
// the one value past the similarity range is weighted as its neighbour 226.
constexpr int kTableHalf = 227;
// Side of the square table: 455 entries, one for each value in -227 … 227, so the table holds 455
// × 455 int16 weights.
constexpr int kTableSide = 2 * kTableHalf + 1;

// Weight of one channel pair: 512ab/(a²+b²), truncated toward zero. It is 256 when a equals b,
// -256 when a is -b, and 0 when either is 0. Example: a = 100, b = 50 gives 2560000 / 12500 =
// 204.8, so 204; a = 100, b = -50 gives -204. Three channels therefore sum to a value in -768 …
// 768.
int similarityOf(int a, int b)
{
    // Values beyond the limit weigh as the limit itself, and clamping first keeps 512ab and a² +
    // b² small.
    a = std::clamp(a, -kSimilarityLimit, kSimilarityLimit);
    b = std::clamp(b, -kSimilarityLimit, kSimilarityLimit);
    // Returning early also avoids dividing 0 by 0 when both values are zero.
    if (a == 0 || b == 0) {
        return 0;
    }
    return (512 * a * b) / (a * a + b * b);
}

const int16_t *similarityTable()
{
    // Built once, on first use; a function-local static is initialised thread-safely in C++11 and
    // later.
    static const std::vector<int16_t> table = [] {
        std::vector<int16_t> t(static_cast<size_t>(kTableSide) * kTableSide);
        for (int a = -kTableHalf; a <= kTableHalf; ++a) {
            for (int b = -kTableHalf; b <= kTableHalf; ++b) {
                t[static_cast<size_t>(a + kTableHalf) * kTableSide + (b + kTableHalf)] =
                    static_cast<int16_t>(similarityOf(a, b));
            }
        }
        return t;
    }();
    // Point at the entry of (0, 0) so that lookups index with signed values.
    return table.data() + static_cast<size_t>(kTableHalf) * kTableSide + kTableHalf;
}

// Both arguments must lie in -227 … 227, because the pointer from similarityTable() sits at the
// table's centre; a picks the row, b the column.
inline int lookup(const int16_t *table, int a, int b)
{
    return table[a * kTableSide + b];
}

// Accumulates one pixel pair into total / counted / strong.
struct Accumulator {
    // Sum of pixel weights, in units of 1/256 of similarity.
    int64_t total = 0;
    // Pixels where at least one side is an edge; pixels with no edge on either side add nothing to
    // any field.
    int64_t counted = 0;
    // Both-edge pixels whose three-channel weight is above 384, an average above 128 per channel,
    // which is half of a perfect match.
    int strong = 0;

    double Score() const
    {
        // When no pixel was counted (no overlap, or no edge on either side), the score is 0
        // instead of a division by zero.
        if (counted == 0) {
            return 0.0;
        }
        // The integer division runs first, so the mean is truncated to a whole 1/256 before
        // scaling. Example: a total of 1000 over 3 pixels gives 333, a score of about 1.30. Scores
        // lie in -3 … 3.
        return static_cast<double>(total / counted) * (1.0 / 256.0);
    }
    // The score, with the count of strong pixels into *pStrong where asked.
    double Result(int *pStrong) const
    {
        if (pStrong != nullptr) {
            *pStrong = strong;
        }
        return Score();
    }
};

inline void accumulate(Accumulator &acc, const int16_t *table, int threshold, uint8_t edgeA, const int16_t *resA,
                       uint8_t edgeB, const int16_t *resB)
{
    // A pixel is an edge when its value is strictly above the threshold.
    const bool a = edgeA > threshold;
    const bool b = edgeB > threshold;
    if (a && b) {
        const int s =
            lookup(table, resA[0], resB[0]) + lookup(table, resA[1], resB[1]) + lookup(table, resA[2], resB[2]);
        // Strong means above 384 out of a possible 768.
        if (s > 384) {
            ++acc.strong;
        }
        acc.total += s;
        ++acc.counted;
    } else if (a != b) {
        acc.total -= 256;
        ++acc.counted;
    }
}

// The 64 bits of a bit row from column `start` on.
inline uint64_t bitsFrom(const uint64_t *row, int start)
{
    // Word index and bit offset of column start. When the offset is not zero, the top bits come
    // from the next word, so the row must hold a word past the last column read.
    const int w = start >> 6;
    const int s = start & 63;
    return s == 0 ? row[w] : (row[w] >> s) | (row[w + 1] << (64 - s));
}

// Accumulates a run of up to 64 columns at once from the bit rows: pixels
// where one side is an edge cost 256, pixels where both are go through the
// table one by one. The sums are those of accumulate() pixel by pixel.
// Accumulates a run of up to 64 columns at once from the bit rows: pixels
// where one side is an edge cost 256, pixels where both are go through the
// table (or the vector form's planes) one by one. The sums are those of
// accumulate() pixel by pixel.
inline void accumulateRun(Accumulator &acc, const int16_t *table, uint64_t edgesA, uint64_t edgesB, const int16_t *resA,
                          const int16_t *resB)
{
    // Same rules as accumulate(), with the threshold already folded into the bits: every pixel
    // with either bit set counts, and each pixel set on one side only costs 256.
    acc.counted += __builtin_popcountll(edgesA | edgesB);
    acc.total -= 256 * static_cast<int64_t>(__builtin_popcountll(edgesA ^ edgesB));
    const uint64_t both = edgesA & edgesB;
    // Visits each bit of both once, lowest first; rest &= rest - 1 clears the bit just taken.
    for (uint64_t rest = both; rest != 0; rest &= rest - 1) {
        // Bit i is column i of the run, so its three residuals start at 3i.
        const int i = __builtin_ctzll(rest);
        const int16_t *a = resA + 3 * i;
        const int16_t *b = resB + 3 * i;
        const int s = lookup(table, a[0], b[0]) + lookup(table, a[1], b[1]) + lookup(table, a[2], b[2]);
        if (s > 384) {
            ++acc.strong;
        }
        acc.total += s;
    }
}

inline uint64_t lowBits(int n)
{
    // A shift by 64 is undefined, hence the separate all-ones case; callers pass the number of
    // columns left in the row, which is at least 1.
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

// The vector form's running sums: per lane 32-bit totals and strong counts
// over whole scores, folded into the 64-bit accumulator at the end (and,
// long before a lane could overflow, on the way).
struct VectorSums {
    // Eight 32-bit lanes of summed weights; lane k takes columns k, k + 8, … of each run.
    __m256i total;
    // Per-lane count of strong pixels, raised by subtracting the all-ones compare mask.
    __m256i strong;
    // Runs added since the last fold, compared against kFoldRuns.
    int runs;
};

// Eight pixels a lane each: w = trunc((512 a) b / (a² + b²)) per channel in
// single precision. Both products and the sum are exact (|512 a b| < 2^25
// with at most 16 significant bits, a² + b² < 2^17), the quotient is
// rounded correctly, and no pair of residuals lies close enough below a
// whole number for that rounding to reach it (checked over every pair).
// Only the groups of eight that hold a pixel of `both` are computed.
__attribute__((target("avx2"))) inline void similarityRunInto(VectorSums &sums, uint64_t both,
                                                              const SimilarityPlanes &a, size_t indexA,
                                                              const SimilarityPlanes &b, size_t indexB)
{
    // Lane k tests bit k of the group's byte.
    const __m256i select = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i strongLimit = _mm256_set1_epi32(384);
    const size_t planeA = a.m_nPlane;
    const size_t planeB = b.m_nPlane;
    // A's planes hold 512a (m_scaled) and a² (m_squares), and B's hold the raw value, so each
    // quotient needs one multiply, one add of value² and one divide. Channel k lies m_nPlane
    // floats after channel k - 1.
    const float *scaled = a.m_scaled.data() + indexA;
    const float *squares = a.m_squares.data() + indexA;
    const float *values = b.m_values.data() + indexB;
    __m256i total = sums.total;
    __m256i strong = sums.strong;
    for (uint64_t rest = both; rest != 0;) {
        // Start of the group of eight columns that holds the lowest pending bit. The whole group
        // is loaded and unwanted lanes are masked later. Example: bits 3 and 10 give j = 0 with
        // byte 0b1000, then j = 8 with byte 0b100.
        const int j = __builtin_ctzll(rest) & ~7;
        const int byte = static_cast<int>((rest >> j) & 255u);
        // Clearing the whole group means each group is computed at most once per run.
        rest &= ~(uint64_t(255) << j);
        // Loads stay inside the run's 64 columns, because j is at most 56.
        const __m256 value0 = _mm256_loadu_ps(values + j);
        const __m256 value1 = _mm256_loadu_ps(values + planeB + j);
        const __m256 value2 = _mm256_loadu_ps(values + 2 * planeB + j);
        const __m256 q0 = _mm256_div_ps(_mm256_mul_ps(_mm256_loadu_ps(scaled + j), value0),
                                        _mm256_add_ps(_mm256_loadu_ps(squares + j), _mm256_mul_ps(value0, value0)));
        const __m256 q1 =
            _mm256_div_ps(_mm256_mul_ps(_mm256_loadu_ps(scaled + planeA + j), value1),
                          _mm256_add_ps(_mm256_loadu_ps(squares + planeA + j), _mm256_mul_ps(value1, value1)));
        const __m256 q2 =
            _mm256_div_ps(_mm256_mul_ps(_mm256_loadu_ps(scaled + 2 * planeA + j), value2),
                          _mm256_add_ps(_mm256_loadu_ps(squares + 2 * planeA + j), _mm256_mul_ps(value2, value2)));
        // cvttps truncates toward zero, which matches the integer division in similarityOf.
        __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(q0), _mm256_cvttps_epi32(q1)),
                                       _mm256_cvttps_epi32(q2));
        // All-ones in lanes whose column is in both, zero elsewhere. Masked lanes add 0, and since
        // 0 is not above 384 they never count as strong.
        const __m256i lanes = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(byte), select), select);
        sum = _mm256_and_si256(sum, lanes);
        total = _mm256_add_epi32(total, sum);
        // The compare gives -1 in lanes above 384, so subtracting it adds one.
        strong = _mm256_sub_epi32(strong, _mm256_cmpgt_epi32(sum, strongLimit));
    }
    sums.total = total;
    sums.strong = strong;
}

__attribute__((target("avx2"))) inline void foldSums(VectorSums &sums, int64_t *pTotal, int *pStrong)
{
    // The lanes are stored to aligned arrays and summed in 64 bits. The lanes and the run count
    // are then reset, so folding can happen more than once.
    alignas(32) int32_t totals[8];
    alignas(32) int32_t strongs[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(totals), sums.total);
    _mm256_store_si256(reinterpret_cast<__m256i *>(strongs), sums.strong);
    int64_t t = 0;
    int n = 0;
    for (int k = 0; k < 8; ++k) {
        t += totals[k];
        n += strongs[k];
    }
    *pTotal += t;
    *pStrong += n;
    sums.total = _mm256_setzero_si256();
    sums.strong = _mm256_setzero_si256();
    sums.runs = 0;
}

// A lane gains at most 768 a run: 2^18 runs stay below 2^31.
constexpr int kFoldRuns = 1 << 18;

// One run of up to 64 columns in the vector form: the counts from the bits,
// the weights of the pixels where both sides are edges into the lanes.
__attribute__((target("avx2,popcnt"))) inline void accumulateRunAvx2(Accumulator &acc, VectorSums &sums,
                                                                     uint64_t edgesA, uint64_t edgesB,
                                                                     const SimilarityPlanes &a, size_t indexA,
                                                                     const SimilarityPlanes &b, size_t indexB)
{
    // The counts come from the bits before any vector work, so a run with no both-edge pixel costs
    // only the popcounts and does not advance sums.runs.
    acc.counted += _mm_popcnt_u64(edgesA | edgesB);
    acc.total -= 256 * static_cast<int64_t>(_mm_popcnt_u64(edgesA ^ edgesB));
    const uint64_t both = edgesA & edgesB;
    if (both == 0) {
        return;
    }
    similarityRunInto(sums, both, a, indexA, b, indexB);
    // Folds into the 64-bit accumulator before a lane can overflow 32 bits.
    if (++sums.runs == kFoldRuns) {
        foldSums(sums, &acc.total, &acc.strong);
    }
}

// ScoreAt's bit rows in the vector form, the lanes folded once at the end.
__attribute__((target("avx2,popcnt"))) void scoreBitsAvx2(Accumulator &acc, const CAlignImage &a, const CAlignImage &b,
                                                          int dx, int dy, int x0, int x1, int y0, int y1)
{
    VectorSums sums{_mm256_setzero_si256(), _mm256_setzero_si256(), 0};
    for (int y = y0; y <= y1; ++y) {
        const uint64_t *bitsA = a.m_edgeBits.data() + static_cast<size_t>(y) * a.m_nWords;
        const uint64_t *bitsB = b.m_edgeBits.data() + static_cast<size_t>(y - dy) * b.m_nWords;
        // Plane indices are pixel indices (pixelA + x), not residual indices, because each plane
        // holds a single channel.
        const size_t pixelA = static_cast<size_t>(y) * a.m_nWidth;
        const size_t pixelB = static_cast<size_t>(y - dy) * b.m_nWidth;
        for (int x = x0; x <= x1; x += 64) {
            // The last run of a row is cut off at column x1.
            const uint64_t mask = lowBits(x1 - x + 1);
            const uint64_t edgesA = bitsFrom(bitsA, x) & mask;
            const uint64_t edgesB = bitsFrom(bitsB, x - dx) & mask;
            accumulateRunAvx2(acc, sums, edgesA, edgesB, a.m_planes, pixelA + x, b.m_planes, pixelB + (x - dx));
        }
    }
    // Folds the leftover lane sums so that acc holds the whole score.
    foldSums(sums, &acc.total, &acc.strong);
}

// ScoreTurnedAt's bit rows in the vector form.
__attribute__((target("avx2,popcnt"))) void scoreTurnedBitsAvx2(Accumulator &acc, const CAlignImage &a,
                                                                const CRotatedAlignImage &t, int dy, int c0, int xFrom,
                                                                int xTo)
{
    VectorSums sums{_mm256_setzero_si256(), _mm256_setzero_si256(), 0};
    const double halfH = (a.m_nHeight - 1) / 2.0;
    for (int y = 0; y < a.m_nHeight; ++y) {
        // Row of the turned grid for row y of A: y measured from A's centre, shifted by dy and
        // offset by the grid's minimum Y. The cast truncates toward zero, so values between -1 and
        // 0 also give row 0.
        const int r = static_cast<int>(y - halfH - dy - t.m_dMinY);
        if (r < 0 || r >= t.m_nHeight) {
            continue;
        }
        const uint64_t *bitsA = a.m_edgeBits.data() + static_cast<size_t>(y) * a.m_nWords;
        const uint64_t *bitsT = t.m_edgeBits.data() + static_cast<size_t>(r) * t.m_nWords;
        const uint64_t *inside = t.m_insideBits.data() + static_cast<size_t>(r) * t.m_nWords;
        const size_t pixelA = static_cast<size_t>(y) * a.m_nWidth;
        const size_t pixelT = static_cast<size_t>(r) * t.m_nWidth;
        for (int x = xFrom; x <= xTo; x += 64) {
            // Cells outside the turned copy are masked out by its inside bits, so they count
            // neither as edges nor as misses.
            const uint64_t mask = lowBits(xTo - x + 1) & bitsFrom(inside, c0 + x);
            const uint64_t edgesA = bitsFrom(bitsA, x) & mask;
            const uint64_t edgesT = bitsFrom(bitsT, c0 + x) & mask;
            accumulateRunAvx2(acc, sums, edgesA, edgesT, a.m_planes, pixelA + x, t.m_planes, pixelT + (c0 + x));
        }
    }
    foldSums(sums, &acc.total, &acc.strong);
}

} // namespace

// Passing both as both edge masks makes the one-sided penalty zero. Only the total and the strong
// count of the both-edge pixels are added; counted is discarded.
void SimilarityRunPlain(uint64_t both, const int16_t *resA, const int16_t *resB, int64_t *pTotal, int *pStrong)
{
    Accumulator acc;
    accumulateRun(acc, similarityTable(), both, both, resA, resB);
    *pTotal += acc.total;
    *pStrong += acc.strong;
}

// Folds a single run at once, adding the same amounts to pTotal and pStrong as SimilarityRunPlain
// over the same pixels.
__attribute__((target("avx2"))) void SimilarityRunAvx2(uint64_t both, const SimilarityPlanes &a, size_t indexA,
                                                       const SimilarityPlanes &b, size_t indexB, int64_t *pTotal,
                                                       int *pStrong)
{
    VectorSums sums{_mm256_setzero_si256(), _mm256_setzero_si256(), 0};
    similarityRunInto(sums, both, a, indexA, b, indexB);
    foldSums(sums, pTotal, pStrong);
}

int CPairAligner::Similarity(int a, int b)
{
    // Clamping to the table's range lets any int be looked up; similarityOf has already clamped
    // table entries to the similarity limit.
    return lookup(similarityTable(), std::clamp(a, -kTableHalf, kTableHalf), std::clamp(b, -kTableHalf, kTableHalf));
}

// m_pTable points at the shared static table, so every aligner uses the same storage.
CPairAligner::CPairAligner(CImage *pA, CImage *pB, kernels::Form form) : m_pTable(similarityTable()), m_form(form)
{
    Reload(pA, pB);
}

void CPairAligner::Reload(CImage *pA, CImage *pB, bool bTurned)
{
    // A null image or a failed Lock leaves that side empty (zero size) instead of failing; Unlock
    // is called only after a successful Lock.
    for (auto [image, target] : {std::pair<CImage *, CAlignImage *>{pA, &m_a}, {pB, &m_b}}) {
        if (image != nullptr && image->Lock() == 0) {
            target->Build(image->Bits(), image->Stride(), image->Width(), image->Height());
            image->Unlock();
        } else {
            target->Build(nullptr, 0, 0, 0);
        }
    }
    // Prepare runs after both sides are built, because the planes and the turned copies are made
    // from their data.
    Prepare(m_form, bTurned);
}

CPairAligner::CPairAligner(const uint8_t *bitsA, int strideA, int widthA, int heightA, const uint8_t *bitsB,
                           int strideB, int widthB, int heightB, kernels::Form form, bool bTurned)
    : m_pTable(similarityTable()), m_form(form)
{
    m_a.Build(bitsA, strideA, widthA, heightA);
    m_b.Build(bitsB, strideB, widthB, heightB);
    Prepare(form, bTurned);
}

void CPairAligner::Prepare(kernels::Form form, bool bTurned)
{
    // The vector form is used only when it is asked for and the CPU reports both AVX2 and POPCNT;
    // otherwise the bit and pixel paths run.
    m_bVector = form == kernels::Form::Vector && TheCpu().bAvx2 && TheCpu().bPopcnt;
    if (m_bVector) {
        // Each pixel has three residuals, hence size / 3. A and B are built with different flags
        // because similarityRunInto reads A's m_scaled and m_squares but B's m_values.
        m_a.m_planes.Build(m_a.m_residuals.data(), m_a.m_residuals.size() / 3, true);
        m_b.m_planes.Build(m_b.m_residuals.data(), m_b.m_residuals.size() / 3, false);
    }
    m_bTurned = bTurned;
    if (bTurned) {
        BuildTurned();
    }
}

CPairAligner::~CPairAligner() = default;

void CPairAligner::BuildTurned()
{
    // +1°, -1°, +2°, -2°, … +5°, -5°
    for (int k = 1; k <= 5; ++k) {
        for (int sign = 0; sign < 2; ++sign) {
            const double theta = (sign == 0 ? 1 : -1) * k * M_PI / 180.0;
            // Index (k - 1) * 2 + sign: 0 is +1°, 1 is -1°, 8 is +5°, 9 is -5°. Existing copies
            // are reused and rebuilt.
            std::unique_ptr<CRotatedAlignImage> &copy = m_turned[(k - 1) * 2 + sign];
            if (!copy) {
                copy = std::make_unique<CRotatedAlignImage>();
            }
            // Turned copies are made from B only; A stays fixed.
            copy->Build(m_b, theta, m_bVector);
        }
    }
}

double CPairAligner::ScoreAt(int dx, int dy, int *pStrong) const
{
    Accumulator acc;
    // Overlap of A with B placed at (dx, dy): column x of A meets column x - dx of B, and one
    // pixel at each image border is left out. Example: both images 100 wide with dx = 30 give x0 =
    // 31 and x1 = 98, which are B columns 1 … 68. Without overlap, x0 > x1 or y0 > y1, and the
    // score is 0.
    const int x0 = std::max(0, dx) + 1;
    const int x1 = std::min(m_a.m_nWidth - 2, dx + m_b.m_nWidth - 2);
    const int y0 = std::max(0, dy) + 1;
    const int y1 = std::min(m_a.m_nHeight - 2, dy + m_b.m_nHeight - 2);
    // A's edge threshold applies to both images.
    const int threshold = m_a.m_nEdgeThreshold;
    // The bit rows can replace the threshold test only when both were built at this threshold;
    // otherwise each pixel is tested one by one.
    if (m_a.m_nBitsThreshold == threshold && m_b.m_nBitsThreshold == threshold) {
        if (m_bVector) {
            scoreBitsAvx2(acc, m_a, m_b, dx, dy, x0, x1, y0, y1);
            return acc.Result(pStrong);
        }
        for (int y = y0; y <= y1; ++y) {
            const uint64_t *bitsA = m_a.m_edgeBits.data() + static_cast<size_t>(y) * m_a.m_nWords;
            const uint64_t *bitsB = m_b.m_edgeBits.data() + static_cast<size_t>(y - dy) * m_b.m_nWords;
            // Residual rows hold three int16 values per pixel.
            const int16_t *resA = m_a.m_residuals.data() + static_cast<size_t>(y) * m_a.m_nWidth * 3;
            const int16_t *resB = m_b.m_residuals.data() + static_cast<size_t>(y - dy) * m_b.m_nWidth * 3;
            for (int x = x0; x <= x1; x += 64) {
                const uint64_t mask = lowBits(x1 - x + 1);
                const uint64_t edgesA = bitsFrom(bitsA, x) & mask;
                const uint64_t edgesB = bitsFrom(bitsB, x - dx) & mask;
                accumulateRun(acc, m_pTable, edgesA, edgesB, resA + 3 * x, resB + 3 * (x - dx));
            }
        }
        return acc.Result(pStrong);
    }
    for (int y = y0; y <= y1; ++y) {
        const size_t rowA = static_cast<size_t>(y) * m_a.m_nWidth;
        const size_t rowB = static_cast<size_t>(y - dy) * m_b.m_nWidth;
        for (int x = x0; x <= x1; ++x) {
            const size_t ia = rowA + x;
            const size_t ib = rowB + (x - dx);
            accumulate(acc, m_pTable, threshold, m_a.m_edges[ia], &m_a.m_residuals[ia * 3], m_b.m_edges[ib],
                       &m_b.m_residuals[ib * 3]);
        }
    }
    return acc.Result(pStrong);
}

double CPairAligner::ScoreTurnedAt(int index, int dx, int dy, int *pStrong) const
{
    STITCH_ASSERT(m_bTurned);
    const CRotatedAlignImage &t = *m_turned[index];
    Accumulator acc;
    const double halfW = (m_a.m_nWidth - 1) / 2.0;
    const double halfH = (m_a.m_nHeight - 1) / 2.0;
    // Column of the turned grid that meets column 0 of A, so column x of A meets cell c0 + x. It
    // is truncated once, so every column shares the same rounding.
    const int c0 = static_cast<int>(-(dx + halfW + t.m_dMinX));
    // Columns x of A whose cell c0 + x lies in the grid.
    const int xFrom = std::max(0, -c0);
    const int xTo = std::min(m_a.m_nWidth - 1, t.m_nWidth - 1 - c0);
    // Same condition as in ScoreAt, with the turned copy's edge threshold in place of A's.
    if (m_a.m_nBitsThreshold == t.m_nEdgeThreshold && t.m_nBitsThreshold == t.m_nEdgeThreshold) {
        if (m_bVector) {
            scoreTurnedBitsAvx2(acc, m_a, t, dy, c0, xFrom, xTo);
            return acc.Result(pStrong);
        }
        for (int y = 0; y < m_a.m_nHeight; ++y) {
            const int r = static_cast<int>(y - halfH - dy - t.m_dMinY);
            if (r < 0 || r >= t.m_nHeight) {
                continue;
            }
            const uint64_t *bitsA = m_a.m_edgeBits.data() + static_cast<size_t>(y) * m_a.m_nWords;
            const uint64_t *bitsT = t.m_edgeBits.data() + static_cast<size_t>(r) * t.m_nWords;
            const uint64_t *inside = t.m_insideBits.data() + static_cast<size_t>(r) * t.m_nWords;
            const int16_t *resA = m_a.m_residuals.data() + static_cast<size_t>(y) * m_a.m_nWidth * 3;
            const int16_t *resT = t.m_residuals.data() + static_cast<size_t>(r) * t.m_nWidth * 3;
            for (int x = xFrom; x <= xTo; x += 64) {
                const uint64_t mask = lowBits(xTo - x + 1) & bitsFrom(inside, c0 + x);
                const uint64_t edgesA = bitsFrom(bitsA, x) & mask;
                const uint64_t edgesT = bitsFrom(bitsT, c0 + x) & mask;
                accumulateRun(acc, m_pTable, edgesA, edgesT, resA + 3 * x, resT + 3 * (c0 + x));
            }
        }
        return acc.Result(pStrong);
    }
    for (int y = 0; y < m_a.m_nHeight; ++y) {
        const int r = static_cast<int>(y - halfH - dy - t.m_dMinY);
        if (r < 0 || r >= t.m_nHeight) {
            continue;
        }
        const size_t rowA = static_cast<size_t>(y) * m_a.m_nWidth;
        const size_t rowT = static_cast<size_t>(r) * t.m_nWidth;
        for (int x = xFrom; x <= xTo; ++x) {
            const size_t it = rowT + (c0 + x);
            // Cells marked 255 are skipped, so they count neither way.
            if (t.m_edges[it] == 255) {
                continue;
            }
            const size_t ia = rowA + x;
            // Both sides are tested against the turned copy's threshold here.
            accumulate(acc, m_pTable, t.m_nEdgeThreshold, m_a.m_edges[ia], &m_a.m_residuals[ia * 3], t.m_edges[it],
                       &t.m_residuals[it * 3]);
        }
    }
    return acc.Result(pStrong);
}

// Scores every offset in the inclusive box, tries the ten turned copies only near local maxima,
// then picks among interior local maxima by strong count times score. Requires the turned copies.
// Returns 0 on every path; *pDx and *pDy are written only when a result exists.
int CPairAligner::Search(int xMin, int yMin, int xMax, int yMax, int *pDx, int *pDy, double *pAngle,
                         double *pScore) const
{
    STITCH_ASSERT(m_bTurned);
    // For an empty box no offset is written, the angle is 0 and the score is -1024, below any
    // reachable score.
    if (xMax < xMin || yMax < yMin) {
        *pAngle = 0.0;
        *pScore = -1024.0;
        return 0;
    }
    const int cols = xMax - xMin + 1;
    const int rows = yMax - yMin + 1;
    struct Cell {
        double score = 0;
        int strong = 0;
        double angle = 0;
        bool flagged = false;
    };
    std::vector<Cell> cells(static_cast<size_t>(cols) * rows);
    // Cells are stored column by column, at index (x - xMin) * rows + (y - yMin).
    auto at = [&](int x, int y) -> Cell & { return cells[static_cast<size_t>(x - xMin) * rows + (y - yMin)]; };

    // -1024 lies below every score, so the first interior cell always replaces it.
    double best = -1024.0;
    int bestX = 0, bestY = 0;
    double bestAngle = 0.0;
    bool haveResult = false;
    auto setResult = [&](int x, int y, double angle) {
        bestX = x;
        bestY = y;
        bestAngle = angle;
        haveResult = true;
    };

    // Pass 1: the unturned score everywhere.
    for (int x = xMin; x <= xMax; ++x) {
        for (int y = yMin; y <= yMax; ++y) {
            Cell &c = at(x, y);
            c.score = ScoreAt(x, y, &c.strong);
            // Only interior cells can become the best. Border cells are scored so the maxima tests
            // can use them, but they are never returned from this pass.
            if (c.score > best && x > xMin && x < xMax && y > yMin && y < yMax) {
                best = c.score;
                setResult(x, y, 0.0);
            }
        }
    }

    // Pass 2: flag the blocks around strict local maxima of a 5 x 5 neighbourhood.
    for (int x = xMin; x <= xMax; ++x) {
        for (int y = yMin; y <= yMax; ++y) {
            const double v = at(x, y).score;
            bool isMax = true;
            for (int nx = std::max(xMin, x - 2); nx <= std::min(xMax, x + 2) && isMax; ++nx) {
                for (int ny = std::max(yMin, y - 2); ny <= std::min(yMax, y + 2); ++ny) {
                    // !(v > …) makes a tie fail the test, so a flat plateau flags nothing.
                    if ((nx != x || ny != y) && !(v > at(nx, ny).score)) {
                        isMax = false;
                        break;
                    }
                }
            }
            if (!isMax) {
                continue;
            }
            // The flagged block is five columns wide but only three rows tall.
            for (int nx = std::max(xMin, x - 2); nx <= std::min(xMax, x + 2); ++nx) {
                for (int ny = std::max(yMin, y - 1); ny <= std::min(yMax, y + 1); ++ny) {
                    at(nx, ny).flagged = true;
                }
            }
        }
    }

    // Pass 3: the turned copies in the flagged cells.
    for (int x = xMin; x <= xMax; ++x) {
        for (int y = yMin; y <= yMax; ++y) {
            Cell &c = at(x, y);
            if (!c.flagged) {
                continue;
            }
            for (int k = 0; k < 10; ++k) {
                int strong = 0;
                const double s = ScoreTurnedAt(k, x, y, &strong);
                // A cell keeps its highest score over the unturned and turned forms, together with
                // the angle that gave it.
                if (s > c.score) {
                    c.score = s;
                    c.strong = strong;
                    c.angle = m_turned[k]->m_dAngle;
                }
                // Here a cell in column xMin may win, but not one in column xMax or in the top or
                // bottom row.
                if (s > best && x < xMax && y > yMin && y < yMax) {
                    best = s;
                    setResult(x, y, m_turned[k]->m_dAngle);
                }
            }
        }
    }

    // Pass 4: how far below the best a final candidate may lie.
    const bool affine = g_bAffineModel != 0;
    // Candidates must score above factor × best. Example: best = 1.0 with rotation models gives a
    // bar of 0.3; best = -0.5 gives -1.0, because a factor above 1 lowers a negative bar. A best
    // of exactly 0 leaves factor 0, and no interior cell can exceed that.
    double factor = 0.0;
    if (best > 0) {
        factor = affine ? 0.9 : 0.3;
    } else if (best < 0) {
        factor = affine ? 1.1 : 2.0;
    }

    // Pass 5: among the local maxima strictly inside, the one with the most
    // (or, for a negative best, the least) strong-match weight.
    double o = best;
    if (xMin + 1 < xMax) {
        double weight = 0.0;
        bool taken = false;
        for (int x = xMin + 1; x < xMax; ++x) {
            for (int y = yMin + 1; y < yMax; ++y) {
                const Cell &c = at(x, y);
                const double h = c.score;
                if (!(h > factor * best)) {
                    continue;
                }
                bool isMax = true;
                // Here a tie with a neighbour still counts as a maximum, unlike in pass 2.
                for (int nx = x - 1; nx <= x + 1 && isMax; ++nx) {
                    for (int ny = y - 1; ny <= y + 1; ++ny) {
                        if ((nx != x || ny != y) && at(nx, ny).score > h) {
                            isMax = false;
                            break;
                        }
                    }
                }
                if (!isMax) {
                    continue;
                }
                // g weighs the score by the cell's strong-pixel count. Example: best = 1.2 with
                // rotation models (bar 0.36), and cells scoring 1.2 with 100 strong (g = 120) and
                // 0.8 with 200 strong (g = 160): the second is returned and *pScore becomes 0.8.
                const double g = c.strong * h;
                bool take = false;
                if (o > 0) {
                    take = !taken || g > weight;
                } else if (o < 0) {
                    take = !taken || g < weight;
                }
                if (take) {
                    taken = true;
                    setResult(x, y, c.angle);
                    o = h;
                    weight = g;
                }
            }
        }
    }

    // There is no result, for example, when the box has fewer than three rows. The offset outputs
    // are then left unchanged and the score is -1024.
    if (haveResult) {
        *pDx = bestX;
        *pDy = bestY;
        *pAngle = bestAngle;
    } else {
        *pAngle = 0.0;
    }
    *pScore = o;
    return 0;
}

namespace {

// Writes a 24-bit image covering A and B placed at (dx, dy): the average where both cover a pixel,
// white where neither does. Inputs are read as 3 bytes per pixel.
int renderPreview(CImage *pA, CImage *pB, int dx, int dy, bool turned, double angle, CImage *pOut)
{
    if (pA == nullptr || pB == nullptr || pOut == nullptr) {
        return STITCH_E_BADINPUT;
    }
    // On each failure path the locks are released in reverse order; at the end the output is
    // unlocked before the inputs.
    int rc = pA->Lock();
    if (rc != 0) {
        return rc;
    }
    rc = pB->Lock();
    if (rc != 0) {
        pA->Unlock();
        return rc;
    }
    const int aw = pA->Width(), ah = pA->Height();
    const int bw = pB->Width(), bh = pB->Height();
    // Example: A and B both 100 × 80 with dx = -20 and dy = 10 give ox = -20, oy = 0 and a 120 ×
    // 90 output, with A starting at column 20.
    const int ox = std::min(dx, 0);
    const int oy = std::min(dy, 0);
    const int width = std::max(aw, dx + bw) - ox;
    const int height = std::max(ah, dy + bh) - oy;
    rc = pOut->Create(width, height, 24);
    if (rc == 0) {
        rc = pOut->Lock();
    }
    if (rc != 0) {
        pB->Unlock();
        pA->Unlock();
        return rc;
    }
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    // bw / 2 is an integer division done before conversion, so an odd width centres on the lower
    // middle column.
    const double bcx = bw / 2, bcy = bh / 2;
    for (int v = 0; v < height; ++v) {
        uint8_t *out = pOut->Bits() + static_cast<ptrdiff_t>(v) * pOut->Stride();
        for (int u = 0; u < width; ++u) {
            const int ax = u + ox, ay = v + oy;
            const uint8_t *pa = nullptr;
            const uint8_t *pb = nullptr;
            if (ax >= 0 && ay >= 0 && ax < aw && ay < ah) {
                pa = pA->Bits() + static_cast<ptrdiff_t>(ay) * pA->Stride() + 3 * ax;
            }
            int bx = ax - dx, by = ay - dy;
            // The B position is turned about B's centre by angle, in radians. Adding 0.5 before
            // truncation rounds to nearest for positive values.
            if (turned) {
                const double X = bx - bcx, Y = by - bcy;
                bx = static_cast<int>(X * cosA - Y * sinA + bcx + 0.5);
                by = static_cast<int>(X * sinA + Y * cosA + bcy + 0.5);
            }
            if (bx >= 0 && by >= 0 && bx < bw && by < bh) {
                pb = pB->Bits() + static_cast<ptrdiff_t>(by) * pB->Stride() + 3 * bx;
            }
            for (int ch = 0; ch < 3; ++ch) {
                int value = 255;
                if (pa != nullptr && pb != nullptr) {
                    // The average rounds down.
                    value = (pa[ch] + pb[ch]) >> 1;
                } else if (pa != nullptr) {
                    value = pa[ch];
                } else if (pb != nullptr) {
                    value = pb[ch];
                }
                out[3 * u + ch] = static_cast<uint8_t>(value);
            }
        }
    }
    pOut->Unlock();
    pB->Unlock();
    pA->Unlock();
    return 0;
}

} // namespace

int RenderPairPreview(CImage *pA, CImage *pB, int dx, int dy, CImage *pOut)
{
    return renderPreview(pA, pB, dx, dy, false, 0.0, pOut);
}

// Same as RenderPairPreview, except each output position is turned about B's centre by angle
// before the B pixel is picked.
int RenderPairPreviewTurned(CImage *pA, CImage *pB, int dx, int dy, double angle, CImage *pOut)
{
    return renderPreview(pA, pB, dx, dy, true, angle, pOut);
}
