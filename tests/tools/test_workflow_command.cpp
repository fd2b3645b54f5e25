// The probe's workflow command over the scripted fake engine: stitch, adjust
// and save through the worker threads, what it prints, and a save that fails
// without touching the old file. (The runs on real photo sets use the real
// engine.)

#include "probe.h"
#include "support_fakeengine.h"
#include "support_probecommand.h"
#include "support_scratch.h"
#include "support_workers.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using probetest::CommandRun;

// Runs the workflow command inside this test process, so it works on the fake engine that SetUp
// scripts through fakeengine::reset.
CommandRun runWorkflow(const QStringList &args)
{
    return probetest::runCommandInProcess("workflow", args);
}

class WorkflowCommand : public ::testing::Test {
protected:
    // Gives every test two 480 x 400 photos on disk and a fresh script whose stitch returns a 100
    // x 50 picture with the crop (5, 5, 95, 45).
    void SetUp() override
    {
        workertesting::application();
        ASSERT_TRUE(m_dir.isValid());
        for (int i = 0; i < 2; ++i) {
            QImage photo(480, 400, QImage::Format_RGB888);
            photo.fill(Qt::darkCyan);
            m_photos << m_dir.filePath(QStringLiteral("p%1.png").arg(i));
            ASSERT_TRUE(QImageWriter(m_photos.last()).write(photo));
        }
        // Each test starts from a freshly reset script, so codes pushed by one test, as
        // AFailedStitchSavesNothing does, are not left for the next.
        fakeengine::Script &s = fakeengine::reset();
        // A colourful 100 x 50 panorama whose valid area is 90 x 40.
        QImage result(100, 50, QImage::Format_RGB888);
        result.fill(QColor(200, 120, 40));
        // The left half is blue and the right half orange, so the unadjusted result has colour and
        // the grey check fails on it unless saturation flattened both hues.
        for (int x = 0; x < 50; ++x) {
            for (int y = 0; y < 50; ++y) {
                result.setPixelColor(x, y, QColor(30, 90, 220));
            }
        }
        s.stitch.image = result;
        // The crop spans x 5 to 95 and y 5 to 45, which is the 90 x 40 size the tests expect from
        // the saved file.
        s.stitch.crop = {5, 5, 95, 45};
    }

    // Builds mode 0, scale 1 and the output path, then any extra options, with the photos always
    // last.
    QStringList args(const QString &out, const QStringList &extra = {}) const
    {
        return QStringList{QStringLiteral("--mode"), QStringLiteral("0"),     QStringLiteral("--scale"),
                           QStringLiteral("1"),      QStringLiteral("--out"), out} +
               extra + m_photos;
    }

    fixtures::ScopedCacheHome m_cache;
    QTemporaryDir m_dir;
    QStringList m_photos;
};

} // namespace

TEST_F(WorkflowCommand, StitchesAdjustsAndSavesTheCroppedResult)
{
    struct Row {
        const char *name;
        QStringList extra;
        bool grey;
    };
    const Row rows[] = {
        {"as stitched", {}, false},
        {"saturation -100", {QStringLiteral("--saturation"), QStringLiteral("-100")}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows write the same path; removing it first makes each row's checks read the file
        // written by its own run.
        const QString out = m_dir.filePath(QStringLiteral("out.png"));
        QFile::remove(out);
        const CommandRun run = runWorkflow(args(out, row.extra));
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(-1), 0);
        // The reported size is the crop's, not the 100 x 50 stitch.
        EXPECT_EQ(run.json.value(QStringLiteral("width")).toInt(), 90);
        EXPECT_EQ(run.json.value(QStringLiteral("height")).toInt(), 40);
        EXPECT_TRUE(run.json.value(QStringLiteral("saved")).toBool());
        EXPECT_EQ(run.json.value(QStringLiteral("error")).toString(), QString());
        const QImage written(out);
        ASSERT_EQ(written.size(), QSize(90, 40));
        // Stays true only while every pixel has equal red, green and blue.
        bool grey = true;
        for (int y = 0; y < written.height(); ++y) {
            for (int x = 0; x < written.width(); ++x) {
                const QRgb p = written.pixel(x, y);
                grey = grey && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
            }
        }
        EXPECT_EQ(grey, row.grey);
    }
    // After both runs no engine context may be left alive.
    EXPECT_EQ(fakeengine::record().liveContexts, 0) << "the command releases the engine";
}

TEST_F(WorkflowCommand, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    const QString locked = m_dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString out = locked + QStringLiteral("/old.png");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    // Owner read and execute only: the folder can be listed, but no file in it can be created or
    // replaced.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    CommandRun run;
    {
        // Within this scope the thread gives up overriding file permissions, so even as root the
        // folder stays read-only; when it cannot, write access is restored before skipping so the
        // temporary folder can still be removed.
        workertesting::ScopedNoPermissionOverride asAUser;
        if (!asAUser.holds()) {
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "this thread cannot give up overriding file permissions";
        }
        run = runWorkflow(args(out));
    }
    // Write access comes back before any assertion, so a failing ASSERT still leaves the folder
    // removable.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The command still exits 0; the failed save shows only as saved false with a non-empty error.
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(-1), 0);
    EXPECT_FALSE(run.json.value(QStringLiteral("saved")).toBool(true));
    EXPECT_FALSE(run.json.value(QStringLiteral("error")).toString().isEmpty());
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old file"));
}

TEST_F(WorkflowCommand, AFailedStitchSavesNothing)
{
    // The stitch answers STITCH_E_NOLAYOUT; the exit code stays 0 while "code" carries the
    // engine's error.
    fakeengine::script().pushCodes(fakeengine::Op::Stitch, {STITCH_E_NOLAYOUT});
    const QString out = m_dir.filePath(QStringLiteral("never.png"));
    const CommandRun run = runWorkflow(args(out));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), STITCH_E_NOLAYOUT);
    EXPECT_FALSE(run.json.value(QStringLiteral("saved")).toBool(true));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(WorkflowCommand, RefusesBadOptions)
{
    const QString out = m_dir.filePath(QStringLiteral("x.png"));
    // Each list breaks a rule: mode 4 (also without --out), scale 2, saturation -101 just below
    // -100, no --out, or no photos; every one must end with exit code 2.
    for (const QStringList &bad :
         {QStringList{QStringLiteral("--mode"), QStringLiteral("4")} + m_photos,
          QStringList{QStringLiteral("--scale"), QStringLiteral("2"), QStringLiteral("--out"), out} + m_photos,
          QStringList{QStringLiteral("--saturation"), QStringLiteral("-101"), QStringLiteral("--out"), out} + m_photos,
          m_photos, QStringList{QStringLiteral("--out"), out}}) {
        SCOPED_TRACE(bad.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(runWorkflow(bad).exitCode, 2);
    }
}
