// Straightening of short rows through the whole engine: registered views
// of a textured sphere, taken by a level camera that turns about the
// vertical (level or pitched), give a panorama whose vertical is the true
// one.

#include "StitchEngine.h"
#include "support_enginesession.h"
#include "support_spherescene.h"

#include "model/StitchContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

const fixtures::Bgr24 &Texture()
{
    static const fixtures::Bgr24 texture = fixtures::scene(3600, 1800, 83);
    return texture;
}

struct RowCase {
    const char *name;
    int photos;
    double stepDeg;
    double startDeg;
    double pitchDeg;
    int w, h;
    double focal;
};

// The angle (degrees) between the panorama's y axis and the true vertical
// as the photos see it: the true up of every photo carried into the
// panorama by its global transform, averaged. Registration leaves the
// photos slightly at odds with each other; the average is what
// straightening can level.
double PanoramaTilt(const CStitchContext &ctx, const std::vector<fixtures::Rotation> &rotations)
{
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < ctx.m_grid.m_nCols; ++i) {
        const CStitchImage *p = ctx.m_grid.GetAt(i, 0);
        const int k = p->m_strSource.mid(4).toInt(); // "view<k>"
        const fixtures::Rotation &R = rotations[size_t(k)];
        // The world's up in the camera's frame: R^T (0, 1, 0).
        const double up[3] = {R.m[3], R.m[4], R.m[5]};
        const double *G = p->m_mGlobal.m;
        for (int r = 0; r < 3; ++r) {
            sum[r] += G[3 * r] * up[0] + G[3 * r + 1] * up[1] + G[3 * r + 2] * up[2];
        }
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    return std::acos(std::min(1.0, sum[1] / length)) / kDeg;
}

} // namespace

// Before, the up direction of a short row came from the rotation axes of
// photos turned only a little from the first one, and a small registration
// error about a view axis tilted it by up to a degree.
TEST(RowLevel, ShortTurningRowsComeOutLevel)
{
    const RowCase cases[] = {
        {"four photos, 18 degree steps", 4, 18.0, 0.0, 0.0, 640, 480, 800.0},
        {"five photos, 26 degree steps", 5, 26.0, 270.0, 0.0, 320, 240, 400.0},
        // A camera pitched up while it turns: its x axes stay level.
        {"four photos pitched up by 10 degrees", 4, 18.0, 0.0, 10.0, 640, 480, 800.0},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fixtures::Rotation> rotations;
        std::vector<fixtures::Bgr24> views;
        for (int k = 0; k < c.photos; ++k) {
            rotations.push_back(fixtures::viewRotation((c.startDeg + c.stepDeg * k) * kDeg, c.pitchDeg * kDeg, 0.0));
            views.push_back(fixtures::textureSphereView(Texture(), c.w, c.h, c.focal, rotations.back()));
        }
        enginetest::EngineSession session(enginetest::viewPath);
        ASSERT_EQ(0, session.open(STITCH_HORIZONTAL, views));
        enginetest::StitchOutputs out;
        out.cols = c.photos;
        out.rows = 1;
        ASSERT_EQ(STITCH_OK, out.stitch(session.ctx));
        ASSERT_EQ(c.photos, session.ctx->m_grid.m_nCols);
        EXPECT_LE(PanoramaTilt(*session.ctx, rotations), 0.2);
    }
}
