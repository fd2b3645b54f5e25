// The probe's `finetune-frames` command: real photo sets stitched by the real
// engine, shown in the fine-tune frame, one overlap opened in the
// control-point frame with the engine's markers, and a re-fit from them.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;

// On the offscreen platform at scale factor 1.
const probetest::ProbeOptions offscreen{300000, true, false};

// Reads a two-element JSON array as a size; a missing key or any other length gives an invalid
// QSize, which fails both the size comparison and isValid().
QSize sizeOf(const QJsonValue &value)
{
    const QJsonArray pair = value.toArray();
    return pair.size() == 2 ? QSize(pair.at(0).toInt(), pair.at(1).toInt()) : QSize();
}

} // namespace

TEST(ProbeFinetune, RealPairsOpenAtTheirStitchedSizeWithUsableMarkers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char *set;
        const char *mode;
        bool vertical;
        bool modeButtons;
        QSize photo; // as decoded at half size
    };
    // For the row set, 1333 × 750 shifted right by one gives 666 × 375; the column set decodes
    // taller than wide and is reported vertical.
    const Row rows[] = {
        {"weir-row3", "0", false, true, QSize(666, 375)},
        {"weir-column3", "1", true, true, QSize(368, 666)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.set);
        const QStringList photos = photosOf(QString::fromLatin1(row.set));
        ASSERT_FALSE(photos.isEmpty());
        const QString finetuneGrab = dir.filePath(QStringLiteral("%1-finetune.png").arg(row.set));
        const QString pointsGrab = dir.filePath(QStringLiteral("%1-points.png").arg(row.set));
        // The two grab options name PNG files that must exist and load once the command has run,
        // and --refit asks for the "refit" size checked below.
        const ProbeRun run =
            probetest::runProbe(QStringLiteral("finetune-frames"),
                                QStringList{"--mode", row.mode, "--scale", "1", "--refit", "--grab-finetune",
                                            finetuneGrab, "--grab-points", pointsGrab} +
                                    photos,
                                offscreen);
        // Both standard error and standard output are printed if the run fails.
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
        const QJsonObject &out = run.json;
        // A missing key reads as -1 rather than 0, so an absent code cannot pass as success.
        EXPECT_EQ(out.value(QStringLiteral("stitchCode")).toInt(-1), 0);
        // Three photos give two overlaps, and both must be offered in the frame.
        EXPECT_EQ(out.value(QStringLiteral("overlaps")).toInt(), 2);
        EXPECT_EQ(out.value(QStringLiteral("overlapsOffered")).toInt(), 2);
        EXPECT_EQ(out.value(QStringLiteral("modeButtons")).toBool(), row.modeButtons);
        EXPECT_EQ(out.value(QStringLiteral("areaStatus")).toInt(-1), 0);
        const QJsonObject pair = out.value(QStringLiteral("pair")).toObject();
        EXPECT_EQ(pair.value(QStringLiteral("vertical")).toBool(), row.vertical);
        // The panes show the photos exactly as the stitch recorded them.
        for (const char *side : {"A", "B"}) {
            // Recorded and shown sizes must both equal the decoded size, so the panes neither
            // rescale nor crop the photos.
            EXPECT_EQ(sizeOf(pair.value(QStringLiteral("recorded%1").arg(side))), row.photo) << side;
            EXPECT_EQ(sizeOf(pair.value(QStringLiteral("shown%1").arg(side))), row.photo) << side;
        }
        // The engine's own markers pass the checks Apply makes.
        EXPECT_FALSE(pair.value(QStringLiteral("collinear")).toBool());
        EXPECT_FALSE(pair.value(QStringLiteral("trianglesDiffer")).toBool());
        const QSize refit = sizeOf(out.value(QStringLiteral("refit")));
        EXPECT_TRUE(refit.isValid()) << "the re-fit from unchanged markers failed";
        EXPECT_FALSE(QImage(finetuneGrab).isNull());
        EXPECT_FALSE(QImage(pointsGrab).isNull());
    }
}

TEST(ProbeFinetune, RefusesBadOptions)
{
    // No arguments, mode 7, a non-numeric scale, a single photo and an unknown option must each be
    // refused.
    for (const QStringList &args :
         {QStringList{}, QStringList{"--mode", "7", "a.jpg", "b.jpg"}, QStringList{"--scale", "x", "a.jpg", "b.jpg"},
          QStringList{"a.jpg"}, QStringList{"--colour", "a.jpg", "b.jpg"}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ProbeRun run = probetest::runProbe(QStringLiteral("finetune-frames"), args, offscreen);
        // Exit code 2 with no JSON at all: the refusal comes before anything is printed.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.json, QJsonObject());
    }
}
