// The probe's `thumbs` command: a folder in the photo-selection grid
// offscreen, each file's state and the grab.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QJsonObject runThumbs(const QStringList &args, int *exitCode)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SKYLACE_PROBE), QStringList{QStringLiteral("thumbs")} + args);
    *exitCode = -1;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(3000);
        return {};
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

TEST(ProbeThumbs, ReportsEachFileAsThumbnailOrErrorAndGrabsTheGrid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("good.jpg"))));
    QFile bad(dir.filePath(QStringLiteral("words.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no picture here");
    bad.close();
    const QString grab = dir.filePath(QStringLiteral("grid.png"));

    int exitCode = 0;
    const QJsonObject out = runThumbs({dir.path(), QStringLiteral("--grab"), grab}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(out.value(QStringLiteral("count")).toInt(), 2);
    const QJsonArray files = out.value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 2);
    const QJsonObject good = files.at(0).toObject();
    EXPECT_EQ(good.value(QStringLiteral("name")).toString(), QStringLiteral("good.jpg"));
    EXPECT_EQ(good.value(QStringLiteral("state")).toString(), QStringLiteral("thumbnail"));
    EXPECT_EQ(good.value(QStringLiteral("width")).toInt(), 160);
    EXPECT_EQ(good.value(QStringLiteral("height")).toInt(), 90);
    EXPECT_EQ(files.at(1).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("error"));
    EXPECT_GT(out.value(QStringLiteral("peakMemoryMiB")).toDouble(), 0.0);
    EXPECT_FALSE(QImage(grab).isNull());

    EXPECT_EQ(runThumbs({}, &exitCode), QJsonObject());
    EXPECT_EQ(exitCode, 2);
}
