// Real rows whose neighbours all overlap are stitched whole, in their order,
// at every size: the façade row csie-row11 (a regular window grid, where a
// join across the grid was refused at half and quarter size and five of
// its eleven photos went); helens-row6 and csie-row11 under hard light
// (strong sensor noise, 80 % fog, exposure steps of about one stop from
// photo to photo, also taken along csie's row from other steps and in
// other orders, where its window grid matched a photo a period off a
// neighbour more cheaply than the true neighbours matched, and photos left
// alike by the steps matched past their neighbours; also turned into a
// column for --auto to find), and field-row8 (a
// wide lens) under noise and fog, where the correlation of a true overlap
// falls and real photos were dropped or the row refused; a ring's last and
// first photos handed over as a row, whose offset the row's search did not
// find; and two cuts of one photo, the second lower by a quarter or a
// third of its height (further down than the registration's search
// looks), which were refused. The changed photos are made here from the shared sets' photos.

#include "support_probe.h"
#include "support_qimage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdint>
#include <ostream>

namespace {

using probetest::keptNames;
using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runRow;
using probetest::sameLine;

// csie-row11's file names do not run in the row's order.
const QStringList kCsieRow = {"IMG_8711.JPG", "IMG_8709.JPG", "IMG_8712.JPG", "IMG_8710.JPG",
                              "IMG_8713.JPG", "IMG_8714.JPG", "IMG_8715.JPG", "IMG_8716.JPG",
                              "IMG_8717.JPG", "IMG_8718.JPG", "IMG_8719.JPG"};

QStringList rowOf(const QString &set, const QStringList &photos)
{
    if (set == QStringLiteral("csie-row11")) {
        return kCsieRow;
    }
    QStringList names;
    for (const QString &path : photos) {
        names.append(QFileInfo(path).fileName());
    }
    return names;
}

// Runs `photos` as a row on `road` ("stitch", "auto" or "facade") at
// `scale` and checks that every one of `row` is kept in its order.
void expectWholeRow(const QString &road, int scale, const QStringList &photos, const QStringList &row)
{
    const ProbeRun run = runRow(road, scale, photos);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    ASSERT_EQ(run.json.value(QStringLiteral("code")).toInt(-100), 0) << run.out.toStdString();
    const QStringList kept = keptNames(run);
    EXPECT_TRUE(sameLine(kept, row, false)) << kept.join(' ').toStdString();
}

struct RoadCase {
    const char *road;
    int scale;
};

void PrintTo(const RoadCase &c, std::ostream *os)
{
    *os << c.road << '_' << c.scale;
}

class CsieRow : public ::testing::TestWithParam<RoadCase> {};

TEST_P(CsieRow, IsStitchedWhole)
{
    const QStringList set = photosOf(QStringLiteral("csie-row11"));
    if (set.size() != 11) {
        GTEST_SKIP() << "photo set csie-row11 is not here";
    }
    expectWholeRow(QString::fromLatin1(GetParam().road), GetParam().scale, set, kCsieRow);
}

INSTANTIATE_TEST_SUITE_P(Roads, CsieRow,
                         ::testing::Values(RoadCase{"stitch", 0}, RoadCase{"stitch", 1}, RoadCase{"stitch", 2},
                                           RoadCase{"auto", 0}, RoadCase{"auto", 1}, RoadCase{"auto", 2},
                                           // The facade refuses photos a quarter of 540 x 720 as too small.
                                           RoadCase{"facade", 0}, RoadCase{"facade", 1}),
                         [](const ::testing::TestParamInfo<RoadCase> &info) {
                             return std::string(info.param.road) + "_" +
                                    (info.param.scale == 0   ? "full"
                                     : info.param.scale == 1 ? "half"
                                                             : "quarter");
                         });

// Exposure steps go photo by photo in the order of the set's file names,
// or in the row's own order (csie-row11's file names do not run in it).
enum class Light { Noise, Fog, ExposureSteps, StepsAlongRow };

struct LightCase {
    const char *name;
    const char *set;
    Light light;
    int scale;
    // The step the first photo takes (exposureStep's n).
    int nFirstStep = 0;
    // The JPEG quality the changed photos are saved at.
    int quality = 95;
    // The linear gains of the six steps, in turn (exposureStep's when null).
    const double *gains = nullptr;
    // The road the photos take ("stitch" or "auto").
    const char *road = "stitch";
    // Whether each photo is turned a quarter clockwise: the row becomes a
    // column, its first photo on top.
    bool column = false;
};

// Steps in another order (from a stop up to three times down) and steps of
// up to 4.4 times between neighbours.
const double kOtherSteps[6] = {1, 0.5, 1.8, 0.55, 1.7, 0.45};
const double kSteeperSteps[6] = {0.5, 1.8, 0.6, 2.0, 0.45, 1.5};

void PrintTo(const LightCase &c, std::ostream *os)
{
    *os << c.name;
}

class HardLight : public ::testing::TestWithParam<LightCase> {};

TEST_P(HardLight, TheRowIsStitchedWhole)
{
    const LightCase &c = GetParam();
    const QString setName = QString::fromLatin1(c.set);
    const QStringList set = photosOf(setName);
    if (set.isEmpty()) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList row = rowOf(setName, set);
    QStringList handed;
    for (int i = 0; i < set.size(); ++i) {
        const QImage photo(set.at(i));
        ASSERT_FALSE(photo.isNull()) << set.at(i).toStdString();
        const QString name = QFileInfo(set.at(i)).fileName();
        const int nStep = c.light == Light::StepsAlongRow ? int(row.indexOf(name)) : i;
        ASSERT_GE(nStep, 0) << name.toStdString();
        const double gain =
            c.gains != nullptr ? c.gains[(c.nFirstStep + nStep) % 6] : fixtures::exposureStep(c.nFirstStep + nStep);
        const fixtures::Bgr24 pixels = fixtures::fromImage(photo);
        const fixtures::Bgr24 changed = c.light == Light::Noise ? fixtures::sensorNoise(pixels, uint32_t(11 + i))
                                        : c.light == Light::Fog ? fixtures::fogged(pixels)
                                                                : fixtures::exposed(pixels, gain);
        const QString path = QDir(dir.path()).filePath(name);
        const QImage image = fixtures::toImage(changed);
        ASSERT_TRUE((c.column ? image.transformed(QTransform().rotate(90)) : image).save(path, "JPG", c.quality))
            << path.toStdString();
        handed.append(path);
    }
    expectWholeRow(QString::fromLatin1(c.road), c.scale, handed, row);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, HardLight,
    ::testing::Values(
        LightCase{"HelensNoise_full", "helens-row6", Light::Noise, 0},
        LightCase{"HelensNoise_half", "helens-row6", Light::Noise, 1},
        LightCase{"HelensNoise_quarter", "helens-row6", Light::Noise, 2},
        LightCase{"HelensFog_full", "helens-row6", Light::Fog, 0},
        LightCase{"HelensFog_half", "helens-row6", Light::Fog, 1},
        LightCase{"HelensFog_quarter", "helens-row6", Light::Fog, 2},
        LightCase{"HelensExposure_full", "helens-row6", Light::ExposureSteps, 0},
        LightCase{"HelensExposure_half", "helens-row6", Light::ExposureSteps, 1},
        LightCase{"HelensExposure_quarter", "helens-row6", Light::ExposureSteps, 2},
        // From the third step (helens1 twice as bright, helens2 at 0.6): the
        // order found blind to exposure is the row's, but blind, helens2 ->
        // helens1's sliver of overlap lines up best 8 pixels of the coarsest
        // level from where the photos as they are do, and neither that
        // place nor any near it is confirmed; where the photos as they are
        // line up, it is.
        LightCase{"HelensExposure3_quarter", "helens-row6", Light::ExposureSteps, 2, 2, 92},
        LightCase{"HelensExposure3_half", "helens-row6", Light::ExposureSteps, 1, 2, 92},
        // Steeper steps from the third: blind, helens2 -> helens1 lines up
        // best at the far end of the widened window (a sliver of 6 of 50
        // pixels), where the photos as they are line up best too; within
        // the first pass's window they line up best 7 pixels nearer, and
        // there the link is confirmed.
        LightCase{"HelensSteeperSteps3_quarter", "helens-row6", Light::ExposureSteps, 2, 2, 92, kSteeperSteps},
        LightCase{"FieldExposure_full", "field-row8", Light::ExposureSteps, 0},
        // field3 -> field4 blind to exposure: too few of the features
        // tested agree with the offset alone, and the correlation is low.
        LightCase{"FieldExposure_half", "field-row8", Light::ExposureSteps, 1},
        LightCase{"FieldExposure_quarter", "field-row8", Light::ExposureSteps, 2},
        // Saved at q92, field3 -> field4's patches matched on the photos'
        // own scale put field4 a few pixels off: every patch of the
        // brighter photo has three times the contrast of its match.
        LightCase{"FieldExposureQ92_half", "field-row8", Light::ExposureSteps, 1, 0, 92},
        LightCase{"CsieNoise_full", "csie-row11", Light::Noise, 0},
        LightCase{"CsieNoise_half", "csie-row11", Light::Noise, 1},
        LightCase{"CsieNoise_quarter", "csie-row11", Light::Noise, 2},
        LightCase{"CsieFog_full", "csie-row11", Light::Fog, 0}, LightCase{"CsieFog_half", "csie-row11", Light::Fog, 1},
        LightCase{"CsieFog_quarter", "csie-row11", Light::Fog, 2},
        // A wide lens: the offset alone bends too far from field1 -> field2
        // for the quick check's features to agree, and under fog the
        // correlation favours wrong offsets for field1 and field2.
        LightCase{"FieldNoise_quarter", "field-row8", Light::Noise, 2},
        LightCase{"FieldFog_full", "field-row8", Light::Fog, 0},
        LightCase{"FieldFog_quarter", "field-row8", Light::Fog, 2},
        LightCase{"CsieExposure_full", "csie-row11", Light::ExposureSteps, 0},
        LightCase{"CsieExposure_half", "csie-row11", Light::ExposureSteps, 1},
        LightCase{"CsieExposure_quarter", "csie-row11", Light::ExposureSteps, 2},
        // Along the row, the window grid matches 8710 a period off
        // 8709 (and, blind to exposure, on 8712) more cheaply than its
        // true neighbours: the features refute those links.
        LightCase{"CsieAlongRow_full", "csie-row11", Light::StepsAlongRow, 0},
        LightCase{"CsieAlongRow_quarter", "csie-row11", Light::StepsAlongRow, 2},
        // The steps from the fourth on: the registration's own search
        // put 8715 a period off 8714 (gains 2 and 0.6).
        LightCase{"CsieAlongRow4_full", "csie-row11", Light::StepsAlongRow, 0, 3},
        LightCase{"CsieAlongRow4_quarter", "csie-row11", Light::StepsAlongRow, 2, 3},
        LightCase{"CsieAlongRow_half", "csie-row11", Light::StepsAlongRow, 1},
        // The steps from the second on, and steps of another order: the
        // photos of the row's dense start an exposure step left alike
        // match each other past their true neighbours (8712 on 8709, 8719
        // on 8711, ...), and 8709 or 8711 was lost with 8710. The
        // features refute those links; the order is searched for again
        // without them (blind to exposure too: CsieOtherSteps_full), each
        // time without the first refuted link at or past the one it
        // breaks at (a link of two clipped photos before it the features
        // cannot tell: CsieAlongRow2_full), and never closed into a
        // cycle by a refuted link (CsieAlongRow2, CsieOtherSteps2_half).
        LightCase{"CsieAlongRow2_full", "csie-row11", Light::StepsAlongRow, 0, 1},
        LightCase{"CsieAlongRow2_half", "csie-row11", Light::StepsAlongRow, 1, 1},
        LightCase{"CsieOtherSteps_full", "csie-row11", Light::StepsAlongRow, 0, 0, 95, kOtherSteps},
        // At quarter size, saved at q92, 8710 went past 8712 to 8709's side,
        // the row's first three a run before a link not borne out: 8710
        // goes where its proven links put it, and 8709 -> 8712 (borne
        // out, one feature short of a proof) joins the photos it left.
        LightCase{"CsieOtherStepsQ92_quarter", "csie-row11", Light::StepsAlongRow, 2, 0, 92, kOtherSteps},
        // Saved at q92, 8709 -> 8712 (a link the order found blind takes
        // past the refuted ones) shows 7 of 7 features agreeing at the
        // witness level, one short of a proof: one level finer proves it.
        LightCase{"CsieOtherStepsQ92_half", "csie-row11", Light::StepsAlongRow, 1, 0, 92, kOtherSteps},
        LightCase{"CsieOtherSteps2_half", "csie-row11", Light::StepsAlongRow, 1, 1, 95, kOtherSteps},
        // The same as a column, the layout found: the detection's column
        // run searches the order it finds blind past the refuted links
        // where its row run found no order the content bears out (a row's
        // column run does not).
        LightCase{"CsieOtherStepsColumn_auto_full", "csie-row11", Light::StepsAlongRow, 0, 0, 95, kOtherSteps, "auto",
                  true},
        // From the third step: links the features refute with nothing
        // matched at any phase stay refuted, though the photo resampled
        // half a pixel off leaves one of ten features too near its edge
        // to test (8711 and 8712 were lost).
        LightCase{"CsieAlongRow3_half", "csie-row11", Light::StepsAlongRow, 1, 2, 92},
        // The other order from its third step (8711 and 8712 brightened 1.8
        // and 1.7 times): 8711 -> 8712 is proven and 8712 -> 8709 is not
        // borne out, and no link past it is refuted, so the first order
        // stood and 8711 and 8712 were lost. 8709 goes where its proven
        // links put it, between 8711 and 8712.
        LightCase{"CsieOtherSteps3_full", "csie-row11", Light::StepsAlongRow, 0, 2, 92, kOtherSteps},
        LightCase{"CsieOtherSteps3_half", "csie-row11", Light::StepsAlongRow, 1, 2, 92, kOtherSteps},
        LightCase{"CsieOtherSteps3_auto_half", "csie-row11", Light::StepsAlongRow, 1, 2, 92, kOtherSteps, "auto"},
        // Steps of up to 4.4 times, from the fourth: 8709 .. 8713 lost.
        LightCase{"CsieSteeperSteps4_half", "csie-row11", Light::StepsAlongRow, 1, 3, 95, kSteeperSteps},
        // The same steps from the first and the second: the photos the
        // steps left alike make two chains the row interleaves (8709 ->
        // 8710 and 8711 -> 8712, each past a true neighbour), and the
        // shorter was lost past the link its end was matched on by. Its
        // photos go where their proven links put them.
        LightCase{"CsieSteeperSteps_full", "csie-row11", Light::StepsAlongRow, 0, 0, 92, kSteeperSteps},
        // At half size 8710 -> 8713, which 8710 goes before, shows the
        // coarsest level too few features; one level finer proves it.
        LightCase{"CsieSteeperSteps_half", "csie-row11", Light::StepsAlongRow, 1, 0, 92, kSteeperSteps},
        LightCase{"CsieSteeperSteps2_half", "csie-row11", Light::StepsAlongRow, 1, 1, 92, kSteeperSteps},
        LightCase{"CsieSteeperSteps2_auto_quarter", "csie-row11", Light::StepsAlongRow, 2, 1, 92, kSteeperSteps,
                  "auto"},
        // From the sixth step, 8710 went past 8709 and 8712 to 8711's side:
        // the run's inner photo goes between them.
        LightCase{"CsieSteeperSteps6_quarter", "csie-row11", Light::StepsAlongRow, 2, 5, 92, kSteeperSteps}),
    [](const ::testing::TestParamInfo<LightCase> &info) { return std::string(info.param.name); });

// Rows under strong sensor noise made as the generated cases make them: the
// photos handed over in the row's order, photo n with its own noise of seed
// `seed` * 100 + n, saved at JPEG quality 92. csie's seed 11 lined IMG_8715
// up with IMG_8714 a window period off (the registration's coarse pass took
// it, the confirmation refused it, and IMG_8715 .. IMG_8719 were lost);
// field's seed 12 left field1's link too few agreeing features at the
// witness level, and field1 was set aside. csie's seed 17 did as seed 11,
// and the arrangement's place, where IMG_8715 belongs, showed the witness
// level only 7 features of the narrow overlap: too few to tell, while one
// level finer proves it. At half and quarter size (seeds 16, 36, 38, 39, 48
// and 51) the same place showed the witness level 6 to 11 features, and
// one level finer did not prove it either: most of the overlap's features
// lay too near IMG_8714's edge for the window an offset from the coarsest
// level asks, and those near the edge prove it.
struct NoisyRowCase {
    const char *name;
    const char *set;
    uint32_t seed;
    int scale;
};

void PrintTo(const NoisyRowCase &c, std::ostream *os)
{
    *os << c.name;
}

class NoisyRow : public ::testing::TestWithParam<NoisyRowCase> {};

TEST_P(NoisyRow, IsStitchedWhole)
{
    const NoisyRowCase &c = GetParam();
    const QString setName = QString::fromLatin1(c.set);
    const QStringList set = photosOf(setName);
    if (set.isEmpty()) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    const QString folder = QFileInfo(set.first()).absolutePath();
    const QStringList row = rowOf(setName, set);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList handed;
    for (int n = 0; n < row.size(); ++n) {
        const QImage photo(QDir(folder).filePath(row.at(n)));
        ASSERT_FALSE(photo.isNull()) << row.at(n).toStdString();
        const fixtures::Bgr24 noisy = fixtures::sensorNoise(fixtures::fromImage(photo), c.seed * 100 + uint32_t(n));
        const QString path = QDir(dir.path()).filePath(row.at(n));
        ASSERT_TRUE(fixtures::toImage(noisy).save(path, "JPG", 92)) << path.toStdString();
        handed.append(path);
    }
    expectWholeRow(QStringLiteral("stitch"), c.scale, handed, row);
}

INSTANTIATE_TEST_SUITE_P(Seeds, NoisyRow,
                         ::testing::Values(NoisyRowCase{"Csie_seed11_full", "csie-row11", 11, 0},
                                           NoisyRowCase{"Field_seed12_full", "field-row8", 12, 0},
                                           NoisyRowCase{"Csie_seed17_full", "csie-row11", 17, 0},
                                           NoisyRowCase{"Csie_seed36_half", "csie-row11", 36, 1},
                                           NoisyRowCase{"Csie_seed38_half", "csie-row11", 38, 1},
                                           NoisyRowCase{"Csie_seed39_half", "csie-row11", 39, 1},
                                           NoisyRowCase{"Csie_seed48_half", "csie-row11", 48, 1},
                                           NoisyRowCase{"Csie_seed51_half", "csie-row11", 51, 1},
                                           NoisyRowCase{"Csie_seed16_quarter", "csie-row11", 16, 2},
                                           NoisyRowCase{"Csie_seed48_quarter", "csie-row11", 48, 2}),
                         [](const ::testing::TestParamInfo<NoisyRowCase> &info) {
                             return std::string(info.param.name);
                         });

// parrington-ring18's last photos and its first ones handed over as a row:
// every neighbour overlaps by about 40 %, also across the ring's seam.
class RingSeamAsRow : public ::testing::TestWithParam<int> {};

TEST_P(RingSeamAsRow, IsStitchedWhole)
{
    const QStringList ring = photosOf(QStringLiteral("parrington-ring18"));
    if (ring.size() != 18) {
        GTEST_SKIP() << "photo set parrington-ring18 is not here";
    }
    QStringList row;
    for (const int k : {15, 16, 17, 0, 1}) {
        row.append(ring.at(k));
    }
    expectWholeRow(QStringLiteral("stitch"), GetParam(), row, rowOf(QString(), row));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RingSeamAsRow, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "full" : info.param == 1 ? "half" : "quarter");
                         });

// A row cut from one shared photo whose every other cut lies `shift` of a
// cut's height lower (or, `firstLower`, the first and every other one
// after it): further across than the arrangement's usual windows reach.
// The cuts overlap by 45 % of their width unless `step` says otherwise.
struct ZigZagCase {
    const char *name;
    const char *set;
    int photo; // the photo's place in the set
    int cuts;
    double shift;
    bool firstLower;
    const char *road;
    int scale;
    double step = 0.55; // a cut's width from one cut to the next
};

void PrintTo(const ZigZagCase &c, std::ostream *os)
{
    *os << c.name;
}

class ZigZagCuts : public ::testing::TestWithParam<ZigZagCase> {};

TEST_P(ZigZagCuts, AreStitchedAsARow)
{
    const ZigZagCase &c = GetParam();
    const QStringList set = photosOf(QString::fromLatin1(c.set));
    if (set.size() <= c.photo) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    const QImage photo(set.at(c.photo));
    ASSERT_FALSE(photo.isNull()) << set.at(c.photo).toStdString();
    const int w = int(photo.width() / (1.0 + (c.cuts - 1) * c.step));
    const int h = std::min(int(photo.height() / (1.01 + c.shift)), w * 3 / 2);
    const int dy = int(h * c.shift);
    const int step = int(w * c.step);
    const int top = (photo.height() - h - dy) / 2;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList handed;
    for (int k = 0; k < c.cuts; ++k) {
        handed.append(QDir(dir.path()).filePath(QStringLiteral("cut%1.jpg").arg(k + 1)));
        const bool bLower = (k % 2 == 1) != c.firstLower;
        ASSERT_TRUE(photo.copy(step * k, top + (bLower ? dy : 0), w, h).save(handed.last(), "JPG", 92));
    }
    expectWholeRow(QString::fromLatin1(c.road), c.scale, handed, rowOf(QString(), handed));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ZigZagCuts,
    ::testing::Values(ZigZagCase{"Field4ThreeAt12_full", "field-row8", 3, 3, 0.12, false, "stitch", 0},
                      ZigZagCase{"Field4FourAt20_full", "field-row8", 3, 4, 0.20, false, "stitch", 0},
                      ZigZagCase{"Field4FiveAt25_quarter", "field-row8", 3, 5, 0.25, true, "stitch", 2},
                      ZigZagCase{"NtulibFiveAt20_auto_half", "ntulib-row8", 2, 5, 0.20, false, "auto", 1},
                      ZigZagCase{"HelensThreeAt25_facade_half", "helens-row6", 2, 3, 0.25, true, "facade", 1},
                      // Overlapping by a third: the row found blind to the
                      // exposure keeps every cut; a line without some, found
                      // reaching across, once took its place.
                      ZigZagCase{"HelensFiveAt23_auto_quarter", "helens-row6", 2, 5, 0.235, true, "auto", 2, 0.636},
                      ZigZagCase{"HelensFiveAt20_auto_quarter", "helens-row6", 2, 5, 0.20, true, "auto", 2, 0.636},
                      // The snow's straight edge runs through both of two
                      // neighbours: a cut shrunk about a point of it lies on
                      // the other cut, and was set aside as a detail shot
                      // of it though the order joined the two beside each
                      // other by a link their content bears out.
                      ZigZagCase{"HelensFourAt12_half", "helens-row6", 2, 4, 0.124, false, "stitch", 1, 0.636},
                      ZigZagCase{"HelensFourAt12_auto_full", "helens-row6", 2, 4, 0.124, false, "auto", 0, 0.636},
                      ZigZagCase{"HelensFourAt21_auto_quarter", "helens-row6", 2, 4, 0.212, false, "auto", 2, 0.636},
                      ZigZagCase{"HelensFiveAt23_quarter", "helens-row6", 2, 5, 0.235, true, "stitch", 2, 0.636},
                      // The grass of field4 is as fine as the pixels the
                      // witness looks at, and these cuts lie half a pixel
                      // apart there: its corners match nowhere, and the
                      // link between the first two cuts was refuted by
                      // their absence.
                      ZigZagCase{"Field4FiveAt20_half", "field-row8", 3, 5, 0.197, false, "stitch", 1, 35.0 / 55.0}),
    [](const ::testing::TestParamInfo<ZigZagCase> &info) { return std::string(info.param.name); });

// Two cuts of one shared photo, each 60 % of its width and height, the
// second 55 % of a cut's width to the right and `down` of its height lower:
// the registration's search does not reach that far down, the photos'
// features give the offset, and the row of two is kept.
struct CutCase {
    const char *name;
    const char *set;
    int photo; // the photo's place in the set
    double down;
    int scale;
};

void PrintTo(const CutCase &c, std::ostream *os)
{
    *os << c.name;
}

class CutsFarDown : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutsFarDown, AreStitchedAsARow)
{
    const CutCase &c = GetParam();
    const QStringList set = photosOf(QString::fromLatin1(c.set));
    if (set.size() <= c.photo) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    const QImage photo(set.at(c.photo));
    ASSERT_FALSE(photo.isNull()) << set.at(c.photo).toStdString();
    const int w = photo.width() * 6 / 10;
    const int h = photo.height() * 6 / 10;
    const int dx = w * 55 / 100;
    const int dy = int(h * c.down);
    const int top = (photo.height() - h - dy) / 2;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList handed = {QDir(dir.path()).filePath(QStringLiteral("cut1.jpg")),
                                QDir(dir.path()).filePath(QStringLiteral("cut2.jpg"))};
    ASSERT_TRUE(photo.copy(0, top, w, h).save(handed[0], "JPG", 92));
    ASSERT_TRUE(photo.copy(dx, top + dy, w, h).save(handed[1], "JPG", 92));
    expectWholeRow(QStringLiteral("stitch"), c.scale, handed, rowOf(QString(), handed));
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutsFarDown,
                         ::testing::Values(CutCase{"Field4Quarter_full", "field-row8", 3, 0.25, 0},
                                           CutCase{"Field4Quarter_half", "field-row8", 3, 0.25, 1},
                                           CutCase{"NtulibThird_quarter", "ntulib-row8", 2, 0.33, 2}),
                         [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

} // namespace
