// The `finetune` probe command on a real row at quarter size: control
// points read and written back, a lopsided triangle refused, a seam dragged,
// probed, restored and refused at the overlap's displayed top row, one line
// per operation; bad arguments are refused before anything runs.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

// One run's exit code, its standard output parsed line by line, and its standard error.
struct FinetuneRun {
    int exitCode = -1;
    std::vector<QJsonObject> lines;
    QString errors;
};

// The probe's output, one JSON object per line.
FinetuneRun runFinetune(const QStringList &args)
{
    const probetest::ProbeRun probe = probetest::runProbe(QStringLiteral("finetune"), args);
    FinetuneRun run;
    run.exitCode = probe.exitCode;
    run.errors = probe.errors;
    // Blank lines, such as the one after the final newline, are skipped; a line that is not a JSON
    // object parses to an empty object.
    for (const QByteArray &line : probe.out.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            run.lines.push_back(QJsonDocument::fromJson(line).object());
        }
    }
    return run;
}

QStringList WeirRow()
{
    // Mode 0 at scale 2, quarter size, placed ahead of the three weir photos.
    return QStringList{"--mode", "0", "--scale", "2"} + probetest::photosOf(QStringLiteral("weir-row3"));
}

// Joins the four-number pairs into comma-separated groups split by semicolons, the form --setcp
// takes; e.g. [[1,2,3,4],[5,6,7,8]] gives 1,2,3,4;5,6,7,8.
QString Triple(const QJsonArray &pairs)
{
    QStringList groups;
    for (const QJsonValue &pair : pairs) {
        const QJsonArray p = pair.toArray();
        groups << QStringLiteral("%1,%2,%3,%4").arg(p[0].toInt()).arg(p[1].toInt()).arg(p[2].toInt()).arg(p[3].toInt());
    }
    return groups.join(QLatin1Char(';'));
}

TEST(ProbeFinetuneEngine, ReadsSetsDragsAndRestores)
{
    ASSERT_EQ(probetest::photosOf(QStringLiteral("weir-row3")).size(), 3);
    // First the control points and the automatic seam of the first overlap.
    const FinetuneRun first = runFinetune(
        WeirRow() + QStringList{"--getcp", "0,0,r", "--getfive", "0,0,r", "--restore", "0,0,r", "--getcp", "2,0,r"});
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    // The first line is always the stitch, followed by one line per operation, so four operations
    // give five lines.
    ASSERT_EQ(first.lines.size(), 5u);
    const QJsonObject &stitch = first.lines[0];
    EXPECT_EQ(stitch["op"].toString(), "stitch");
    EXPECT_EQ(stitch["code"].toInt(), 0);
    const QString stitched = stitch["result_md5"].toString();
    EXPECT_EQ(stitched.size(), 32);
    EXPECT_EQ(first.lines[1]["op"].toString(), "getcp");
    EXPECT_EQ(first.lines[1]["pair"].toString(), "0,0,r");
    EXPECT_EQ(first.lines[1]["code"].toInt(), 0);
    const QJsonArray pairs = first.lines[1]["pairs"].toArray();
    ASSERT_EQ(pairs.size(), 3);
    // --getfive returns five pairs where --getcp returned three.
    EXPECT_EQ(first.lines[2]["pairs"].toArray().size(), 5);
    const QJsonObject &restore = first.lines[3];
    EXPECT_EQ(restore["op"].toString(), "restore");
    EXPECT_EQ(restore["code"].toInt(), 0);
    // Restoring the automatic seam leaves the result identical to the first stitch.
    EXPECT_EQ(restore["result_md5"].toString(), stitched);
    EXPECT_EQ(first.lines[4]["code"].toInt(), -3); // the last photo of a row has no right neighbour

    // A point six columns off the seam's middle row.
    const QJsonArray seam = restore["seam"].toArray();
    // Enough seam rows for the middle one to sit well inside the overlap.
    ASSERT_GT(seam.size(), 20);
    const QJsonArray overlap = stitch["overlaps"].toArray()[0].toArray();
    // Overlap width and height come from its corner coordinates, right minus left and bottom minus
    // top.
    const int width = overlap[2].toInt() - overlap[0].toInt();
    const int height = overlap[3].toInt() - overlap[1].toInt();
    const int lastRow = restore["seam_last_row"].toInt();
    const int k = seam.size() / 2;
    // Seam entry k belongs to row lastRow - k; e.g. 40 entries ending at row 100 give k = 20 and
    // row 80.
    const int row = lastRow - k;
    // Six columns toward the wider side of the seam keeps the point inside the overlap: in a width
    // of 100, a seam at 30 gives 36 and one at 70 gives 64.
    const int col = seam[k].toInt() < width / 2 ? seam[k].toInt() + 6 : seam[k].toInt() - 6;
    const QString point = QStringLiteral("%1,%2").arg(col).arg(row);
    // Same column at a row equal to the overlap height; the preview there must leave the result
    // unchanged, with changed 0.
    const QString topRow = QStringLiteral("%1,%2").arg(col).arg(height);

    const FinetuneRun second = runFinetune(
        WeirRow() + QStringList{"--preview", "0,0,r", point, "--probe-only", "--preview", "0,0,r", point, "--restore",
                                "0,0,r", "--preview", "0,0,r", topRow, "--setcp", "0,0,r", Triple(pairs), "--setcp",
                                "0,0,r", "10,10,10,10;110,10,412,10;10,60,10,60"});
    ASSERT_EQ(second.exitCode, 0) << second.errors.toStdString();
    // Seven operations after the stitch line give seven lines, because the line for --probe-only
    // replaces the line for its preview.
    ASSERT_EQ(second.lines.size(), 7u);
    EXPECT_EQ(second.lines[0]["result_md5"].toString(), stitched);
    const QJsonObject &probed = second.lines[1];
    // --probe-only reports that the drag would change the seam, but the result and the seam stay
    // as stitched.
    EXPECT_EQ(probed["changed"].toInt(), 1);
    EXPECT_EQ(probed["result_md5"].toString(), stitched);
    EXPECT_EQ(probed["seam"].toArray(), seam);
    const QJsonObject &dragged = second.lines[2];
    EXPECT_EQ(dragged["code"].toInt(), 0);
    EXPECT_EQ(dragged["changed"].toInt(), 1);
    EXPECT_NE(dragged["result_md5"].toString(), stitched);
    const QJsonArray draggedSeam = dragged["seam"].toArray();
    // Index of the dragged point's row in the new seam; the seam must pass through the chosen
    // column there.
    const int draggedIndex = dragged["seam_last_row"].toInt() - row;
    ASSERT_GE(draggedIndex, 0);
    ASSERT_LT(draggedIndex, draggedSeam.size());
    EXPECT_EQ(draggedSeam[draggedIndex].toInt(), col);
    // The restore brings back both the automatic seam and the first result.
    EXPECT_EQ(second.lines[3]["seam"].toArray(), seam);
    EXPECT_EQ(second.lines[3]["result_md5"].toString(), stitched);
    EXPECT_EQ(second.lines[4]["changed"].toInt(), 0);
    EXPECT_EQ(second.lines[4]["result_md5"].toString(), stitched);
    const QJsonObject &set = second.lines[5];
    EXPECT_EQ(set["op"].toString(), "setcp");
    EXPECT_EQ(set["code"].toInt(), 0);
    // Three pairs re-fit this parallax scene a little differently from the
    // pairs registration found: the size stays within a pixel or two.
    EXPECT_NEAR(set["width"].toInt(), stitch["width"].toInt(), 2);
    EXPECT_NEAR(set["height"].toInt(), stitch["height"].toInt(), 2);
    const QJsonObject &lopsided = second.lines[6];
    EXPECT_EQ(lopsided["code"].toInt(), -4);
    // A refused set keeps the result of the previous successful set.
    EXPECT_EQ(lopsided["result_md5"].toString(), set["result_md5"].toString());
}

TEST(ProbeFinetuneEngine, RefusesBadArguments)
{
    const QStringList photos = WeirRow();
    // Pair specs that are missing or malformed, two groups where the valid set passes three, a
    // malformed preview point, --snap, --probe-only with nothing after it, --turn, mode 5 with one
    // photo, and no photos at all.
    const std::vector<QStringList> cases = {
        photos + QStringList{"--getcp"},
        photos + QStringList{"--getcp", "0,0,x"},
        photos + QStringList{"--getcp", "0,0"},
        photos + QStringList{"--setcp", "0,0,r", "1,2,3,4;5,6,7,8"},
        photos + QStringList{"--preview", "0,0,r", "1,2;3"},
        photos + QStringList{"--snap", "0,0,r", "1,2"},
        photos + QStringList{"--probe-only"},
        photos + QStringList{"--turn", "0,0,r"},
        QStringList{"--mode", "5", "--getcp", "0,0,r", photos.last()},
        QStringList{"--mode", "0", "--getcp", "0,0,r"},
    };
    for (const QStringList &args : cases) {
        const FinetuneRun run = runFinetune(args);
        // Each case must exit with 2, print no JSON lines and explain itself on standard error.
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.lines.empty()) << args.join(' ').toStdString();
        EXPECT_FALSE(run.errors.isEmpty()) << args.join(' ').toStdString();
    }
}

} // namespace
