// A photo of another scene left among a shared set's photos, as a user
// leaves one selected in the folder by mistake: the row, column or ring
// keeps every one of its photos in order (or reversed; a ring may start at
// any of them) and only the stray is named as dropped. The stray is a photo
// of another shared set resized to the set's photo size, made here in a
// temporary folder. Quarter size shows every one of these faults; it keeps
// the runs short.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

struct StrayCase {
    const char *name;
    const char *set;
    int mode;
    const char *strayFrom; // "set/file" of the photo of another scene
    bool upright;          // its EXIF orientation applied before resizing
    int width;             // the set's photo size, which the stray gets
    int height;
    bool first;          // handed over first, else last
    const char *command; // "stitch" or "facade"
};

void PrintTo(const StrayCase &c, std::ostream *os)
{
    *os << c.name;
}

QStringList Names(const QJsonArray &paths)
{
    QStringList out;
    for (const QJsonValue &v : paths) {
        out.append(QFileInfo(v.toString()).fileName());
    }
    return out;
}

// The same names in the same order, or reversed; a ring may also start at
// any of them.
bool SameLine(QStringList got, const QStringList &want, bool ring)
{
    if (got.size() != want.size() || got.isEmpty()) {
        return got == want;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int shift = 0; shift < (ring ? int(got.size()) : 1); ++shift) {
            QStringList turned = got.mid(shift) + got.mid(0, shift);
            if (turned == want) {
                return true;
            }
        }
        std::reverse(got.begin(), got.end());
    }
    return false;
}

class ProbeStray : public ::testing::TestWithParam<StrayCase> {};

TEST_P(ProbeStray, KeepsTheSetInOrderAndDropsOnlyTheStray)
{
    const StrayCase &c = GetParam();
    const QStringList photos = photosOf(QString::fromLatin1(c.set));
    const QString from = QString::fromLatin1(c.strayFrom);
    const QStringList source = photosOf(from.section('/', 0, 0));
    const auto it = std::find_if(source.begin(), source.end(), [&](const QString &path) {
        return QFileInfo(path).fileName() == from.section('/', 1);
    });
    if (photos.isEmpty() || it == source.end()) {
        GTEST_SKIP() << "photo sets " << c.set << " or " << c.strayFrom << " are not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stray = dir.filePath(QStringLiteral("stray.jpg"));
    QImageReader reader(*it);
    reader.setAutoTransform(c.upright);
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    ASSERT_TRUE(
        image.scaled(c.width, c.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(stray, "JPG", 95));

    const QStringList handed = c.first ? QStringList{stray} + photos : photos + QStringList{stray};
    const ProbeRun run = runProbe(QString::fromLatin1(c.command),
                                  QStringList{"--mode", QString::number(c.mode), "--scale", "2"} + handed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    ASSERT_EQ(run.json.value(QStringLiteral("code")).toInt(-100), 0) << run.out.toStdString();
    // The set's own order: its photos' numbers (mks_2 before mks_10).
    QStringList want = Names(QJsonArray::fromStringList(photos));
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(want.begin(), want.end(), numeric);
    const bool stitch = QString::fromLatin1(c.command) == QStringLiteral("stitch");
    const QStringList kept = Names(run.json.value(stitch ? QStringLiteral("kept") : QStringLiteral("order")).toArray());
    EXPECT_TRUE(SameLine(kept, want, c.mode == 2)) << kept.join(' ').toStdString();
    if (stitch) {
        EXPECT_EQ(Names(run.json.value(QStringLiteral("dropped")).toArray()), QStringList{"stray.jpg"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProbeStray,
    ::testing::Values(
        // A row of three; the stray as its file stores it, turned on its side.
        StrayCase{"WeirRowLast", "weir-row3", 0, "makerspace-ring14-9mp/mks_5.jpg", false, 1333, 750, false, "stitch"},
        StrayCase{"WeirRowFirst", "weir-row3", 0, "makerspace-ring14-9mp/mks_5.jpg", false, 1333, 750, true, "stitch"},
        StrayCase{"WeirRowFirstFacade", "weir-row3", 0, "makerspace-ring14-9mp/mks_5.jpg", false, 1333, 750, true,
                  "facade"},
        // A dim row whose links the quick check cannot tell: the stray is
        // registered between two of its photos and set aside there.
        StrayCase{"CathedralRowFirst", "cathedral-row3", 0, "makerspace-ring14-9mp/mks_9.jpg", true, 600, 768, true,
                  "stitch"},
        // The row's last photo once went with the stray.
        StrayCase{"HelensRowLast", "helens-row6", 0, "rainier-mosaic6/Rainier2.png", false, 810, 1080, false, "stitch"},
        StrayCase{"WeirColumnLast", "weir-column3", 1, "makerspace-ring14-9mp/mks_5.jpg", true, 736, 1333, false,
                  "stitch"},
        // Rings close without the stray.
        StrayCase{"ParringtonRingLast", "parrington-ring18", 2, "helens-row6/helens3.jpg", false, 384, 512, false,
                  "stitch"},
        StrayCase{"MakerspaceRingLast", "makerspace-ring14-9mp", 2, "field-row8/field1.jpg", false, 2268, 4032, false,
                  "stitch"}),
    [](const ::testing::TestParamInfo<StrayCase> &info) { return std::string(info.param.name); });

} // namespace
