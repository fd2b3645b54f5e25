// Rows, columns and closed rings with photos of another scene handed over
// among them by mistake: the photos the content bears out no link of are
// set aside, the others arranged and stitched without them, in order, and
// the strays named as dropped; and the rule that decides whether what is
// left is still the line: LineHolds beside the largest run set aside.

#include "arrangement/Arrangement.h"
#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"
#include "support_arrangement.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

using fixtures::Bgr24;

namespace {

using arrangementtest::Iota;
using arrangementtest::PhotoNumber;
using arrangementtest::RingPhotos;
using arrangementtest::RowPhotos;
using Session = arrangementtest::ArrangeSession;

Bgr24 UpsideDown(const Bgr24 &photo)
{
    Bgr24 out(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            const uint8_t *p = photo.at(photo.width - 1 - x, photo.height - 1 - y);
            out.set(x, y, p[0], p[1], p[2]);
        }
    }
    return out;
}

std::vector<int> Numbers(const QStringList &paths)
{
    std::vector<int> out;
    for (const QString &path : paths) {
        out.push_back(PhotoNumber(path));
    }
    return out;
}

// The same photos in the same order, or reversed; a ring may also start at
// any of them.
bool SameLine(std::vector<int> got, const std::vector<int> &want, bool ring)
{
    if (got.size() != want.size() || got.empty()) {
        return got == want;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t shift = 0; shift < (ring ? got.size() : 1); ++shift) {
            std::vector<int> turned = got;
            std::rotate(turned.begin(), turned.begin() + ptrdiff_t(shift), turned.end());
            if (turned == want) {
                return true;
            }
        }
        std::reverse(got.begin(), got.end());
    }
    return false;
}

// ---------------------------------------------------------------------------
// Strays among the photos of a row, a column and a ring
// ---------------------------------------------------------------------------

struct StrayCase {
    const char *name;
    int layout;
    int related;              // photos of the line, numbered 0 .. related - 1 in their order
    std::vector<int> strayAt; // positions in the handed order of the stray photos
    uint32_t seed;
};

class LineWithStrays : public ::testing::TestWithParam<StrayCase> {};

TEST_P(LineWithStrays, KeepsEveryPhotoOfTheLineInOrderAndDropsTheStrays)
{
    const StrayCase &c = GetParam();
    const int n = c.related + int(c.strayAt.size());
    const bool ring = c.layout == STITCH_360;
    std::vector<Bgr24> photos = ring ? RingPhotos(c.related, c.seed) : RowPhotos(c.related, c.seed);
    // A stray: a view of another scene of the same kind turned upside down,
    // so that its quick matches cost no more than the line's own while none
    // of its edges and shading lies where a photo of the line has them.
    std::vector<int> handed;
    for (int k = 0, nLine = 0, nStray = 0; k < n; ++k) {
        if (nStray < int(c.strayAt.size()) && c.strayAt[size_t(nStray)] == k) {
            handed.push_back(c.related + nStray);
            photos.push_back(UpsideDown(RowPhotos(2, c.seed + 1000u + 17u * uint32_t(nStray))[1]));
            ++nStray;
        } else {
            handed.push_back(nLine++);
        }
    }
    if (c.layout == STITCH_VERTICAL) {
        photos = arrangementtest::Transposed(photos);
    }
    Session s;
    s.checkSizes = false;
    ASSERT_EQ(s.open(c.layout, photos, handed), 0);
    s.cols = c.layout == STITCH_VERTICAL ? 1 : n;
    s.rows = c.layout == STITCH_VERTICAL ? n : 1;
    ASSERT_EQ(s.arrange(false), 0);
    const std::vector<int> arranged = s.pathOrder();
    ASSERT_EQ(int(arranged.size()), n);
    EXPECT_TRUE(SameLine(std::vector<int>(arranged.begin(), arranged.begin() + c.related), Iota(c.related), ring))
        << ::testing::PrintToString(arranged);
    EXPECT_EQ(s.ctx->m_nArrangedKept, c.related);

    QStringList kept;
    STITCH_HANDLE result = nullptr;
    ASSERT_EQ(
        StitchEngine_Stitch(s.ctx, 0, &s.cols, &s.rows, &kept, &result, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
    EXPECT_TRUE(SameLine(Numbers(kept), Iota(c.related), ring)) << ::testing::PrintToString(Numbers(kept));
    EXPECT_EQ(c.layout == STITCH_VERTICAL ? s.rows : s.cols, c.related);
}

INSTANTIATE_TEST_SUITE_P(Strays, LineWithStrays,
                         ::testing::Values(StrayCase{"RowFirst", STITCH_HORIZONTAL, 4, {0}, 11u},
                                           StrayCase{"RowLast", STITCH_HORIZONTAL, 4, {4}, 11u},
                                           StrayCase{"RowMiddle", STITCH_HORIZONTAL, 4, {2}, 11u},
                                           StrayCase{"RowOfThreeLast", STITCH_HORIZONTAL, 3, {3}, 12u},
                                           StrayCase{"RowOfThreeFirst", STITCH_HORIZONTAL, 3, {0}, 12u},
                                           StrayCase{"RowTwoStrays", STITCH_HORIZONTAL, 5, {3, 6}, 13u},
                                           StrayCase{"ColumnFirst", STITCH_VERTICAL, 4, {0}, 14u},
                                           StrayCase{"ColumnLast", STITCH_VERTICAL, 3, {3}, 15u},
                                           StrayCase{"RingLast", STITCH_360, 8, {8}, 16u}),
                         [](const ::testing::TestParamInfo<StrayCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The line that is left
// ---------------------------------------------------------------------------

// Whether `chain` joined photos of a row of n are the row, beside the longest
// chain of the photos left out.
TEST(ArrangementStray, LineHoldsWithMoreThanHalfOrHalfBesideShorterRuns)
{
    struct Case {
        int chain;
        int n;
        int longestOther;
        bool holds;
    };
    const Case cases[] = {
        {3, 4, 1, true},  // more than half
        {3, 5, 2, true},  // more than half, beside a run of two
        {2, 4, 0, false}, // half, only two
        {2, 4, 1, false}, // half, only two, beside a stray
        {3, 6, 1, true},  // half, three, beside strays
        {3, 6, 2, true},  // half, three, beside a shorter run
        {3, 6, 3, false}, // half beside a run as long: two rows of three
        {4, 8, 3, true},  // half beside a shorter run
        {4, 8, 4, false}, // half beside a run as long
        {4, 8, 5, false}, // half beside a longer run
        {2, 5, 0, false}, // less than half
        {1, 2, 0, false}, // one photo of two
        {2, 3, 0, true},  // two of three
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LineHolds(c.chain, c.n, c.longestOther), c.holds)
            << c.chain << " of " << c.n << " beside " << c.longestOther;
    }
}

// Photos of two scenes handed over as one row, the runs of each interleaved:
// no order joins them without a made-up link, so the arrangement keeps the
// run that is the row by LineHolds beside the other run (the largest run set
// aside), ordered, with the other trailing to be dropped; else it refuses
// and no record moves.
TEST(ArrangementStray, ARunBesideAnotherRunIsTheRowOnlyWhenLineHoldsBesideIt)
{
    struct Case {
        const char *name;
        int first;  // photos of the first scene, numbered 0 .. first - 1
        int second; // photos of the second scene, numbered after them
        bool holds;
    };
    const Case cases[] = {
        {"four beside two", 4, 2, true},
        {"three beside three", 3, 3, false},
        {"two beside two", 2, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.first + c.second;
        std::vector<Bgr24> photos = RowPhotos(c.first, 41u);
        // The second scene is noise in blocks of 4 x 4 pixels, which the
        // coarsest level keeps: its photos match one another exactly where
        // they overlap and nothing of the first scene.
        const Bgr24 cells = fixtures::noise(14 * c.second + 24, 20, 4242u);
        Bgr24 noise(4 * cells.width, 4 * cells.height);
        for (int y = 0; y < noise.height; ++y) {
            for (int x = 0; x < noise.width; ++x) {
                const uint8_t *p = cells.at(x / 4, y / 4);
                noise.set(x, y, p[0], p[1], p[2]);
            }
        }
        for (int k = 0; k < c.second; ++k) {
            photos.push_back(fixtures::crop(noise, 56 * k, 8, 96, 64));
        }
        std::vector<int> handed;
        for (int k = 0; k < std::max(c.first, c.second); ++k) {
            if (k < c.second) {
                handed.push_back(c.first + k);
            }
            if (k < c.first) {
                handed.push_back(k);
            }
        }
        Session s;
        s.checkSizes = false;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, handed), 0);
        s.cols = n;
        s.rows = 1;
        const int rc = s.arrange(false);
        if (c.holds) {
            ASSERT_EQ(rc, 0);
            const std::vector<int> order = s.pathOrder();
            EXPECT_TRUE(SameLine(std::vector<int>(order.begin(), order.begin() + c.first), Iota(c.first), false))
                << ::testing::PrintToString(order);
            EXPECT_EQ(s.ctx->m_nArrangedKept, c.first);
        } else {
            EXPECT_EQ(rc, STITCH_E_NOLAYOUT);
            EXPECT_EQ(s.recordOrder(), handed);
            EXPECT_EQ(s.ctx->m_nArrangedKept, 0);
        }
    }
}

} // namespace
