// The probe's facade command over the scripted fake engine: its options and
// the JSON it prints. (The runs on real photo sets use the real engine.)

#include "probe.h"
#include "support_fakeengine.h"
#include "support_probecommand.h"
#include "support_scratch.h"

#include <QDir>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using probetest::CommandRun;

// Runs the command in this process, so the fake engine's script and record apply to it.
CommandRun runFacade(const QStringList &args)
{
    return probetest::runCommandInProcess("facade", args);
}

} // namespace

TEST(FacadeCommand, PrintsTheResultTheOrderAndTheControlPointRecords)
{
    fixtures::ScopedCacheHome cache;
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        // Widths of 480 and 500 make the two photos tell apart in the area sizes: 500 x 400 halved
        // is the 250 x 200 of sizeA.
        QImage photo(480 + 20 * i, 400, QImage::Format_RGB888);
        photo.fill(Qt::darkCyan);
        paths << dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(QImageWriter(paths.last()).write(photo));
    }
    fakeengine::Script &s = fakeengine::reset();
    // The engine hands back photo 1 first, so "order" and the area's side A both start with
    // paths[1].
    s.arrangeOrder = {1, 0};
    QImage result(100, 50, QImage::Format_RGB888);
    result.fill(Qt::yellow);
    s.stitch.image = result;
    // The crop reads as left, top, right, bottom, while "valid" prints x, y, width and height: 95
    // - 5 = 90 and 45 - 5 = 40, which is also the size of the written file.
    s.stitch.crop = {5, 5, 95, 45};
    // One overlap with one seam gives exactly one area record.
    s.stitch.overlaps = {RECT{40, 0, 60, 50}};
    s.stitch.seams = {std::vector<uint16_t>{3, 0, 1}};
    const QString out = dir.filePath(QStringLiteral("out.png"));

    // --out makes the command write the cropped result and report "written".
    const CommandRun run = runFacade({QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--scale"),
                                      QStringLiteral("1"), QStringLiteral("--out"), out, paths[0], paths[1]});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), 0);
    EXPECT_EQ(run.json.value(QStringLiteral("size")).toArray(), (QJsonArray{100, 50}));
    EXPECT_EQ(run.json.value(QStringLiteral("valid")).toArray(), (QJsonArray{5, 5, 90, 40}));
    EXPECT_EQ(run.json.value(QStringLiteral("order")).toArray(), (QJsonArray{paths[1], paths[0]}));
    const QJsonArray areas = run.json.value(QStringLiteral("areas")).toArray();
    ASSERT_EQ(areas.size(), 1);
    const QJsonObject area = areas.at(0).toObject();
    EXPECT_EQ(area.value(QStringLiteral("recordStatus")).toInt(), 0);
    EXPECT_EQ(area.value(QStringLiteral("sizeA")).toArray(), (QJsonArray{250, 200})) << "photo 1 at half size";
    EXPECT_EQ(area.value(QStringLiteral("sizeB")).toArray(), (QJsonArray{240, 200}));
    EXPECT_TRUE(run.json.value(QStringLiteral("written")).toBool());
    EXPECT_EQ(QImage(out).size(), QSize(90, 40));
    // Zero live contexts shows that every context the command created was destroyed before it
    // returned.
    EXPECT_EQ(fakeengine::record().liveContexts, 0) << "the command releases the engine";
}

TEST(FacadeCommand, ReportsTheCodeOfARefusedStitchAndRejectsBadOptions)
{
    fixtures::ScopedCacheHome cache;
    fakeengine::reset();
    QTemporaryDir dir;
    // The two files are never written; the command still exits 0 and carries the engine's refusal
    // in "code", with no "size" because there is no result.
    const CommandRun missing =
        runFacade({QStringLiteral("--mode"), QStringLiteral("2"), dir.filePath("a.jpg"), dir.filePath("b.jpg")});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.json.value(QStringLiteral("code")).toInt(), STITCH_E_BADINPUT);
    EXPECT_FALSE(missing.json.contains(QStringLiteral("size")));

    // Each of these lists must make the command itself return 2, which is a different outcome from
    // an engine code in the JSON.
    for (const QStringList &bad : {QStringList{"--mode", "4", "x.jpg"}, QStringList{"--scale", "half", "x.jpg"},
                                   QStringList{"--mode", "0"}, QStringList{"--colour", "1", "x.jpg"}}) {
        ::testing::internal::CaptureStderr();
        // Stderr is captured only to keep the usage text out of the test log, and the capture is
        // then thrown away.
        EXPECT_EQ(probe::registry().at("facade").command(bad), 2) << qPrintable(bad.join(' '));
        ::testing::internal::GetCapturedStderr();
    }
}

// A refused layout prints the two photos the engine could not join, and the
// window's message names them.
TEST(FacadeCommand, ARefusedLayoutPrintsTheLinkTheEngineNamed)
{
    fixtures::ScopedCacheHome cache;
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        QImage photo(480, 400, QImage::Format_RGB888);
        photo.fill(Qt::darkCyan);
        paths << dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(QImageWriter(paths.last()).write(photo));
    }
    fakeengine::Script &s = fakeengine::reset();
    // The next Stitch call returns STITCH_E_NOLAYOUT instead of a result.
    s.pushCodes(fakeengine::Op::Stitch, {STITCH_E_NOLAYOUT});
    // The link stays in the order the engine named it (p1 first), while the message uses the file
    // names only.
    s.failedLinkA = paths[1];
    s.failedLinkB = paths[0];
    const CommandRun run = runFacade({QStringLiteral("--mode"), QStringLiteral("1"), paths[0], paths[1]});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), STITCH_E_NOLAYOUT);
    EXPECT_EQ(run.json.value(QStringLiteral("failed_link")).toArray(), (QJsonArray{paths[1], paths[0]}));
    const QString message = run.json.value(QStringLiteral("message")).toString();
    // Only the tail is checked, because the start of the message is not fixed here.
    EXPECT_TRUE(message.endsWith(QStringLiteral("try another stitch mode. p1.png could not be joined to p0.png.")))
        << message.toStdString();
}

TEST(FacadeCommand, ThePairOfSpreadSizesIsRefusedBeforeTheEngine)
{
    const QString set = fixtures::panoramaSet(QStringLiteral("exposure-size-mismatch2"));
    // The test skips instead of failing when the shared sets are absent.
    if (set.isEmpty()) {
        GTEST_SKIP() << "the shared photo sets are not here";
    }
    fixtures::ScopedCacheHome cache;
    fakeengine::reset();
    const QDir dir(set);
    const CommandRun run =
        runFacade({QStringLiteral("--scale"), QStringLiteral("1"), dir.filePath(QStringLiteral("exposure_error_1.jpg")),
                   dir.filePath(QStringLiteral("exposure_error_2.jpg"))});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), STITCH_E_SIZEDIFFER);
    // Only Create and Destroy reach the engine: the size check refuses the pair before any stitch
    // call.
    EXPECT_EQ(fakeengine::record().calls, (std::vector<std::string>{"Create", "Destroy"}));
}
