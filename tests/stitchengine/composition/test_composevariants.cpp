// The composition variants beside the compositors: averaging paste,
// rectangle outlines, cropping the result, trimming stored photos, the pass
// without seams and the recomposition from the stored photos.

#include "StitchEngine.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_scratch.h"
#include "support_spherescene.h"
#include "support_stitchviews.h"

#include "composition/AveragingCompositor.h"
#include "composition/CanvasLayout.h"
#include "composition/ComposeParts.h"
#include "composition/CompositionDriver.h"
#include "composition/StoreRecomposer.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <vector>

using enginetest::EngineHost;
using fixtures::Bgr24;

namespace {

// A locked 24-bit image whose pixel (x, y) is (x, y, v) and a mask.
struct Picture {
    // Locked by the constructor and unlocked by the destructor, so code that unlocks it in between
    // must lock it again before the Picture goes out of scope.
    CImage image;
    CMask mask;
    // Channel 0 is 10x and channel 1 is 10y, each truncated to a byte, so x = 26 gives 260 stored
    // as 4. Channel 2 carries v, so the tests can tell source pixels from destination pixels.
    Picture(int w, int h, uint8_t v) : mask(w, h)
    {
        image.Create(w, h, 24);
        image.Lock();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                BYTE *p = image.Row(y) + 3 * x;
                p[0] = BYTE(10 * x);
                p[1] = BYTE(10 * y);
                p[2] = v;
            }
        }
    }
    ~Picture() { image.Unlock(); }
    // Points at the pixel's three bytes. It is only valid while the image is locked.
    const BYTE *at(int x, int y) const { return image.Row(y) + 3 * x; }
};

// A context holding rendered views of a sphere in a row, stitched.
struct Stitched : enginetest::EngineSession {
    // Keeps -100 when open() fails, so a test's ASSERT_EQ(s.code, STITCH_OK) fails instead of
    // running on an unstitched context.
    int code = -100;

    explicit Stitched(int n) : EngineSession(enginetest::viewPath)
    {
        // Leaves code at its failure value and skips the stitch.
        if (open(STITCH_HORIZONTAL, stitchtest::RenderViews(stitchtest::RowViews(n))) != STITCH_OK) {
            return;
        }
        int32_t cols = n;
        int32_t rows = 1;
        STITCH_HANDLE result = nullptr;
        // Stitches the n views as n columns by one row, writing the panorama into ctx->m_hResult.
        code = StitchEngine_Stitch(ctx, 0, &cols, &rows, nullptr, &result, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Drops the progress reports from the stitch, so later checks of host.progress.back() see
        // only the call under test.
        host.progress.clear();
    }

    // A negative slot is reported as absent without asking the scratch store, so -1 (no slot)
    // reads as false.
    bool slotExists(int slot) const { return slot >= 0 && QFile::exists(ctx->m_scratch.GetSlotPath(slot)); }
};

} // namespace

// The source sits at column 2 of the destination. Destination column c maps to source column c -
// 2; overlapping set bits are averaged, and a source bit over a clear destination bit is copied.
TEST(ComposeVariants, PasteAveragingAveragesCoveredPixelsAndCopiesTheRest)
{
    Picture src(4, 2, 200);
    Picture dst(6, 2, 100);
    // Source at (2, 0): all bits set but column 1; destination bits set in
    // columns 0 .. 3.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            src.mask.SetBit(uint32_t(y), uint32_t(x), x != 1);
        }
        for (int x = 0; x < 4; ++x) {
            dst.mask.SetBit(uint32_t(y), uint32_t(x), true);
        }
    }
    const RECT srcPlace = {2, 0, 6, 2};
    const RECT dstPlace = {0, 0, 6, 2};
    // A region reaching past both images is clipped to them.
    const RECT region = {-5, -5, 50, 50};
    // For example, at column 2 channel 0 is dst 20 and src 0, giving (20 + 0) >> 1 = 10. Channel 2
    // is (100 + 200) >> 1 = 150.
    CAveragingCompositor::PasteAveraging(&region, &srcPlace, &dstPlace, &src.image, &src.mask, &dst.image, &dst.mask);
    for (int y = 0; y < 2; ++y) {
        // Columns 0, 1: no source, unchanged.
        EXPECT_EQ(dst.at(1, y)[2], 100);
        // Column 2 (source 0): covered, averaged; column 3 (source 1): no
        // source bit, unchanged.
        EXPECT_EQ(dst.at(2, y)[0], (20 + 0) >> 1);
        EXPECT_EQ(dst.at(2, y)[2], (100 + 200) >> 1);
        EXPECT_EQ(dst.at(3, y)[2], 100);
        // Columns 4, 5 (source 2, 3): not covered, copied, bits set.
        EXPECT_EQ(dst.at(4, y)[0], 20);
        EXPECT_EQ(dst.at(4, y)[2], 200);
        EXPECT_EQ(dst.at(5, y)[0], 30);
        EXPECT_TRUE(dst.mask.GetBit(uint32_t(y), 5));
    }
}

// The rectangle's right and bottom are exclusive, so {1, 1, 5, 4} draws columns 1 and 4 and rows 1
// and 3.
TEST(ComposeVariants, DrawRectOutlineSetsTheBorderGreenInsideTheImage)
{
    Picture picture(6, 5, 7);
    const RECT rc = {1, 1, 5, 4};
    // Border pixels become (0, 255, 0) in byte order. Every other pixel keeps channel 2 equal to
    // 7.
    DrawRectOutline(&picture.image, &rc);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool border = x >= 1 && x <= 4 && y >= 1 && y <= 3 && (x == 1 || x == 4 || y == 1 || y == 3);
            const BYTE *p = picture.at(x, y);
            if (border) {
                EXPECT_EQ(std::vector<int>({p[0], p[1], p[2]}), std::vector<int>({0, 255, 0})) << x << "," << y;
            } else {
                EXPECT_EQ(p[2], 7) << x << "," << y;
            }
        }
    }
    // A rectangle reaching out of the image draws what lies inside.
    const RECT outside = {-3, 2, 9, 20};
    // Only the top edge, row 2, falls inside the 6x5 image. It runs from column 0 to 5, while the
    // left, right and bottom edges lie outside and draw nothing.
    DrawRectOutline(&picture.image, &outside);
    EXPECT_EQ(picture.at(0, 2)[1], 255);
    EXPECT_EQ(picture.at(5, 2)[1], 255);
    EXPECT_EQ(picture.at(3, 4)[2], 7);
}

TEST(ComposeVariants, CropResultKeepsTheValidAreaInANewBlock)
{
    enginetest::EngineSession session;
    ASSERT_TRUE(session.create(STITCH_HORIZONTAL));
    CStitchContext *ctx = session.ctx;
    EngineHost &host = session.host;
    {
        CCompositionDriver composition(ctx, 0);
        // No result is stored yet, so cropping is refused.
        EXPECT_EQ(composition.CropResult(), STITCH_E_BADINPUT) << "no result to crop";
        CImage full;
        ASSERT_EQ(full.Create(10, 8, 24), 0);
        ASSERT_EQ(full.Lock(), 0);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                full.Row(y)[3 * x] = BYTE(10 * x);
                full.Row(y)[3 * x + 1] = BYTE(10 * y);
            }
        }
        full.Unlock();
        // Hands the block to the context as the result to crop.
        ctx->m_hResult = full.Detach();
        // The crop {2, 1, 7, 5} keeps 5 columns and 4 rows.
        ctx->m_rcCrop = RECT{2, 1, 7, 5};
        const void *old = ctx->m_hResult;
        ASSERT_EQ(composition.CropResult(), STITCH_OK);
        ASSERT_NE(ctx->m_hResult, old);
        EXPECT_EQ(host.liveAlloc.count(const_cast<void *>(old)), 0u) << "the old block is released";
        EXPECT_EQ(enginetest::dibWidth(ctx->m_hResult), 5);
        EXPECT_EQ(enginetest::dibHeight(ctx->m_hResult), 4);
        const uint8_t *bits = enginetest::dibBits(ctx->m_hResult);
        const int stride = enginetest::dibStride(ctx->m_hResult);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                // The kept pixel (x, y) is the original pixel (x + 2, y + 1).
                EXPECT_EQ(bits[y * stride + 3 * x], 10 * (x + 2));
                EXPECT_EQ(bits[y * stride + 3 * x + 1], 10 * (y + 1));
            }
        }
        // After cropping, the crop rectangle is moved to the origin, so its right and bottom equal
        // the new size.
        EXPECT_EQ(ctx->m_rcCrop.right, 5);
        EXPECT_EQ(ctx->m_rcCrop.bottom, 4);
        const RECT away = {50, 50, 60, 60};
        // The 5x4 result no longer reaches {50, 50, 60, 60}, so this crop is rejected.
        EXPECT_EQ(composition.CropToRect(&away), STITCH_E_INVALIDARG);
    }
    session.close();
}

TEST(ComposeVariants, TrimmingStoredPhotosCutsEachWhereTheNextTwoOverlap)
{
    // Three stored photos 100 wide at 0, 40 and 70 in a row: photos 1 and 2
    // overlap from column 70, so photo 0 is cut to end there.
    fixtures::ScopedCacheHome cache;
    EngineHost host;
    std::vector<StitchImageSize> sizes(3, StitchImageSize{100, 50});
    QStringList paths = {"a", "b", "c"};
    for (const QString &p : paths) {
        host.add(p, fixtures::solid(100, 50, 1, 2, 3));
    }
    const StitchCallbacks cb = host.callbacks();
    CStitchContext *ctx = StitchEngine_Create(STITCH_HORIZONTAL, 0, 0, &cb);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(StitchEngine_SetImages(ctx, 3, paths, sizes.data()), STITCH_OK);
    const int lefts[] = {0, 40, 70};
    for (int i = 0; i < 3; ++i) {
        CStitchImage &record = ctx->m_grid.m_pRecords[i];
        record.m_rcPanorama = RECT{lefts[i], 0, lefts[i] + 100, 50};
        // All three stored photos get channel 0 equal to 10x. This lets the trimmed photo's column
        // 69 be checked against BYTE(10 * 69).
        Picture stored(100, 50, BYTE(i));
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 100; ++x) {
                stored.mask.SetBit(uint32_t(y), uint32_t(x), true);
            }
        }
        // Unlocked for SaveImage and locked again afterwards, so the Picture destructor's Unlock
        // stays balanced.
        stored.image.Unlock();
        record.m_nSlotImage = ctx->m_scratch.NewSlot();
        ASSERT_TRUE(ctx->m_scratch.SaveImage(record.m_nSlotImage, stored.image));
        stored.image.Lock();
        record.m_nSlotMask = ctx->m_scratch.NewSlot();
        ASSERT_TRUE(ctx->m_scratch.SaveMask(record.m_nSlotMask, stored.mask));
    }
    {
        CCompositionDriver composition(ctx, 0);
        // The driver only supplies the state. The recomposer works on the stored slots and the
        // grid records of ctx.
        ASSERT_EQ(CStoreRecomposer(composition.State()).TrimStoredImages(0, 20), STITCH_OK);
    }
    const RECT &cut = ctx->m_grid.m_pRecords[0].m_rcPanorama;
    EXPECT_EQ(std::vector<int>({cut.left, cut.top, cut.right, cut.bottom}), std::vector<int>({0, 0, 70, 50}));
    CImage image;
    CMask mask;
    ASSERT_TRUE(ctx->m_scratch.LoadImage(ctx->m_grid.m_pRecords[0].m_nSlotImage, image));
    ASSERT_TRUE(ctx->m_scratch.LoadMask(ctx->m_grid.m_pRecords[0].m_nSlotMask, mask));
    ASSERT_EQ(image.Lock(), 0);
    // The stored image and mask are cut to the new width of 70, matching the trimmed rcPanorama.
    EXPECT_EQ(image.Width(), 70);
    EXPECT_EQ(mask.Width(), 70u);
    EXPECT_EQ(image.Row(10)[3 * 69], BYTE(10 * 69)) << "the kept part is the photo's own";
    image.Unlock();
    // The last two have nothing after them.
    EXPECT_EQ(ctx->m_grid.m_pRecords[1].m_rcPanorama.right, 140);
    EXPECT_EQ(ctx->m_grid.m_pRecords[2].m_rcPanorama.right, 170);
    StitchEngine_Destroy(ctx);
}

TEST(ComposeVariants, ThePassWithoutSeamsAveragesIntoTheSecondResultAndStoresEveryPhoto)
{
    Stitched s(3);
    ASSERT_EQ(s.code, STITCH_OK);
    std::vector<int> oldSlots;
    for (int i = 0; i < 3; ++i) {
        oldSlots.push_back(s.ctx->m_grid.m_pRecords[i].m_nSlotImage);
        ASSERT_TRUE(s.slotExists(oldSlots.back()));
    }
    const int level = s.ctx->m_nFinestLevel;
    CCompositionDriver composition(s.ctx, unsigned(level));
    CCompositionState &state = composition.State();
    // The layout below needs one blend record per photo. Here there are three, in a row.
    state.m_pBlendRecords = new CBlendRecord[3];
    state.m_nBlendRecords = 3;
    // Fills m_rcCanvas and the blend records at the finest level. ComposeWithoutSeams relies on
    // these, so the layout must run first.
    CCanvasLayout layout(&state.m_rcCanvas, state.m_pBlendRecords, s.ctx, level);
    ASSERT_EQ(layout.Layout(), STITCH_OK);
    ASSERT_EQ(composition.ComposeWithoutSeams(), STITCH_OK);
    ASSERT_NE(s.ctx->m_hCanvas2, nullptr);
    // The second result is exactly the canvas size.
    EXPECT_EQ(enginetest::dibWidth(s.ctx->m_hCanvas2), state.m_rcCanvas.right - state.m_rcCanvas.left);
    EXPECT_EQ(enginetest::dibHeight(s.ctx->m_hCanvas2), state.m_rcCanvas.bottom - state.m_rcCanvas.top);
    for (int i = 0; i < 3; ++i) {
        const CStitchImage &record = s.ctx->m_grid.m_pRecords[i];
        // Each photo is stored again. Its old slot is gone, and its new image is as wide as its
        // panorama rectangle.
        EXPECT_FALSE(s.slotExists(oldSlots[size_t(i)])) << i;
        ASSERT_TRUE(s.slotExists(record.m_nSlotImage)) << i;
        CImage image;
        ASSERT_TRUE(s.ctx->m_scratch.LoadImage(record.m_nSlotImage, image));
        ASSERT_EQ(image.Lock(), 0);
        EXPECT_EQ(image.Width(), record.m_rcPanorama.right - record.m_rcPanorama.left) << i;
        image.Unlock();
    }
    // The second result agrees with the seamed one where one photo alone
    // covers the canvas: the first photo's left edge region.
    const Bgr24 seamed = enginetest::fromDib(s.ctx->m_hResult);
    const Bgr24 averaged = enginetest::fromDib(s.ctx->m_hCanvas2);
    ASSERT_EQ(seamed.width, averaged.width);
    const int y = averaged.height / 2;
    // A point 20 columns into the first photo, in canvas coordinates, at half height. Only that
    // photo covers it, so averaging and seaming should agree within 2 per channel.
    const int x = s.ctx->m_grid.m_pRecords[0].m_rcPanorama.left - state.m_rcCanvas.left + 20;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(averaged.at(x, y)[k], seamed.at(x, y)[k], 2) << k;
    }
    EXPECT_EQ(s.host.progress.back(), 100);
}

TEST(ComposeVariants, RecomposingFromTheStoreSeamsTheStoredPhotosAgain)
{
    Stitched s(3);
    ASSERT_EQ(s.code, STITCH_OK);
    const Bgr24 before = enginetest::fromDib(s.ctx->m_hResult);
    const void *old = s.ctx->m_hResult;
    {
        CCompositionDriver composition(s.ctx, unsigned(s.ctx->m_nFinestLevel));
        ASSERT_EQ(composition.RecomposeFromStore(), STITCH_OK);
    }
    ASSERT_NE(s.ctx->m_hResult, nullptr);
    // The old result block was released when the new one replaced it.
    EXPECT_EQ(s.host.liveAlloc.count(const_cast<void *>(old)), 0u);
    const Bgr24 after = enginetest::fromDib(s.ctx->m_hResult);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    // The same photos seamed the same way: the panorama agrees.
    int differing = 0;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            differing += std::abs(int(after.at(x, y)[1]) - int(before.at(x, y)[1])) > 8;
        }
    }
    EXPECT_LT(differing, after.width * after.height / 100);
    // Only the first two photos have a right neighbour, so only they carry a right seam and a
    // stored map.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(s.ctx->m_grid.m_pRecords[i].m_pSeamRight, nullptr) << i;
        EXPECT_TRUE(s.slotExists(s.ctx->m_grid.m_pRecords[i].m_nSlotMap)) << i;
    }
    EXPECT_EQ(s.host.progress.back(), 100);

    // Cancelled: the result and every seam are released.
    s.host.progress.clear();
    // With the host set to cancel at its second report, the recomposition returns
    // STITCH_CANCELLED.
    s.host.cancelAtReport = 2;
    CCompositionDriver composition(s.ctx, unsigned(s.ctx->m_nFinestLevel));
    EXPECT_EQ(composition.RecomposeFromStore(), STITCH_CANCELLED);
    EXPECT_EQ(s.ctx->m_hResult, nullptr);
    // After cancelling, every photo's seam pointer is null and its map slot is -1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.ctx->m_grid.m_pRecords[i].m_pSeamRight, nullptr) << i;
        EXPECT_EQ(s.ctx->m_grid.m_pRecords[i].m_nSlotMap, -1) << i;
    }
}
