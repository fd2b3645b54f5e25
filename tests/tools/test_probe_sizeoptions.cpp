// Every shared photo set gives the same answer at every size option: full
// and half size keep the same photos in the same order (a ring may start at
// another photo) or refuse both, with the same code; a quarter gives the
// same answer or refuses cleanly as too small. Full size is left out where
// it costs the most (the 9-megapixel ring); the others run at all three.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

struct SetCase {
    const char *set;
    int mode;
    bool full; // also at full size
};

// What one stitch kept: its code and the kept photos' names in order.
struct Answer {
    int code = 0;
    QStringList kept;
};

Answer stitchAt(const QStringList &photos, int mode, int scale)
{
    const ProbeRun run =
        runProbe(QStringLiteral("stitch"),
                 QStringList{"--mode", QString::number(mode), "--scale", QString::number(scale)} + photos);
    Answer answer;
    answer.code = run.json.value(QStringLiteral("code")).toInt(-100);
    for (const QJsonValue &path : run.json.value(QStringLiteral("kept")).toArray()) {
        answer.kept.append(QFileInfo(path.toString()).fileName());
    }
    return answer;
}

// The same photos in the same order; a ring (mode 2) may start anywhere.
bool sameOrder(const QStringList &a, const QStringList &b, bool ring)
{
    if (a.size() != b.size()) {
        return false;
    }
    if (!ring || a.isEmpty()) {
        return a == b;
    }
    const int shift = int(b.indexOf(a.first()));
    if (shift < 0) {
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] != b[(i + shift) % b.size()]) {
            return false;
        }
    }
    return true;
}

std::string describe(const Answer &answer)
{
    return std::to_string(answer.code) + " [" + answer.kept.join(' ').toStdString() + "]";
}

class ProbeSizeOptions : public ::testing::TestWithParam<SetCase> {};

TEST_P(ProbeSizeOptions, EverySizeKeepsTheSamePhotosInTheSameOrder)
{
    const SetCase &c = GetParam();
    const QStringList photos = photosOf(QString::fromLatin1(c.set));
    if (photos.isEmpty()) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    const bool ring = c.mode == 2;
    const Answer half = stitchAt(photos, c.mode, 1);
    ASSERT_NE(half.code, -100) << "no answer at half size";
    if (c.full) {
        const Answer full = stitchAt(photos, c.mode, 0);
        EXPECT_EQ(full.code, half.code) << describe(full) << " / " << describe(half);
        EXPECT_TRUE(sameOrder(full.kept, half.kept, ring)) << describe(full) << " / " << describe(half);
    }
    const Answer quarter = stitchAt(photos, c.mode, 2);
    if (quarter.code != -7) {
        EXPECT_EQ(quarter.code, half.code) << describe(quarter) << " / " << describe(half);
        EXPECT_TRUE(sameOrder(quarter.kept, half.kept, ring)) << describe(quarter) << " / " << describe(half);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, ProbeSizeOptions,
                         ::testing::Values(SetCase{"field-row8", 0, true}, SetCase{"rainier-mosaic6", 0, true},
                                           SetCase{"weir-row3", 0, true}, SetCase{"weir-column3", 1, true},
                                           SetCase{"cathedral-row3", 0, true}, SetCase{"budapest-map-grid6", 3, true},
                                           SetCase{"parrington-ring18", 2, true},
                                           SetCase{"makerspace-ring14-9mp", 2, false},
                                           SetCase{"exposure-size-mismatch2", 0, true}, SetCase{"helens-row6", 0, true},
                                           SetCase{"ntulib-row8", 0, true}),
                         [](const ::testing::TestParamInfo<SetCase> &info) {
                             return QString::fromLatin1(info.param.set).replace('-', '_').toStdString();
                         });

} // namespace
