// The `fit` and `align` probe commands: known motions come back through the
// printed JSON, the outlier is flagged, and bad arguments are refused.

#include "support_fixtures.h"
#include "support_scratch.h"

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <string>

namespace {

using probetest::ProbeRun;
using probetest::runProbe;

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

bool savePng(const fixtures::Bgr24 &pixels, const QString &path)
{
    const QImage view(pixels.pixels.data(), pixels.width, pixels.height, pixels.stride, QImage::Format_BGR888);
    return view.copy().save(path, "PNG");
}

TEST(ProbeFit, KnownMotionsComeBackWithTheOutlierFlagged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A turn of 0.2 rad about the vertical axis (B to the right of A) and
    // a planar shift by (5, -3); B points on a grid, A points from the model.
    constexpr double kFocal = 800.0;
    constexpr double kCx = 319.5, kCy = 239.5;
    const double c2 = std::cos(0.2), s2 = std::sin(0.2);
    const struct {
        const char *model;
        double expected[9];
        double tolerance; // the A points are rounded to whole pixels
        double residual;
    } cases[] = {
        {"planar", {1, 0, 5, 0, 1, -3, 0, 0, 1}, 1e-9, 1e-12},
        {"rotation", {c2, 0, -s2, 0, 1, 0, s2, 0, c2}, 2e-3, 1e-5},
    };
    auto pointInA = [&](bool planar, int x, int y, int *px, int *py) {
        if (planar) {
            *px = x + 5;
            *py = y - 3;
            return;
        }
        const double bx = x - kCx, by = y - kCy, bz = -kFocal;
        const double ax = c2 * bx - s2 * bz, ay = by, az = s2 * bx + c2 * bz;
        *px = static_cast<int>(std::lround(-kFocal * ax / az + kCx));
        *py = static_cast<int>(std::lround(-kFocal * ay / az + kCy));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        QByteArray text = "# x1 y1 x2 y2\n";
        int n = 0;
        for (int y = 60; y <= 420; y += 120) {
            for (int x = 80; x <= 560; x += 160) {
                int ax = 0, ay = 0;
                pointInA(std::string(c.model) == "planar", x, y, &ax, &ay);
                text += QByteArray::number(ax) + ' ' + QByteArray::number(ay) + ' ' + QByteArray::number(x) + ' ' +
                        QByteArray::number(y) + '\n';
                ++n;
            }
        }
        text += "400 100 300 250\n"; // a gross outlier, last
        const QString path = dir.filePath(QStringLiteral("%1.txt").arg(c.model));
        ASSERT_TRUE(writeText(path, text));

        const ProbeRun run = runProbe("fit", {"--model", c.model, "--focal", "800", "--size", "640x480", path});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QJsonArray matrix = run.json["matrix"].toArray();
        ASSERT_EQ(matrix.size(), 9);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(matrix[i].toDouble(), c.expected[i], c.tolerance) << "entry " << i;
        }
        EXPECT_NEAR(run.json["det"].toDouble(), 1.0, 1e-9);
        EXPECT_NEAR(run.json["residual"].toDouble(), 0.0, c.residual);
        const QJsonArray inliers = run.json["inliers"].toArray();
        ASSERT_EQ(inliers.size(), n + 1);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(inliers[i].toInt(), 1) << "pair " << i;
        }
        EXPECT_EQ(inliers[n].toInt(), 0);
        // The draws are seeded: the same input prints the same bytes.
        EXPECT_EQ(runProbe("fit", {"--model", c.model, "--focal", "800", "--size", "640x480", path}).out, run.out);
    }

    const QString pairs = dir.filePath("planar.txt");
    const QString bad = dir.filePath("bad.txt");
    ASSERT_TRUE(writeText(bad, "1 2 3\n"));
    const struct {
        const char *name;
        QStringList args;
    } refused[] = {
        {"unknown model", {"--model", "sphere", "--focal", "800", "--size", "640x480", pairs}},
        {"no focal", {"--model", "planar", "--size", "640x480", pairs}},
        {"bad size", {"--model", "planar", "--focal", "800", "--size", "640", pairs}},
        {"three numbers on a line", {"--model", "planar", "--focal", "800", "--size", "640x480", bad}},
        {"missing file", {"--model", "planar", "--focal", "800", "--size", "640x480", dir.filePath("none.txt")}},
    };
    for (const auto &r : refused) {
        const ProbeRun run = runProbe("fit", r.args);
        EXPECT_NE(run.exitCode, 0) << r.name;
        EXPECT_TRUE(run.out.isEmpty()) << r.name;
        EXPECT_FALSE(run.errors.isEmpty()) << r.name;
    }
}

// Two crops of one scene, the second 96 pixels further right: at the
// coarsest level (240 x 180 halves twice to 60 x 45) B's origin lies at
// (24, 0) in A.
TEST(ProbeAlign, FindsTheShiftBetweenTwoCrops)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fixtures::Bgr24 scene = fixtures::scene(400, 180, 17);
    const QString a = dir.filePath("a.png");
    const QString b = dir.filePath("b.png");
    ASSERT_TRUE(savePng(fixtures::crop(scene, 0, 0, 240, 180), a));
    ASSERT_TRUE(savePng(fixtures::crop(scene, 96, 0, 240, 180), b));

    const ProbeRun run = runProbe("align", {a, b});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.json["level"].toInt(), 2);
    EXPECT_EQ(run.json["dx"].toInt(), 24);
    EXPECT_EQ(run.json["dy"].toInt(), 0);
    EXPECT_EQ(run.json["angle_deg"].toDouble(), 0.0);
    const double score = run.json["score"].toDouble();
    EXPECT_GT(score, 0.0);
    // Scores are whole multiples of 1/256.
    EXPECT_EQ(score * 256.0, std::floor(score * 256.0));
    EXPECT_EQ(runProbe("align", {a, b}).out, run.out);

    EXPECT_NE(runProbe("align", {a}).exitCode, 0);
    EXPECT_NE(runProbe("align", {a, dir.filePath("none.png")}).exitCode, 0);
}

} // namespace
