// A layout the real engine refuses reaches the window naming the two photos
// it could not join, whichever step refused it: a tile grid with one photo
// of another scene among its tiles (refused by the arrangement: no grid
// shape holds seven photos) names the stray, and two photos of the sunset
// row that do not overlap (refused by the stitch, as a row or as a column)
// name both. The stray is a photo of another shared set resized to the
// grid's photo size, and the column's photos are the row's turned a quarter,
// made here in a temporary folder. Quarter size shows every case.

#include "StitchEngine.h"
#include "support_scratch.h"
#include "vtpanoramaproject.h"
#include "vtphotoreader.h"
#include "vtstitchmessages.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// weir-row3's first photo (as its file stores it) resized to the size of
// `like`, written into `dir` as stray.jpg.
QString strayLike(const QString &dir, const QString &like)
{
    const QStringList weir = fixtures::panoramaPhotos(QStringLiteral("weir-row3"));
    const QSize size = QImageReader(like).size();
    if (weir.isEmpty() || !size.isValid()) {
        return {};
    }
    QImageReader reader(weir.first());
    reader.setAutoTransform(false);
    const QString stray = QDir(dir).filePath(QStringLiteral("stray.jpg"));
    const QImage image = reader.read();
    if (image.isNull() || !image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(stray, "JPG", 95)) {
        return {};
    }
    return stray;
}

// The photos handed over, made in `dir`; none when the sets are not here.
using Photos = std::function<QStringList(const QString &dir)>;

QStringList gridWithStray(const QString &dir, bool strayFirst)
{
    const QStringList grid = fixtures::panoramaPhotos(QStringLiteral("budapest-map-grid6"));
    const QString stray = grid.isEmpty() ? QString() : strayLike(dir, grid.first());
    if (stray.isEmpty()) {
        return {};
    }
    return strayFirst ? QStringList{stray} + grid : grid + QStringList{stray};
}

QStringList sunFirstAndThird(const QString &dir, bool turned)
{
    const QStringList sun = fixtures::panoramaPhotos(QStringLiteral("sun-row5"));
    if (sun.size() != 5) {
        return {};
    }
    QStringList photos{sun[0], sun[2]};
    if (!turned) {
        return photos;
    }
    // sun1 on top.
    for (QString &path : photos) {
        const QString out = QDir(dir).filePath(QFileInfo(path).fileName());
        if (!QImage(path).transformed(QTransform().rotate(90)).save(out, "JPG", 95)) {
            return {};
        }
        path = out;
    }
    return photos;
}

struct RefusalCase {
    const char *name;
    int mode;
    Photos photos;
    // The file names the message gives, in either order: each is the start
    // of one of them.
    const char *named[2];
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class LayoutRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LayoutRefusal, TheWindowsMessageNamesThePhotosTheEngineCouldNotJoin)
{
    const RefusalCase &c = GetParam();
    fixtures::ScopedCacheHome cache;
    VtPhotoReader::installAllocationLimit();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList photos = c.photos(dir.path());
    if (photos.isEmpty()) {
        GTEST_SKIP() << "the shared photo sets are not here";
    }

    VtPanoramaProject project;
    project.newEngine(static_cast<VtStitch::Mode>(c.mode), VtStitch::Quarter);
    int error = 0;
    ASSERT_FALSE(project.stitch(photos, nullptr, &error));
    ASSERT_EQ(error, STITCH_E_NOLAYOUT);
    const VtStitchFailure failure = project.stitchFailure();
    const QString a = QFileInfo(failure.unjoinedPhoto).fileName();
    const QString b = QFileInfo(failure.unjoinedNeighbour).fileName();
    ASSERT_TRUE(photos.contains(failure.unjoinedPhoto)) << failure.unjoinedPhoto.toStdString();
    ASSERT_TRUE(photos.contains(failure.unjoinedNeighbour)) << failure.unjoinedNeighbour.toStdString();
    const QString first = QString::fromLatin1(c.named[0]);
    const QString second = QString::fromLatin1(c.named[1]);
    EXPECT_TRUE((a.startsWith(first) && b.startsWith(second)) || (a.startsWith(second) && b.startsWith(first)))
        << a.toStdString() << " " << b.toStdString();

    // The mode's own text, then the link.
    const QString message = VtStitchMessages::stitchErrorText(error, c.mode, failure);
    EXPECT_EQ(message, VtStitchMessages::stitchErrorText(error, c.mode) +
                           QStringLiteral(" %1 could not be joined to %2.").arg(a, b));
    project.deleteEngine();
}

INSTANTIATE_TEST_SUITE_P(Sets, LayoutRefusal,
                         ::testing::Values(RefusalCase{"GridWithAStrayFirst",
                                                       STITCH_TILE,
                                                       [](const QString &dir) { return gridWithStray(dir, true); },
                                                       {"stray.jpg", "budapest"}},
                                           RefusalCase{"GridWithAStrayLast",
                                                       STITCH_TILE,
                                                       [](const QString &dir) { return gridWithStray(dir, false); },
                                                       {"stray.jpg", "budapest"}},
                                           RefusalCase{"SunFirstAndThirdAsARow",
                                                       STITCH_HORIZONTAL,
                                                       [](const QString &dir) { return sunFirstAndThird(dir, false); },
                                                       {"sun1.jpg", "sun3.jpg"}},
                                           RefusalCase{"SunFirstAndThirdAsAColumn",
                                                       STITCH_VERTICAL,
                                                       [](const QString &dir) { return sunFirstAndThird(dir, true); },
                                                       {"sun1.jpg", "sun3.jpg"}}),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
