// The panorama project over the real engine between a stitch and its
// refits: the photos are held only as their files' bytes, and a refit
// decodes them again from those bytes, so photos moved away after the stitch
// refit exactly as photos left in place.

#include "support_scratch.h"
#include "support_spherescene.h"
#include "vtpanoramaengine.h"
#include "vtpanoramaproject.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Refit {
    bool stitched = false;
    int decodedAfterStitch = -1;
    bool refitted = false;
    int decodedAfterRefit = -1;
    QImage image;
    QRect validRect;
};

// Stitches `paths` as a row, runs `between`, then refits the first overlap
// with the engine's own control points.
Refit stitchAndRefit(const QStringList &paths, const std::function<void()> &between)
{
    Refit out;
    VtPanoramaProject project;
    project.newEngine(VtStitch::Horizontal, VtStitch::Original);
    int error = -1;
    out.stitched = project.stitch(paths, nullptr, &error);
    if (!out.stitched) {
        return out;
    }
    out.decodedAfterStitch = project.engine()->decodedPhotoCount();
    VtFinetuneArea area;
    if (project.finetuneArea(0, &area) != STITCH_OK) {
        return out;
    }
    between();
    out.refitted = project.finetune(area);
    out.decodedAfterRefit = project.engine()->decodedPhotoCount();
    out.image = project.result();
    out.validRect = project.validRect();
    project.deleteEngine();
    return out;
}

TEST(ProjectRefit, PhotosMovedAfterTheStitchRefitAsPhotosInPlace)
{
    fixtures::ScopedCacheHome cache;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("views"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const fixtures::Bgr24 view = fixtures::sphereView(240, 180, 260.0, fixtures::viewRotation(0.35 * i, 0.0, 0.0));
        const QImage image(view.pixels.data(), view.width, view.height, view.stride, QImage::Format_BGR888);
        paths << QStringLiteral("%1/view%2.png").arg(folder).arg(i);
        ASSERT_TRUE(image.save(paths.last()));
    }

    const Refit inPlace = stitchAndRefit(paths, [] {});
    ASSERT_TRUE(inPlace.stitched);
    ASSERT_TRUE(inPlace.refitted);
    EXPECT_EQ(inPlace.decodedAfterStitch, 0) << "only the files' bytes stay after the stitch";
    EXPECT_EQ(inPlace.decodedAfterRefit, 0) << "and again after the refit";

    const QString moved = dir.filePath(QStringLiteral("moved"));
    const Refit away = stitchAndRefit(paths, [&] { ASSERT_TRUE(QDir().rename(folder, moved)); });
    ASSERT_TRUE(away.stitched);
    ASSERT_FALSE(QFileInfo::exists(paths.first()));
    ASSERT_TRUE(away.refitted);
    EXPECT_EQ(away.validRect, inPlace.validRect);
    EXPECT_EQ(away.image, inPlace.image);
}

} // namespace
