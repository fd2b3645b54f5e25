// The probe's `view` command: an image in the viewer widget offscreen, its
// fit, zoom range and grab, and the command line it refuses.

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ViewRun {
    int exitCode = -1;
    QJsonObject json;
    QByteArray err;
};

ViewRun runView(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SKYLACE_PROBE), QStringList{QStringLiteral("view")} + args);
    ViewRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(3000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

TEST(ProbeView, LargeImageIsFittedAndCentredOnTheDarkGround)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(2000, 1000, QImage::Format_RGB32);
    image.fill(QColor(230, 200, 40));
    const QString input = dir.filePath(QStringLiteral("wide.png"));
    const QString grab = dir.filePath(QStringLiteral("grab.png"));
    ASSERT_TRUE(image.save(input));

    const ViewRun run =
        runView({input, QStringLiteral("--size"), QStringLiteral("400x300"), QStringLiteral("--grab"), grab});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const double fit = static_cast<float>(400.0 / 2000.0);
    EXPECT_EQ(run.json.value(QStringLiteral("scale")).toDouble(), fit);
    EXPECT_EQ(run.json.value(QStringLiteral("min")).toDouble(), fit);
    EXPECT_EQ(run.json.value(QStringLiteral("max")).toDouble(), 10.0);
    EXPECT_EQ(run.json.value(QStringLiteral("fit")).toString(), QStringLiteral("window"));

    const QImage shot(grab);
    ASSERT_EQ(shot.size(), QSize(400, 300));
    const QColor ground(34, 34, 34);
    // Shown 400 × 200, centred: dark bands of 50 above and below.
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(230, 200, 40));
    EXPECT_EQ(shot.pixelColor(5, 60), QColor(230, 200, 40));
    EXPECT_EQ(shot.pixelColor(200, 20), ground);
    EXPECT_EQ(shot.pixelColor(200, 280), ground);

    const ViewRun zoomed = runView({input, QStringLiteral("--size"), QStringLiteral("400x300"), QStringLiteral("--fit"),
                                    QStringLiteral("original"), QStringLiteral("--zoom-in"), QStringLiteral("2")});
    ASSERT_EQ(zoomed.exitCode, 0) << zoomed.err.toStdString();
    EXPECT_EQ(zoomed.json.value(QStringLiteral("scale")).toDouble(),
              static_cast<float>(1.2 * static_cast<double>(1.2f)));
    EXPECT_EQ(zoomed.json.value(QStringLiteral("fit")).toString(), QStringLiteral("free"));
}

TEST(ProbeView, RefusesBadArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString input = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(image.save(input));
    const QStringList bad[] = {
        {},
        {dir.filePath(QStringLiteral("missing.png"))},
        {input, QStringLiteral("--size"), QStringLiteral("0x5")},
        {input, QStringLiteral("--size"), QStringLiteral("wide")},
        {input, QStringLiteral("--fit"), QStringLiteral("sideways")},
        {input, QStringLiteral("--zoom-in"), QStringLiteral("-1")},
        {input, QStringLiteral("--colour"), QStringLiteral("red")},
    };
    for (const QStringList &args : bad) {
        const ViewRun run = runView(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
}
