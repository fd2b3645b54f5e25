// The `workflow` probe command with the real engine on the shared photo
// sets: the saved file is the cropped result, saturation -100 saves a grey
// picture, and a save into a read-only folder fails with the writer's
// message and leaves the old file as it was.

#include "support_scratch.h"

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

// Without the capability to override file permissions, so a read-only folder stays read-only for root.
ProbeRun runWorkflow(const QStringList &args)
{
    return runProbe(QStringLiteral("workflow"), args, {600000, false, true});
}

// Runs the probe's workflow command. As root, the probe runs without the
// power to override file permissions, so that read-only stays read-only.
[[maybe_unused]] bool isGrey(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TEST(ProbeWorkflow, SavesTheCroppedResultOfARealRow)
{
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        GTEST_SKIP() << "setpriv is needed to run the probe as root without overriding permissions";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char *set;
        QStringList extra;
        bool grey;
    };
    const Row rows[] = {
        {"weir-row3", {}, false},
        {"weir-row3", {QStringLiteral("--saturation"), QStringLiteral("-100")}, true},
        {"field-row8", {QStringLiteral("--contrast"), QStringLiteral("20")}, false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.set) + " " + row.extra.join(QLatin1Char(' ')).toStdString());
        const QStringList photos = photosOf(QString::fromLatin1(row.set));
        ASSERT_FALSE(photos.isEmpty());
        const QString out = dir.filePath(QStringLiteral("out%1.png").arg(n++));
        const ProbeRun run = runWorkflow(QStringList{"--mode", "0", "--scale", "1", "--out", out} + row.extra + photos);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        ASSERT_EQ(run.json.value(QStringLiteral("code")).toInt(-1), 0);
        EXPECT_TRUE(run.json.value(QStringLiteral("saved")).toBool())
            << run.json.value("error").toString().toStdString();
        const QImage written(out);
        EXPECT_EQ(written.width(), run.json.value(QStringLiteral("width")).toInt());
        EXPECT_EQ(written.height(), run.json.value(QStringLiteral("height")).toInt());
        EXPECT_GT(written.width(), written.height()) << "a row is wider than high";
        EXPECT_EQ(isGrey(written), row.grey);
    }
}

TEST(ProbeWorkflow, ASaveIntoAReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        GTEST_SKIP() << "setpriv is needed to run the probe as root without overriding permissions";
    }
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    ASSERT_FALSE(photos.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString out = locked + QStringLiteral("/pano.jpg");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old panorama");
    }
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const ProbeRun run = runWorkflow(QStringList{"--mode", "0", "--scale", "1", "--out", out} + photos);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(-1), 0);
    EXPECT_FALSE(run.json.value(QStringLiteral("saved")).toBool(true));
    EXPECT_FALSE(run.json.value(QStringLiteral("error")).toString().isEmpty());
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old panorama"));
}
