// The composition driver: the smallest canvas, and the snapshot and result
// backup that leave a failed or cancelled recomposition as it found things.

#include "support_strip.h"

#include <QFileInfo>

#include <cstring>
#include <vector>

using namespace striptest;

namespace {

// ---------------------------------------------------------------- canvas size

// A canvas of exactly 32 x 32 pixels is composed; 31 pixels wide is
// refused with -4 and no result. The photo sizes are searched so that the
// layout of one flat photo gives those canvases.
TEST(CompositionDriver, SmallestCanvasIs32)
{
    bool seen32 = false;
    bool seen31 = false;
    for (int w = 28; w <= 36 && !(seen32 && seen31); ++w) {
        ViewSet set;
        set.open(STITCH_HORIZONTAL, {{0, 0, 0}}, w, 34, 400.0);
        CCompositionDriver composition(set.ctx, 0);
        const int result = composition.Compose(false);
        const int cw = composition.State().m_rcCanvas.right - composition.State().m_rcCanvas.left;
        const int ch = composition.State().m_rcCanvas.bottom - composition.State().m_rcCanvas.top;
        if (ch < 32) {
            continue;
        }
        if (cw == 32) {
            seen32 = true;
            EXPECT_EQ(0, result);
            EXPECT_NE(set.ctx->m_hResult, nullptr);
        } else if (cw == 31) {
            seen31 = true;
            EXPECT_EQ(STITCH_E_GEOMETRY, result);
            EXPECT_EQ(set.ctx->m_hResult, nullptr);
        }
    }
    EXPECT_TRUE(seen32);
    EXPECT_TRUE(seen31);
}

// A recomposition whose canvas comes out under 32 pixels is refused with
// -4 like any other failure: the photos' geometry and the previous result
// are as before.
TEST(CompositionDriver, RecompositionBelow32RestoresTheSnapshot)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {8 * kDeg, 0, 0}}, 40, 40, 200.0);
    {
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(0, composition.Compose(false));
    }
    const CMatrix3 global = set.record(1).m_mGlobal;
    const RECT place = set.record(1).m_rcPanorama;
    const RECT canvas = set.ctx->m_rcCanvas;
    const STITCH_HANDLE result = set.ctx->m_hResult;
    // A much shorter focal length squeezes both photos onto a narrow strip
    // of the cylinder.
    set.ctx->m_dFocal = 6.0;
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(STITCH_E_GEOMETRY, composition.Compose(true));
    ASSERT_LT(composition.State().m_rcCanvas.right - composition.State().m_rcCanvas.left, 32);
    EXPECT_EQ(0, std::memcmp(global.m, set.record(1).m_mGlobal.m, sizeof global.m));
    EXPECT_TRUE(EqualRect(&place, &set.record(1).m_rcPanorama));
    EXPECT_TRUE(EqualRect(&canvas, &set.ctx->m_rcCanvas));
    EXPECT_EQ(result, set.ctx->m_hResult);
}

// ---------------------------------------------------------------- recomposition

// Everything of a record that a composition writes, to compare before and
// after.
struct RecordState {
    CMatrix3 global;
    RECT panorama, strip, wrap;
    std::vector<uint8_t> tables;
    int brightness, diffRight, diffBelow;
    std::vector<int> slotNumbers;
    const uint16_t *seamRight;
    const uint16_t *seamBelow;
    std::vector<uint16_t> seamRightCopy;

    explicit RecordState(const CStitchImage &r)
        : global(r.m_mGlobal), panorama(r.m_rcPanorama), strip(r.m_rcStrip), wrap(r.m_rcWrap),
          brightness(r.m_nBrightness), diffRight(r.m_nDiffRight), diffBelow(r.m_nDiffBelow), seamRight(r.m_pSeamRight),
          seamBelow(r.m_pSeamBelow)
    {
        tables.insert(tables.end(), r.m_lutBlue, r.m_lutBlue + 256);
        tables.insert(tables.end(), r.m_lutGreen, r.m_lutGreen + 256);
        tables.insert(tables.end(), r.m_lutRed, r.m_lutRed + 256);
        slotNumbers = {r.m_nSlotImage,      r.m_nSlotMask,        r.m_nSlotMap,        r.m_nSlotStripImageA,
                       r.m_nSlotStripMaskA, r.m_nSlotStripImageB, r.m_nSlotStripMaskB, r.m_nSlotMapBelow,
                       r.m_nSlotWrapImage,  r.m_nSlotWrapMask};
        if (seamRight) {
            seamRightCopy.assign(seamRight, seamRight + seamRight[0]);
        }
    }
    void expectSame(const RecordState &o, int i) const
    {
        EXPECT_EQ(0, std::memcmp(global.m, o.global.m, sizeof global.m)) << i;
        EXPECT_TRUE(EqualRect(&panorama, &o.panorama)) << i;
        EXPECT_TRUE(EqualRect(&strip, &o.strip)) << i;
        EXPECT_TRUE(EqualRect(&wrap, &o.wrap)) << i;
        EXPECT_EQ(tables, o.tables) << i;
        EXPECT_EQ(brightness, o.brightness) << i;
        EXPECT_EQ(diffRight, o.diffRight) << i;
        EXPECT_EQ(diffBelow, o.diffBelow) << i;
        EXPECT_EQ(slotNumbers, o.slotNumbers) << i;
        EXPECT_EQ(seamRight, o.seamRight) << i;
        EXPECT_EQ(seamBelow, o.seamBelow) << i;
        EXPECT_EQ(seamRightCopy, o.seamRightCopy) << i;
    }
};

// A recomposition cancelled at its first warp, half-way or near its end
// leaves every record field, scratch slot and seam as the composition
// before left them, and keeps the previous result image.
TEST(CompositionDriver, CancelledRecompositionChangesNothing)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {22 * kDeg, 0.01, 0}, {44 * kDeg, 0, 0.01}}, 96, 64, 80.0);
    {
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(0, composition.Compose(false));
    }
    const std::vector<RecordState> records = {RecordState(set.record(0)), RecordState(set.record(1)),
                                              RecordState(set.record(2))};
    const STITCH_HANDLE result = set.ctx->m_hResult;
    const RECT canvas = set.ctx->m_rcCanvas;
    const RECT crop = set.ctx->m_rcCrop;
    const QStringList files = QDir(set.ctx->m_scratch.m_strFolder).entryList(QDir::Files);
    ASSERT_NE(result, nullptr);
    ASSERT_FALSE(files.isEmpty());

    for (int at : {0, 150, 330}) {
        set.host.cancelAtReport = int(set.host.progress.size()) + at;
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(STITCH_CANCELLED, composition.Compose(true)) << at;
        for (int i = 0; i < 3; ++i) {
            records[size_t(i)].expectSame(RecordState(set.record(i)), i);
        }
        EXPECT_EQ(set.ctx->m_hResult, result);
        EXPECT_TRUE(EqualRect(&set.ctx->m_rcCanvas, &canvas));
        EXPECT_TRUE(EqualRect(&set.ctx->m_rcCrop, &crop));
        EXPECT_EQ(QDir(set.ctx->m_scratch.m_strFolder).entryList(QDir::Files), files) << at;
    }
    // And an uncancelled recomposition replaces the result and the slotNumbers.
    set.host.cancelAtReport = -1;
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(0, composition.Compose(true));
    EXPECT_NE(set.record(0).m_nSlotImage, records[0].slotNumbers[0]);
    EXPECT_FALSE(QFileInfo::exists(set.ctx->m_scratch.GetSlotPath(records[0].slotNumbers[0])));
}

} // namespace
