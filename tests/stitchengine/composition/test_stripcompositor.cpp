// The strip compositor on generated views: progress windows, seams,
// trims and the ring's closure across the perimeter.

#include "support_strip.h"

#include "composition/SeamFinder.h"
#include "image/Mask.h"

#include <algorithm>
#include <vector>

using namespace striptest;

namespace {

// ---------------------------------------------------------------- strips

// Four photos of a row: D = 10 and the cells report in [0, 10], [10, 40],
// [40, 70], [70, 100]; the reports never go back.
TEST(StripCompositor, FourPhotoRowProgress)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {30 * kDeg, 0, 0}, {60 * kDeg, 0, 0}, {90 * kDeg, 0, 0}}, 64, 48, 60.0);
    set.host.progress.clear();
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(0, composition.Compose(false));
    const std::vector<int> &p = set.host.progress;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p.back(), 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    for (int edge : {10, 40, 70}) {
        EXPECT_NE(std::find(p.begin(), p.end(), edge), p.end()) << edge;
    }
}

// Overlap of two photos' places.
RECT overlapOf(const RECT &a, const RECT &b)
{
    RECT r;
    IntersectRect(&r, &a, &b);
    return r;
}

// The stored warp of a record, read back from its scratch slotNumbers.
struct Stored {
    CImage image;
    CMask mask;
};
void loadStored(ViewSet &set, const CStitchImage &record, Stored &out)
{
    ASSERT_TRUE(set.ctx->m_scratch.LoadImage(record.m_nSlotImage, out.image));
    ASSERT_TRUE(set.ctx->m_scratch.LoadMask(record.m_nSlotMask, out.mask));
    ASSERT_EQ(0, out.image.Lock());
}

// Two photos: the second is seamed against the canvas and keeps its whole
// place (nothing is trimmed before the third photo).
TEST(StripCompositor, TwoPhotosSeamedNotTrimmed)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {35 * kDeg, 0, 0}}, 96, 64, 80.0);
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(0, composition.Compose(false));
    EXPECT_NE(set.record(0).m_pSeamRight, nullptr);
    EXPECT_NE(set.record(0).m_nSlotMap, -1);
    EXPECT_EQ(set.record(1).m_pSeamRight, nullptr);
    const RECT rc1 = set.record(1).m_rcPanorama;
    EXPECT_LT(rc1.left, set.record(0).m_rcPanorama.right);
    Stored stored;
    loadStored(set, set.record(1), stored);
    EXPECT_EQ(stored.image.Width(), rc1.right - rc1.left);
}

// An overlap under 8 pixels gets no seam: the second photo is pasted whole
// and covers the first inside it.
TEST(StripCompositor, NarrowOverlapPastedWhole)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {57 * kDeg, 0, 0}}, 96, 64, 80.0);
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(0, composition.Compose(false));
    const RECT rc1 = set.record(1).m_rcPanorama;
    const RECT overlap = overlapOf(set.record(0).m_rcPanorama, rc1);
    ASSERT_FALSE(IsRectEmpty(&overlap));
    ASSERT_LT(overlap.right - overlap.left, 8);
    EXPECT_EQ(set.record(0).m_pSeamRight, nullptr);

    Stored second;
    loadStored(set, set.record(1), second);
    const fixtures::Bgr24 result = set.result();
    int compared = 0;
    for (int y = overlap.top; y < overlap.bottom; ++y) {
        for (int x = overlap.left; x < overlap.right; ++x) {
            if (!second.mask.GetBit(uint32_t(y - rc1.top), uint32_t(x - rc1.left))) {
                continue;
            }
            const BYTE *want = second.image.Row(y - rc1.top) + 3 * (x - rc1.left);
            const uint8_t *got =
                result.at(x - composition.State().m_rcCanvas.left, y - composition.State().m_rcCanvas.top);
            ASSERT_EQ(0, std::memcmp(want, got, 3)) << x << "," << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// Three photos where the first still reaches the overlap of the other two:
// the third starts at the right edge of the first/second overlap (row) or
// the upper edge (column), in its record, its blend record and its stored
// warp; each overlap then joins two photos, one seam each.
TEST(StripCompositor, ThirdPhotoTrimmedAlongRowAndColumn)
{
    for (int layout : {STITCH_HORIZONTAL, STITCH_VERTICAL}) {
        ViewSet set;
        const bool column = layout == STITCH_VERTICAL;
        if (column) {
            set.open(layout, {{0, 0, 0}, {0, 22 * kDeg, 0}, {0, 44 * kDeg, 0}}, 64, 96, 80.0);
        } else {
            set.open(layout, {{0, 0, 0}, {22 * kDeg, 0, 0}, {44 * kDeg, 0, 0}}, 96, 64, 80.0);
        }
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(0, composition.Compose(false));
        const RECT a = overlapOf(set.record(0).m_rcPanorama, set.record(1).m_rcPanorama);
        const RECT rc2 = set.record(2).m_rcPanorama;
        if (column) {
            EXPECT_EQ(rc2.top, a.bottom);
        } else {
            EXPECT_EQ(rc2.left, a.right);
        }
        EXPECT_TRUE(EqualRect(&rc2, &composition.State().m_pBlendRecords[2].m_rcBounds));
        Stored stored;
        loadStored(set, set.record(2), stored);
        EXPECT_EQ(stored.image.Width(), rc2.right - rc2.left) << layout;
        EXPECT_EQ(stored.image.Height(), rc2.bottom - rc2.top) << layout;
        // One seam per neighbour pair.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(set.record(i).m_pSeamRight || set.record(i).m_pSeamBelow) << layout << " pair " << i;
        }
    }
}

// The closed row: the photos past the perimeter go through the wrap
// canvas; the part beyond it continues at column 0, is stored with the last
// photo and seamed against the first. Afterwards the engine gives back
// every host block when it is destroyed.
TEST(StripCompositor, RingClosesAcrossThePerimeter)
{
    ViewSet set;
    std::vector<View> views;
    for (int i = 0; i < 8; ++i) {
        views.push_back(View{i * 45 * kDeg, 0, 0});
    }
    set.open(STITCH_360, views, 96, 64, 80.0);
    {
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(0, composition.Compose(false));
        const CStitchImage &last = set.record(7);
        EXPECT_GT(last.m_rcPanorama.right, composition.State().m_lPerimeter);
        EXPECT_EQ(last.m_rcWrap.left, 0);
        EXPECT_GT(last.m_rcWrap.right, 0);
        EXPECT_NE(last.m_nSlotWrapImage, -1);
        EXPECT_NE(last.m_nSlotWrapMask, -1);
        EXPECT_NE(last.m_pSeamRight, nullptr);
        for (int i = 0; i < 7; ++i) {
            EXPECT_NE(set.record(i).m_pSeamRight, nullptr) << i;
        }
        EXPECT_EQ(composition.State().m_rcCanvas.right - composition.State().m_rcCanvas.left,
                  composition.State().m_lPerimeter);
    }
    set.close();
    EXPECT_TRUE(set.host.liveAlloc.empty());
    EXPECT_TRUE(set.host.liveLoaded.empty());
}

} // namespace
