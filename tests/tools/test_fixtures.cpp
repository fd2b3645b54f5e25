// The shared fixtures must be what the other tests take them for.

#include "support_fixtures.h"
#include "support_imagecompare.h"
#include "support_scratch.h"

#include <QDir>

#include <cstdlib>
#include <cstring>

using namespace fixtures;

TEST(Fixtures, RowsArePaddedToFourBytes)
{
    // Widths 1 to 7 cover every remainder of 3w modulo 4; the stride is the next multiple of 4, so
    // w = 5 gives 15 bytes padded to 16.
    for (int w : {1, 2, 3, 4, 5, 7}) {
        Bgr24 img(w, 2);
        EXPECT_EQ(img.stride % 4, 0) << w;
        EXPECT_GE(img.stride, 3 * w) << w;
        EXPECT_LT(img.stride, 3 * w + 4) << w;
    }
}

TEST(Fixtures, GeneratorsAreRepeatable)
{
    EXPECT_TRUE(sameBgr(scene(64, 48, 7), scene(64, 48, 7)));
    // Changing only the seed must change the scene.
    EXPECT_FALSE(sameBgr(scene(64, 48, 7), scene(64, 48, 8)));
    EXPECT_TRUE(sameBgr(noise(9, 5, 3), noise(9, 5, 3)));
}

TEST(Fixtures, ComparisonHonoursToleranceAndNamesThePixel)
{
    Bgr24 a = solid(5, 3, 10, 20, 30);
    Bgr24 b = a;
    // One value at (4, 2) moves by 2, so a tolerance of 2 passes, 1 fails, and the message names
    // that pixel.
    b.set(4, 2, 12, 20, 30);
    EXPECT_TRUE(sameBgr(a, b, 2));
    const auto result = sameBgr(a, b, 1);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("(4, 2)"), std::string::npos) << result.message();
}

TEST(Fixtures, CropMatchesSource)
{
    const Bgr24 s = scene(40, 30, 1);
    const Bgr24 c = crop(s, 5, 7, 10, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Three bytes is one pixel, so this compares every channel at the offset (5, 7).
            ASSERT_EQ(0, memcmp(c.at(x, y), s.at(x + 5, y + 7), 3));
        }
    }
}

TEST(Fixtures, CacheHomeIsPrivateAndRestored)
{
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    {
        ScopedCacheHome home;
        // The variable holds the folder in the local 8-bit encoding, so the path is encoded before
        // it is compared.
        EXPECT_EQ(qgetenv("XDG_CACHE_HOME"), QFile::encodeName(home.path()));
        EXPECT_TRUE(QDir(home.path()).exists());
    }
    EXPECT_EQ(qgetenv("XDG_CACHE_HOME"), before);
}

TEST(Fixtures, SharedPhotoSetsAreFound)
{
    const QString dir = panoramaSet(QStringLiteral("weir-row3"));
    // Unlike the tests that skip without the sets, this one fails when they are missing.
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(QDir(dir).exists(QStringLiteral("weir_1.jpg")));
    EXPECT_TRUE(panoramaSet(QStringLiteral("no-such-set")).isEmpty());
}
