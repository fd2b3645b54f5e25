// The `adjust` probe command: the adjusting processor run on an image file
// with settings from the options, and the options it refuses.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

// An odd width, so that the rows handed to the processor carry padding.
constexpr int kWidth = 37;
// kWidth / 2 is 18, so the left tone takes columns 0 to 17 and the right tone takes the remaining
// 19, including the padded last column.
constexpr int kHeight = 6;

QImage twoTone(QRgb left, QRgb right)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            img.setPixel(x, y, x < kWidth / 2 ? left : right);
        }
    }
    return img;
}

} // namespace

TEST(ProbeAdjust, AppliesTheNamedSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        QStringList options;
        QRgb left, right;       // input
        QRgb leftOut, rightOut; // expected everywhere in each half
    };
    // The expected pixels must match exactly. The contrast case moves 64 and 192 the same 32 steps
    // away from the middle, and the saturation case greys (100, 200, 10) to 200 on every channel.
    const Case cases[] = {
        {"defaults change nothing", {}, qRgb(100, 200, 10), qRgb(3, 4, 250), qRgb(100, 200, 10), qRgb(3, 4, 250)},
        {"brightness in linear light",
         {"--brightness", "100"},
         qRgb(128, 128, 128),
         qRgb(64, 64, 64),
         qRgb(177, 177, 177),
         qRgb(97, 97, 97)},
        {"darker", {"--brightness", "-100"}, qRgb(128, 128, 128), qRgb(64, 64, 64), qRgb(88, 88, 88), qRgb(41, 41, 41)},
        {"contrast bends the quarter points",
         {"--contrast", "100"},
         qRgb(64, 64, 64),
         qRgb(192, 192, 192),
         qRgb(32, 32, 32),
         qRgb(224, 224, 224)},
        {"saturation -100 greys at the largest channel",
         {"--saturation", "-100"},
         qRgb(100, 200, 10),
         qRgb(7, 7, 7),
         qRgb(200, 200, 200),
         qRgb(7, 7, 7)},
        {"5000 K with tint 10 is no white balance",
         {"--temperature", "5000", "--tint", "10"},
         qRgb(100, 200, 10),
         qRgb(3, 4, 250),
         qRgb(100, 200, 10),
         qRgb(3, 4, 250)},
        {"monochrome", {"--look", "2"}, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(76, 76, 76), qRgb(149, 149, 149)},
        {"toning mid-grey",
         {"--toning", "100,150,200,50"},
         qRgb(128, 128, 128),
         qRgb(128, 128, 128),
         qRgb(135, 126, 115),
         qRgb(135, 126, 115)},
    };
    const QString in = dir.filePath("in.png");
    const QString out = dir.filePath("out.png");
    for (const Case &c : cases) {
        // The trace names the case for every failure in this iteration, including the ones in the
        // pixel loop.
        SCOPED_TRACE(c.name);
        // Both files are overwritten on each case, so every run reads only its own input.
        ASSERT_TRUE(twoTone(c.left, c.right).save(in));
        const ProbeRun run = runProbe("adjust", QStringList{in, out} + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.json["width"].toInt(), kWidth);
        EXPECT_EQ(run.json["height"].toInt(), kHeight);
        const QImage result(out);
        ASSERT_EQ(result.size(), QSize(kWidth, kHeight));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const QRgb want = x < kWidth / 2 ? c.leftOut : c.rightOut;
                // pixel() returns opaque alpha, so the mask compares RGB alone.
                ASSERT_EQ(result.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << x << ", " << y;
            }
        }
    }

    // A warm white point raises blue against red on a grey.
    ASSERT_TRUE(twoTone(qRgb(120, 120, 120), qRgb(120, 120, 120)).save(in));
    // This case checks only the direction of the shift, not exact values.
    const ProbeRun warm = runProbe("adjust", {in, out, "--temperature", "3000", "--tint", "0"});
    ASSERT_EQ(warm.exitCode, 0) << warm.errors.toStdString();
    const QRgb p = QImage(out).pixel(0, 0);
    EXPECT_GT(qBlue(p), qRed(p));
}

TEST(ProbeAdjust, RefusesWhatItCannotUse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath("in.png");
    ASSERT_TRUE(twoTone(qRgb(1, 2, 3), qRgb(4, 5, 6)).save(in));
    const QString out = dir.filePath("out.png");
    // Bad inputs here are a non-numeric brightness, toning with three values or a non-numeric
    // part, a --gamma option, a missing output path, a missing input and an output folder that
    // does not exist.
    const QStringList bad[] = {
        {in, out, "--brightness", "bright"},
        {in, out, "--toning", "1,2,3"},
        {in, out, "--toning", "1,2,x,4"},
        {in, out, "--gamma", "2"},
        {in},
        {dir.filePath("missing.png"), out},
        {in, dir.filePath("no/such/folder/out.png")},
    };
    for (const QStringList &args : bad) {
        const ProbeRun run = runProbe("adjust", args);
        // A refusal needs both a non-zero exit and a message on stderr.
        EXPECT_NE(run.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_FALSE(run.errors.isEmpty()) << args.join(' ').toStdString();
    }
}
