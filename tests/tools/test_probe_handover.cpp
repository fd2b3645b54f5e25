// The real engine over the program's engine host, which hands it the host's
// own block of a photo for every load: after a stitch in every layout each
// photo the host keeps is still exactly as decoded (so nothing the engine
// did reached the photos that later loads, refits and the next stitch
// read), and once the context is gone the engine has given back every load.

#include "support_host.h"
#include "support_stitch.h"

#include "support_probe.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

namespace {

using probetest::photosOf;

struct HandoverCase {
    const char *set;
    int mode;
    int scale;
};

} // namespace

TEST(ProbeHandover, StitchingLeavesEveryPhotoAsDecodedAndGivesEveryLoadBack)
{
    const fixtures::ScopedCacheHome cache;
    const HandoverCase cases[] = {
        {"weir-row3", STITCH_HORIZONTAL, SCALE_HALF},
        {"weir-column3", STITCH_VERTICAL, SCALE_HALF},
        {"parrington-ring18", STITCH_360, SCALE_QUARTER},
        {"budapest-map-grid6", STITCH_TILE, SCALE_QUARTER},
    };
    for (const HandoverCase &c : cases) {
        SCOPED_TRACE(c.set);
        const QStringList photos = photosOf(QString::fromLatin1(c.set));
        ASSERT_FALSE(photos.isEmpty());
        const int heldBefore = VtEngineHost::heldLoads();
        {
            probe::HostedStitch run;
            ASSERT_EQ(probe::stitchPhotos(c.mode, c.scale, photos, run), probe::StitchFailure::None)
                << run.message.toStdString();
            ASSERT_NE(run.result, nullptr);
            probe::EngineHost fresh;
            for (const QString &path : run.paths) {
                ASSERT_TRUE(fresh.decode(path, c.scale)) << path.toStdString();
                EXPECT_EQ(run.host.photo(path), fresh.photo(path)) << path.toStdString();
            }
        }
        EXPECT_EQ(VtEngineHost::heldLoads(), heldBefore);
    }
}
