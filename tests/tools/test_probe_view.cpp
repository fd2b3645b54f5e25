// The probe's `view` command: an image in the viewer widget offscreen, its
// fit, zoom range and grab, and the command line it refuses.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

// On the offscreen platform at scale factor 1.
ProbeRun runView(const QStringList &args)
{
    return runProbe(QStringLiteral("view"), args, {60000, true, false});
}

} // namespace

TEST(ProbeView, LargeImageIsFittedAndCentredOnTheDarkGround)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(2000, 1000, QImage::Format_RGB32);
    image.fill(QColor(230, 200, 40));
    const QString input = dir.filePath(QStringLiteral("wide.png"));
    const QString grab = dir.filePath(QStringLiteral("grab.png"));
    ASSERT_TRUE(image.save(input));

    const ProbeRun run =
        runView({input, QStringLiteral("--size"), QStringLiteral("400x300"), QStringLiteral("--grab"), grab});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The expected scale is rounded to float and widened back: 400/2000 = 0.2 has no exact float,
    // so an exact EXPECT_EQ only matches a report carrying that same rounding.
    const double fit = static_cast<float>(400.0 / 2000.0);
    EXPECT_EQ(run.json.value(QStringLiteral("scale")).toDouble(), fit);
    EXPECT_EQ(run.json.value(QStringLiteral("min")).toDouble(), fit);
    // The fitted scale is also the lowest zoom allowed, while the highest stays at 10 whatever the
    // image size.
    EXPECT_EQ(run.json.value(QStringLiteral("max")).toDouble(), 10.0);
    EXPECT_EQ(run.json.value(QStringLiteral("fit")).toString(), QStringLiteral("window"));

    const QImage shot(grab);
    ASSERT_EQ(shot.size(), QSize(400, 300));
    // The view's background colour, seen wherever the fitted image does not cover the 400 × 300
    // grab.
    const QColor ground(34, 34, 34);
    // Shown 400 × 200, centred: dark bands of 50 above and below.
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(230, 200, 40));
    // A point 5 pixels from the left edge and inside rows 50..249 shows that the image spans the
    // full 400-pixel width.
    EXPECT_EQ(shot.pixelColor(5, 60), QColor(230, 200, 40));
    // Rows 20 and 280 fall in the bands 0..49 and 250..299 that the 200-pixel-high image leaves
    // empty.
    EXPECT_EQ(shot.pixelColor(200, 20), ground);
    EXPECT_EQ(shot.pixelColor(200, 280), ground);

    // With --fit original the start scale is 1, and the expected value reads as two zoom steps of
    // 1.2, each kept as a float: 1.2f after the first, then float(1.2 × 1.2f) after the second.
    const ProbeRun zoomed =
        runView({input, QStringLiteral("--size"), QStringLiteral("400x300"), QStringLiteral("--fit"),
                 QStringLiteral("original"), QStringLiteral("--zoom-in"), QStringLiteral("2")});
    ASSERT_EQ(zoomed.exitCode, 0) << zoomed.errors.toStdString();
    EXPECT_EQ(zoomed.json.value(QStringLiteral("scale")).toDouble(),
              static_cast<float>(1.2 * static_cast<double>(1.2f)));
    // Zooming leaves either fit mode, so the report says free.
    EXPECT_EQ(zoomed.json.value(QStringLiteral("fit")).toString(), QStringLiteral("free"));
}

TEST(ProbeView, RefusesBadArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString input = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(image.save(input));
    // Each of these must be refused with exit code 2: no file, a missing file, a zero or
    // unreadable size, an unknown fit, a negative zoom, an unknown option, a crop of three numbers
    // or of zero width, points with a non-number, and a crop given together with points.
    const QStringList bad[] = {
        {},
        {dir.filePath(QStringLiteral("missing.png"))},
        {input, QStringLiteral("--size"), QStringLiteral("0x5")},
        {input, QStringLiteral("--size"), QStringLiteral("wide")},
        {input, QStringLiteral("--fit"), QStringLiteral("sideways")},
        {input, QStringLiteral("--zoom-in"), QStringLiteral("-1")},
        {input, QStringLiteral("--colour"), QStringLiteral("red")},
        {input, QStringLiteral("--crop"), QStringLiteral("1,2,3")},
        {input, QStringLiteral("--crop"), QStringLiteral("0,0,0,5")},
        {input, QStringLiteral("--points"), QStringLiteral("1,2,3,4,5,x")},
        {input, QStringLiteral("--crop"), QStringLiteral("0,0,5,5"), QStringLiteral("--points"),
         QStringLiteral("1,1,2,2,3,3")},
    };
    for (const QStringList &args : bad) {
        const ProbeRun run = runView(args);
        // The arguments are printed with a failure so the case that passed can be told apart.
        EXPECT_EQ(run.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.errors.isEmpty());
    }
}

// Shown at actual size, the 400 × 300 image is offset (600−400)/2 = 100 and (500−300)/2 = 100, so
// image point (x, y) lands at view (100+x, 100+y).
TEST(ProbeView, CropAndPointsAreReadBackAndDrawn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    const QString input = dir.filePath(QStringLiteral("plain.png"));
    const QString grab = dir.filePath(QStringLiteral("crop.png"));
    ASSERT_TRUE(image.save(input));

    // Shown at actual size in the middle of a 600 × 500 view: the image
    // spans x 100..499, y 100..399.
    const ProbeRun crop = runView({input, QStringLiteral("--size"), QStringLiteral("600x500"), QStringLiteral("--fit"),
                                   QStringLiteral("original"), QStringLiteral("--crop"), QStringLiteral("0,0,250,200"),
                                   QStringLiteral("--grab"), grab});
    ASSERT_EQ(crop.exitCode, 0) << crop.errors.toStdString();
    EXPECT_EQ(crop.json.value(QStringLiteral("crop")).toArray(), (QJsonArray{0, 0, 250, 200}));
    const QImage shot(grab);
    ASSERT_FALSE(shot.isNull());
    // Image point (125, 100) is the crop's centre, and (330, 250) lies beyond both of the crop's
    // far edges, where shading darkens the light fill.
    const QRgb inside = shot.pixel(100 + 125, 100 + 100);
    const QRgb outside = shot.pixel(100 + 330, 100 + 250);
    EXPECT_EQ(QColor(inside), QColor(240, 240, 240));
    EXPECT_LT(qGray(outside), 120) << "shading outside the crop";
    // The red lines on the crop's edges, not on the whole image's.
    const QColor right = shot.pixelColor(100 + 250, 100 + 100);
    EXPECT_GT(right.red(), 200);
    EXPECT_LT(right.green(), 60);
    const QColor bottom = shot.pixelColor(100 + 125, 100 + 200);
    EXPECT_GT(bottom.red(), 200);
    EXPECT_LT(bottom.green(), 60);

    const QString pointsGrab = dir.filePath(QStringLiteral("points.png"));
    // The points are three x,y pairs: (50,60), (200,150) and (390,290).
    const ProbeRun points = runView({input, QStringLiteral("--size"), QStringLiteral("600x500"),
                                     QStringLiteral("--fit"), QStringLiteral("original"), QStringLiteral("--points"),
                                     QStringLiteral("50,60,200,150,390,290"), QStringLiteral("--grab"), pointsGrab});
    ASSERT_EQ(points.exitCode, 0) << points.errors.toStdString();
    EXPECT_EQ(points.json.value(QStringLiteral("points")).toArray(), (QJsonArray{50, 60, 200, 150, 390, 290}));
    const QImage marked(pointsGrab);
    ASSERT_FALSE(marked.isNull());
    // Something of marker 2 is drawn around its point.
    bool drawn = false;
    // A 41 × 41 square is scanned around marker 2's point, image (200,150) or view (300,250), and
    // the scan stops at the first pixel that differs from the fill.
    for (int dy = -20; dy <= 20 && !drawn; ++dy) {
        for (int dx = -20; dx <= 20 && !drawn; ++dx) {
            drawn = marked.pixelColor(300 + dx, 250 + dy) != QColor(240, 240, 240);
        }
    }
    EXPECT_TRUE(drawn);
}
