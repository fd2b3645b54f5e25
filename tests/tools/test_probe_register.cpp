// The `register` probe command on a real row of three photos, with a fixed
// focal length and with the focal length estimated: every line is one JSON
// object of the stated shape, the pairs of each level run left to right with
// 3 to 40 points, each level's estimate follows its pairs, the levels run
// from coarse to fine, the last line names the photos kept with the focal
// length and their colour tables, and a second run prints the same bytes.

#include "support_scratch.h"

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

class ProbeRegister : public ::testing::TestWithParam<bool> {};

TEST_P(ProbeRegister, RowOfThreeIsWellFormedAndRepeats)
{
    const bool fixedFocal = GetParam();
    const QString set = fixtures::panoramaSet(QStringLiteral("weir-row3"));
    ASSERT_FALSE(set.isEmpty());
    const QDir dir(set);
    const QStringList photos{dir.filePath("weir_1.jpg"), dir.filePath("weir_2.jpg"), dir.filePath("weir_3.jpg")};
    const QStringList args =
        (fixedFocal ? QStringList{"--layout", "row", "--focal", "1000"} : QStringList{"--layout", "row"}) + photos;

    const ProbeRun first = runProbe("register", args);
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    const ProbeRun second = runProbe("register", args);
    ASSERT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_EQ(first.out, second.out);

    const QList<QByteArray> lines = first.out.trimmed().split('\n');
    ASSERT_GE(lines.size(), 3);
    int previousLevel = -1;
    int expectedPair = 0;
    int levels = 0;
    int estimates = 0;
    double lastEstimate = 0;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i], &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        const QJsonObject o = doc.object();
        if (o.contains("focal")) {
            // A level's estimate: after its two pairs, in level-0 pixels
            // within 0.5 and 5 times the larger photo side.
            ASSERT_FALSE(fixedFocal) << lines[i].toStdString();
            ASSERT_EQ(o.size(), 2) << lines[i].toStdString();
            EXPECT_EQ(o["level"].toInt(), previousLevel) << lines[i].toStdString();
            EXPECT_EQ(expectedPair, 2) << lines[i].toStdString();
            lastEstimate = o["focal"].toDouble();
            EXPECT_GE(lastEstimate, 0.5 * 1333) << lines[i].toStdString();
            EXPECT_LE(lastEstimate, 5.0 * 1333) << lines[i].toStdString();
            ++estimates;
            continue;
        }
        ASSERT_TRUE(o["level"].isDouble() && o["pair"].isArray() && o["count"].isDouble() && o["synthetic"].isBool() &&
                    o["mean_offset"].isArray())
            << lines[i].toStdString();
        const int level = o["level"].toInt();
        if (level != previousLevel) {
            // A new level: finer than the one before, pairs start again at 0.
            if (previousLevel >= 0) {
                EXPECT_LT(level, previousLevel);
                EXPECT_EQ(expectedPair, 2) << "level " << previousLevel << " printed a pair short";
            }
            previousLevel = level;
            expectedPair = 0;
            ++levels;
        }
        EXPECT_EQ(o["pair"].toArray(), (QJsonArray{expectedPair, expectedPair + 1})) << lines[i].toStdString();
        ++expectedPair;
        const int count = o["count"].toInt();
        EXPECT_GE(count, 3) << lines[i].toStdString();
        EXPECT_LE(count, 40) << lines[i].toStdString();
        if (o["synthetic"].toBool()) {
            EXPECT_EQ(count, 3) << lines[i].toStdString();
        }
        const QJsonArray offset = o["mean_offset"].toArray();
        ASSERT_EQ(offset.size(), 2);
        // Neighbours in a row of 1333-pixel photos: B lies to the right of A
        // and roughly level with it.
        EXPECT_GT(offset[0].toInt(), 0) << lines[i].toStdString();
        EXPECT_LT(offset[0].toInt(), 1333) << lines[i].toStdString();
        EXPECT_LT(std::abs(offset[1].toInt()), 750 / 4) << lines[i].toStdString();
    }
    EXPECT_EQ(previousLevel, 0) << "the last level printed is not level 0";
    EXPECT_GE(levels, 2);
    EXPECT_EQ(estimates, fixedFocal ? 0 : levels);

    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    QJsonArray expectedKept;
    for (const QString &p : photos) {
        expectedKept.append(p);
    }
    EXPECT_EQ(last["kept"].toArray(), expectedKept);
    EXPECT_EQ(last["focal"].toDouble(), fixedFocal ? 1000.0 : lastEstimate);
    // Per kept photo its blue, green and red tables, each at 64, 128 and
    // 192: values in range and rising with the input in every channel.
    const QJsonArray luts = last["luts"].toArray();
    ASSERT_EQ(luts.size(), 3);
    for (const QJsonValue &entry : luts) {
        const QJsonArray values = entry.toArray();
        ASSERT_EQ(values.size(), 9);
        for (int i = 0; i < 9; ++i) {
            EXPECT_GE(values[i].toInt(), 0);
            EXPECT_LE(values[i].toInt(), 255);
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_LT(values[3 * c].toInt(), values[3 * c + 1].toInt());
            EXPECT_LT(values[3 * c + 1].toInt(), values[3 * c + 2].toInt());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Focal, ProbeRegister, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "fixed" : "estimated");
                         });

TEST(ProbeRegister, RefusesBadArguments)
{
    const QString set = fixtures::panoramaSet(QStringLiteral("weir-row3"));
    ASSERT_FALSE(set.isEmpty());
    const QString photo = QDir(set).filePath("weir_1.jpg");
    const struct {
        const char *name;
        QStringList args;
    } cases[] = {
        {"unknown layout", {"--layout", "spiral", "--focal", "1000", photo, photo}},
        {"negative focal", {"--layout", "row", "--focal", "-5", photo, photo}},
        {"zero focal", {"--layout", "row", "--focal", "0", photo, photo}},
        {"focal not a number", {"--layout", "row", "--focal", "wide", photo, photo}},
        {"one photo", {"--layout", "row", "--focal", "1000", photo}},
        {"cols not dividing", {"--layout", "grid", "--cols", "2", "--focal", "1000", photo, photo, photo}},
        {"missing photo", {"--layout", "row", "--focal", "1000", photo, QDir(set).filePath("no-such.jpg")}},
    };
    for (const auto &c : cases) {
        const ProbeRun run = runProbe("register", c.args);
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_TRUE(run.out.trimmed().isEmpty()) << c.name;
        EXPECT_FALSE(run.errors.isEmpty()) << c.name;
    }
}

} // namespace
