#pragma once
// Helpers shared by the seam tests: a context with a scratch folder, a
// progress recorder that can cancel, and fixture buffers as engine images
// and masks.

#include "composition/SeamFinder.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_imagecompare.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstring>
#include <memory>
#include <vector>

namespace seamtest {

// Every progress report, and a cancel at a chosen report (0-based).
struct ProgressLog {
    std::vector<int> reports;
    int cancelAt = -1;

    static void onProgress(uint32_t percent, char *cancel, void *user)
    {
        auto *self = static_cast<ProgressLog *>(user);
        if (int(self->reports.size()) == self->cancelAt) {
            *cancel = 1;
        }
        self->reports.push_back(int(percent));
    }
};

// A context whose scratch store writes into a fresh cache folder, with a
// grid of `cols` x `rows` records in the given layout and the progress
// callback pointed at `log`. The engine's own memory callbacks serve images.
class SeamContext : public ::testing::Test {
protected:
    void SetUp() override
    {
        StitchCallbacks table = {};
        table.pUser = &log;
        table.pfnProgress = &ProgressLog::onProgress;
        InstallHostCallbacks(table);
        ASSERT_TRUE(QDir().mkpath(cache.path() + "/Panorama"));
        ctx.m_scratch.SetFolder(cache.path() + "/Panorama");
        ctx.m_nFinestLevel = 0;
        setGrid(STITCH_HORIZONTAL, 2, 1);
    }
    void TearDown() override { InstallHostCallbacks(StitchCallbacks{}); }

    void setGrid(int layout, int cols, int rows) { enginetest::shapeGrid(ctx, layout, cols, rows); }
    CStitchImage &record(int col, int row) { return *ctx.m_grid.GetAt(col, row); }

    // Files in the scratch folder.
    int scratchFiles() const { return int(QDir(ctx.m_scratch.m_strFolder).entryList(QDir::Files).size()); }

    fixtures::ScopedCacheHome cache;
    ProgressLog log;
    CStitchContext ctx;
};

// A new owned 24-bit image whose stored row y is the buffer's row y, left
// locked.
inline void makeImage(CImage &image, const fixtures::Bgr24 &pixels)
{
    ASSERT_EQ(0, image.Create(pixels.width, pixels.height, 24));
    ASSERT_EQ(0, image.Lock());
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(image.Row(y), pixels.row(y), static_cast<size_t>(pixels.width) * 3);
    }
}

// The locked image's pixels as a buffer (stored row y = buffer row y).
inline fixtures::Bgr24 pixelsOf(const CImage &image)
{
    fixtures::Bgr24 out(image.Width(), image.Height());
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.row(y), image.Row(y), static_cast<size_t>(out.width) * 3);
    }
    return out;
}

// A mask with the bits of the rectangle (left, top inclusive) set.
inline CMask maskOf(int width, int height, const RECT &set)
{
    CMask mask(width, height);
    for (int y = set.top; y < set.bottom; ++y) {
        for (int x = set.left; x < set.right; ++x) {
            mask.SetBit(y, x, true);
        }
    }
    return mask;
}

inline CMask fullMask(int width, int height)
{
    return maskOf(width, height, RECT{0, 0, width, height});
}

// A context with images A and B and their masks, and a seam finder run over
// them (made anew by each run, kept for inspection afterwards).
class SeamRun : public SeamContext {
protected:
    // Image A and B of the same size, both placed at (0, 0), fully covered.
    void prepare(const fixtures::Bgr24 &a, const fixtures::Bgr24 &b)
    {
        makeImage(imageA, a);
        makeImage(imageB, b);
        maskA = fullMask(a.width, a.height);
        maskB = fullMask(b.width, b.height);
        originalB = b;
    }
    int run(const RECT &overlap, PairSide side, CStitchImage &rec, const RECT &placeA = {0, 0, 0, 0},
            const RECT &placeB = {0, 0, 0, 0})
    {
        finder = std::make_unique<CSeamFinder>(&ctx, &imageA, &maskA, &imageB, &maskB);
        return finder->Run(&overlap, &placeA, &placeB, &rec, side, 0, 100);
    }

    CImage imageA;
    CImage imageB;
    CMask maskA;
    CMask maskB;
    fixtures::Bgr24 originalB;
    std::unique_ptr<CSeamFinder> finder;
};

// The SeamPath's entries as (map row, map column) in ascending rows.
struct SeamPoint {
    int row;
    int col;
};
inline std::vector<SeamPoint> pointsOf(const uint16_t *path)
{
    std::vector<SeamPoint> out;
    if (!path || path[0] < 3) {
        return out;
    }
    const int last = path[1];
    const int first = last - (path[0] - 3);
    for (int r = first; r <= last; ++r) {
        out.push_back({r, path[2 + (last - r)]});
    }
    return out;
}

// True when every row has a seam point and consecutive points touch.
inline ::testing::AssertionResult connected(const uint16_t *path)
{
    const std::vector<SeamPoint> pts = pointsOf(path);
    if (pts.empty()) {
        return ::testing::AssertionFailure() << "empty path";
    }
    for (size_t i = 0; i < pts.size(); ++i) {
        if (pts[i].col == kSeamUncovered) {
            return ::testing::AssertionFailure() << "gap in row " << pts[i].row;
        }
        if (i > 0 && std::abs(pts[i].col - pts[i - 1].col) > 1) {
            return ::testing::AssertionFailure() << "jump between rows " << pts[i - 1].row << " and " << pts[i].row
                                                 << ": " << pts[i - 1].col << " -> " << pts[i].col;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace seamtest
