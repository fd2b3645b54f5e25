// The automatic stitch of a closed ring of portrait photos, taken by a
// camera turning about its vertical axis: it finds the ring wherever the
// ring stitch of the same photos closes it, at every size option, and a row
// whose ends do not meet stays a row.

#include "StitchEngine.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_scratch.h"
#include "support_spherescene.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Portrait photos: 192 x 256 (the coarsest level is 48 x 64, as for a
// phone's photos).
constexpr int kPhotoWidth = 192;
constexpr int kPhotoHeight = 256;

double Degrees(double d)
{
    return d * kPi / 180.0;
}

// The angle d brought into -pi .. pi.
double Wrapped(double d)
{
    return std::remainder(d, 2.0 * kPi);
}

// What the panorama shows where the ring closes (longitudes -25 .. -5
// degrees: the overlap of the last photo and the first).
enum class Closing {
    Building, // a building with rows of windows, lit from the side
    Haze,     // nothing but faint sky and bare ground
};

// An outdoor scene all round, as an equirectangular picture 2048 x 1024
// (longitude -180 .. 180 degrees across, latitude 90 .. -90 down): a smooth
// sky with faint clouds over ground strewn with shapes, the horizon 5
// degrees below the eye; and at the closing overlap `closing`.
fixtures::Bgr24 Panorama(Closing closing, double cloudContrast, uint32_t seed)
{
    constexpr int kWidth = 2048;
    constexpr int kHeight = 1024;
    const double horizon = Degrees(-5.0);
    const double closingFrom = Degrees(-27.0);
    const double closingTo = Degrees(-3.0);
    const auto lonOf = [](int x) { return (double(x) / (kWidth - 1) - 0.5) * 2.0 * kPi; };
    const auto latOf = [](int y) { return (0.5 - double(y) / (kHeight - 1)) * kPi; };
    fixtures::Bgr24 image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        const double lat = latOf(y);
        for (int x = 0; x < kWidth; ++x) {
            const double lon = lonOf(x);
            double b, g, r;
            if (lat > horizon) {
                const double v = (lat - horizon) / (kPi / 2 - horizon);
                const double cloud = std::sin(7 * lon + 3 * std::sin(2 * lon)) * std::sin(23 * lat + 1.3) +
                                     0.6 * std::sin(17 * lon + 0.7) * std::cos(31 * lat);
                b = 200 - 40 * v + 255 * cloudContrast * cloud;
                g = 170 - 30 * v + 10 * std::sin(lon) + 255 * cloudContrast * cloud;
                r = 150 - 50 * v + 20 * std::cos(lon) + 255 * cloudContrast * cloud;
            } else {
                const double t = (horizon - lat) / (kPi / 2 + horizon);
                b = 70 - 30 * t;
                g = 100 - 30 * t;
                r = 80 - 30 * t;
            }
            image.set(x, y, uint8_t(std::clamp(b, 0.0, 255.0)), uint8_t(std::clamp(g, 0.0, 255.0)),
                      uint8_t(std::clamp(r, 0.0, 255.0)));
        }
    }
    // Shapes on the ground, wrapping across; none in the haze.
    fixtures::Rng rng(seed);
    const int horizonRow = int((0.5 - horizon / kPi) * (kHeight - 1));
    for (int i = 0; i < 400; ++i) {
        const int cx = rng.uniform(0, kWidth - 1);
        const int cy = rng.uniform(horizonRow, kHeight - 1);
        const int rx = rng.uniform(2, kWidth / 80);
        const int ry = rng.uniform(2, kHeight / 40);
        const auto b = uint8_t(rng.uniform(20, 230));
        const auto g = uint8_t(rng.uniform(20, 230));
        const auto r = uint8_t(rng.uniform(20, 230));
        const double lon = lonOf(cx);
        if (closing == Closing::Haze && lon > closingFrom && lon < closingTo) {
            continue;
        }
        for (int y = std::max(horizonRow, cy - ry); y < std::min(kHeight, cy + ry); ++y) {
            for (int dx = -rx; dx < rx; ++dx) {
                image.set(((cx + dx) % kWidth + kWidth) % kWidth, y, b, g, r);
            }
        }
    }
    if (closing == Closing::Building) {
        // 14 degrees wide, centred 12 degrees left of the first photo's
        // centre, 25 degrees tall; a window every 2 degrees across and 3 up.
        const double centre = Degrees(-12.0);
        const double half = Degrees(7.0);
        const double top = Degrees(25.0);
        for (int y = 0; y < kHeight; ++y) {
            const double lat = latOf(y);
            if (lat > top || lat < horizon - 0.05) {
                continue;
            }
            for (int x = 0; x < kWidth; ++x) {
                const double d = Wrapped(lonOf(x) - centre);
                if (std::fabs(d) > half) {
                    continue;
                }
                const double wx = std::fmod((d + half) * 180 / kPi, 2.0);
                const double wy = std::fmod((top - lat) * 180 / kPi, 3.0);
                const bool window = wx > 0.6 && wx < 1.5 && wy > 0.8 && wy < 2.2;
                const double v = window ? 40.0 : 180.0;
                image.set(x, y, uint8_t(v * 0.9), uint8_t(v * 0.95), uint8_t(v));
            }
        }
    }
    return image;
}

struct RingCase {
    const char *name;
    Closing closing;
    double cloudContrast;
    uint32_t seed;     // of the shapes on the ground
    int count;         // photos round the full circle, evenly turned
    double fov;        // horizontal field of view, degrees
    int left;          // photos taken (the last ones left out: an open row)
    int layout;        // what the automatic stitch finds
    bool ringStitched; // the ring stitch of the photos closes
};

void PrintTo(const RingCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<fixtures::Bgr24> Photos(const RingCase &c)
{
    const fixtures::Bgr24 panorama = Panorama(c.closing, c.cloudContrast, c.seed);
    const double focal = 0.5 * kPhotoWidth / std::tan(Degrees(c.fov) / 2);
    std::vector<fixtures::Bgr24> photos;
    for (int k = 0; k < c.left; ++k) {
        photos.push_back(fixtures::textureSphereView(panorama, kPhotoWidth, kPhotoHeight, focal,
                                                     fixtures::viewRotation(2.0 * kPi * k / c.count, 0.0, 0.0)));
    }
    return photos;
}

class AutoRing : public ::testing::TestWithParam<RingCase> {};

} // namespace

TEST_P(AutoRing, IsFoundWhereTheRingStitchClosesIt)
{
    const RingCase &c = GetParam();
    const std::vector<fixtures::Bgr24> photos = Photos(c);
    const int n = int(photos.size());
    {
        enginetest::EngineSession s(enginetest::viewPath);
        s.hold(photos);
        ASSERT_TRUE(s.create(STITCH_360, 2));
        ASSERT_EQ(s.handOver(), 0);
        enginetest::StitchOutputs out;
        out.cols = n;
        out.rows = 1;
        ASSERT_EQ(out.arrange(s.ctx, s.paths), 0);
        QStringList kept;
        EXPECT_EQ(out.stitch(s.ctx, &kept), c.ringStitched ? 0 : STITCH_E_NOLAYOUT);
        EXPECT_TRUE(kept.isEmpty()) << kept.join(' ').toStdString();
    }
    // The ring is looked for at the coarsest level, the same at every size;
    // the stitch that follows differs.
    for (const int scale : {2, 1, 0}) {
        SCOPED_TRACE(scale);
        enginetest::EngineSession s(enginetest::viewPath);
        s.hold(photos);
        ASSERT_TRUE(s.create(STITCH_HORIZONTAL, scale));
        enginetest::AutoOutputs out{n, 1};
        ASSERT_EQ(s.stitchAuto(out), 0);
        EXPECT_EQ(out.layout, c.layout);
        EXPECT_EQ(out.cols, n);
        EXPECT_EQ(out.rows, 1);
        EXPECT_EQ(s.paths.size(), n);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rings, AutoRing,
    ::testing::Values(
        // The building's rows of windows stand taller in the photo that sees
        // them nearer its edge: no plain offset lines them up.
        RingCase{"BuildingAtTheEnds", Closing::Building, 0.0, 1u, 12, 50.0, 12, STITCH_360, true},
        // Bare ground under a sky whose clouds barely show: as faint as the
        // ring stitch still closes (without them it does not).
        RingCase{"HazeAtTheEnds", Closing::Haze, 0.01, 1u, 12, 50.0, 12, STITCH_360, true},
        // The last two photos left out: the ends are 90 degrees apart. A
        // plain offset leaving a sliver of sky and horizon along both edges
        // correlates well enough, but pins nothing across the seam.
        RingCase{"OpenRow", Closing::Building, 0.0, 1u, 12, 50.0, 10, STITCH_HORIZONTAL, false},
        RingCase{"OpenRowEndsOfSkyAndHorizon", Closing::Building, 0.0, 3u, 12, 50.0, 10, STITCH_HORIZONTAL, false},
        // Two photos short of thirteen: the row run's own closing offset
        // lines the ends up over sky and horizon alone.
        RingCase{"OpenRowOfElevenEndsOfSky", Closing::Building, 0.0, 1u, 13, 50.0, 11, STITCH_HORIZONTAL, false}),
    [](const ::testing::TestParamInfo<RingCase> &info) { return std::string(info.param.name); });
