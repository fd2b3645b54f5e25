// Each context's scratch folder of its own under the shared root: contexts
// of one or several processes never meet, folders of dead processes are
// swept away, live ones never; a cache that cannot be written or is full is
// reported as such.

#include "StitchEngine.h"
#include "image/ScratchFolder.h"
#include "model/StitchContext.h"
#include "support_enginesession.h"
#include "support_scratch.h"
#include "support_stitchviews.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <future>
#include <vector>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using enginetest::EngineSession;
using enginetest::StitchOutputs;

std::vector<fixtures::Bgr24> Views()
{
    return stitchtest::RenderViews(stitchtest::RowViews(3));
}

// The scratch files a stitched context's records point at.
QStringList SlotFiles(const EngineSession &s)
{
    QStringList files;
    for (int i = 0; i < s.ctx->m_grid.m_nCount; ++i) {
        const CStitchImage &r = s.at(i);
        for (int slot : {r.m_slots[ComposeSlot::Image], r.m_slots[ComposeSlot::Mask], r.m_slots[ComposeSlot::Map]}) {
            if (slot >= 0) {
                files << s.ctx->m_scratch.GetSlotPath(slot);
            }
        }
    }
    return files;
}

bool AllExist(const QStringList &files)
{
    for (const QString &f : files) {
        if (!QFileInfo::exists(f)) {
            return false;
        }
    }
    return !files.isEmpty();
}

QStringList Subfolders(const QString &root)
{
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A folder under the root as a context of an ended process leaves it.
QString AbandonedFolder(const QString &root, const QString &name, bool withOwnerFile)
{
    const QString path = root + "/" + name;
    EXPECT_TRUE(QDir().mkpath(path));
    if (withOwnerFile) {
        EXPECT_TRUE(fixtures::writeAll(path + "/" + CScratchFolder::kOwnerFile, QByteArray()));
    }
    EXPECT_TRUE(fixtures::writeAll(path + "/Panorama3", QByteArray("left over")));
    return path;
}

} // namespace

// Two contexts under one cache: each works in a folder of its own, and
// destroying one leaves the other's scratch files, which a later seam edit
// reads, where they are.
TEST(ScratchFolder, ContextsUnderOneCacheKeepToTheirOwnFolders)
{
    EngineSession a(enginetest::viewPath);
    EngineSession b(enginetest::viewPath);
    fixtures::ScopedCacheHome shared; // made last: both contexts use it
    ASSERT_EQ(a.open(STITCH_HORIZONTAL, Views()), STITCH_OK);
    ASSERT_EQ(b.open(STITCH_HORIZONTAL, Views()), STITCH_OK);

    const QString root = StitchEngine_ScratchRoot();
    EXPECT_TRUE(root.startsWith(shared.path() + "/"));
    EXPECT_NE(a.ctx->m_strTempFolder, b.ctx->m_strTempFolder);
    EXPECT_EQ(QFileInfo(a.ctx->m_strTempFolder).path(), root);
    EXPECT_EQ(QFileInfo(b.ctx->m_strTempFolder).path(), root);

    StitchOutputs outA{3, 1};
    StitchOutputs outB{3, 1};
    ASSERT_EQ(outA.stitch(a.ctx), STITCH_OK);
    ASSERT_EQ(outB.stitch(b.ctx), STITCH_OK);
    const QStringList filesB = SlotFiles(b);
    ASSERT_TRUE(AllExist(filesB));

    const QString folderA = a.ctx->m_strTempFolder;
    a.close();
    EXPECT_FALSE(QFileInfo::exists(folderA));
    EXPECT_TRUE(AllExist(filesB));
    EXPECT_TRUE(QFileInfo(root).isDir());
    const QString folderB = b.ctx->m_strTempFolder;
    b.close();
    EXPECT_FALSE(QFileInfo::exists(folderB));
}

// Folders whose owner no longer holds its lock, and folders never locked,
// are swept when a context is made; a live context's folder and everything
// that is not a context folder stay.
TEST(ScratchFolder, SweepRemovesOnlyWhatNoLiveContextHolds)
{
    EngineSession live(enginetest::viewPath);
    ASSERT_TRUE(live.create(STITCH_HORIZONTAL));
    const QString root = StitchEngine_ScratchRoot();
    const QString dead = AbandonedFolder(root, "ctx-dead01", true);
    const QString unlocked = AbandonedFolder(root, "ctx-nolock", false);
    const QString foreign = AbandonedFolder(root, "photos", true);
    ASSERT_TRUE(fixtures::writeAll(root + "/Panorama0", QByteArray("old")));

    EngineSession next(enginetest::viewPath);
    // The same cache: the second session's own cache home is set aside.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(live.cache.path()));
    ASSERT_TRUE(next.create(STITCH_HORIZONTAL));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_FALSE(QFileInfo::exists(unlocked));
    EXPECT_TRUE(QFileInfo::exists(foreign + "/Panorama3"));
    EXPECT_TRUE(QFileInfo::exists(root + "/Panorama0"));
    EXPECT_TRUE(QFileInfo(live.ctx->m_strTempFolder).isDir());
    EXPECT_TRUE(QFileInfo(next.ctx->m_strTempFolder).isDir());
    next.close();
    live.close();
    EXPECT_EQ(Subfolders(root), QStringList{"photos"});
}

// A folder whose owner is another process: kept while it runs, swept once it
// has been killed without destroying its context.
TEST(ScratchFolder, AnotherProcessFolderLivesAsLongAsTheProcess)
{
    fixtures::ScopedCacheHome cache;
    enginetest::EngineHost host;
    const StitchCallbacks callbacks = host.callbacks();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CStitchContext *ctx = StitchEngine_Create(STITCH_HORIZONTAL, 0, 0, &callbacks);
        const QByteArray folder = ctx ? QFile::encodeName(ctx->m_strTempFolder) : QByteArray("-");
        (void)!::write(ready[1], folder.constData(), size_t(folder.size()));
        ::close(ready[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char buffer[4096] = {};
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer - 1);
    ::close(ready[0]);
    const QString childFolder = QFile::decodeName(QByteArray(buffer, int(std::max<ssize_t>(n, 0))));
    ASSERT_TRUE(QFileInfo(childFolder).isDir()) << childFolder.toStdString();

    CStitchContext *ctx = StitchEngine_Create(STITCH_HORIZONTAL, 0, 0, &callbacks);
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(QFileInfo(childFolder).isDir()) << "a live process's folder was swept";
    StitchEngine_Destroy(ctx);
    EXPECT_TRUE(QFileInfo(childFolder).isDir());

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ctx = StitchEngine_Create(STITCH_HORIZONTAL, 0, 0, &callbacks);
    ASSERT_NE(ctx, nullptr);
    EXPECT_FALSE(QFileInfo::exists(childFolder));
    StitchEngine_Destroy(ctx);
}

// Two processes stitching under one cache at the same time both succeed,
// each making and destroying contexts while the other works.
TEST(ScratchFolder, TwoProcessesStitchAtOnce)
{
    EngineSession s(enginetest::viewPath);
    s.hold(Views());
    constexpr int kRounds = 4;
    auto rounds = [&s]() {
        int failed = 0;
        for (int i = 0; i < kRounds; ++i) {
            StitchOutputs out{3, 1};
            const bool ok = s.create(STITCH_HORIZONTAL) && s.handOver() == STITCH_OK &&
                            out.stitch(s.ctx) == STITCH_OK && AllExist(SlotFiles(s));
            failed += ok ? 0 : 1;
            s.close();
        }
        return failed;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(rounds());
    }
    EXPECT_EQ(rounds(), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stitches of the other process failed";
    EXPECT_EQ(Subfolders(StitchEngine_ScratchRoot()), QStringList());
}

// Copies making their folders at once never sweep each other's new folder:
// the root's lock covers making a folder and locking its owner file, so a
// sweep never meets a folder that is made but not yet locked. Each thread
// opens the locks on files of its own, as another process would.
TEST(ScratchFolder, FoldersMadeAtOnceSurviveEachOthersSweep)
{
    fixtures::ScopedCacheHome cache;
    constexpr int kRounds = 3000;
    auto rounds = []() {
        int lost = 0;
        for (int i = 0; i < kRounds; ++i) {
            CScratchFolder folder;
            const bool made = folder.Make();
            // Swept under the maker: the owner file, or the whole folder,
            // is gone although the folder is held.
            if (!made || !QFileInfo(folder.Path() + "/" + CScratchFolder::kOwnerFile).isFile()) {
                ++lost;
            }
            folder.Remove();
        }
        return lost;
    };
    std::future<int> other = std::async(std::launch::async, rounds);
    EXPECT_EQ(rounds(), 0);
    EXPECT_EQ(other.get(), 0);
    EXPECT_EQ(Subfolders(CScratchFolder::Root()), QStringList());
}

// A cache that cannot be written: no context, and the reason says so.
TEST(ScratchFolder, ReadOnlyCacheIsAScratchFailure)
{
    fixtures::ScopedTmpfs readOnly(64, fixtures::ScopedTmpfs::ReadOnly);
    if (!readOnly.ok()) {
        GTEST_SKIP() << "no tmpfs: " << readOnly.error().toStdString();
    }
    qputenv("XDG_CACHE_HOME", QFile::encodeName(readOnly.path()));
    enginetest::EngineHost host;
    const StitchCallbacks callbacks = host.callbacks();
    int32_t status = 1;
    EXPECT_EQ(StitchEngine_Create(STITCH_HORIZONTAL, 0, 0, &callbacks, &status), nullptr);
    EXPECT_EQ(status, STITCH_E_SCRATCH);
    status = 1;
    EXPECT_EQ(StitchEngine_Create(STITCH_HORIZONTAL, 0, 0, nullptr, &status), nullptr);
    EXPECT_EQ(status, STITCH_E_INVALIDARG);
    qunsetenv("XDG_CACHE_HOME");
}

// A cache on a file system that fills up during the stitch: the stitch
// fails as a full scratch folder, not as damaged photos, and the next
// context starts clean once there is room again.
TEST(ScratchFolder, FullCacheIsReportedAsFull)
{
    fixtures::ScopedTmpfs small(48);
    if (!small.ok()) {
        GTEST_SKIP() << "no tmpfs: " << small.error().toStdString();
    }
    EngineSession s(enginetest::viewPath);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(small.path()));
    int32_t status = 1;
    s.hold(Views());
    const StitchCallbacks callbacks = s.host.callbacks();
    s.ctx = StitchEngine_Create(STITCH_HORIZONTAL, 0, 0, &callbacks, &status);
    ASSERT_NE(s.ctx, nullptr);
    EXPECT_EQ(status, STITCH_OK);
    ASSERT_EQ(s.handOver(), STITCH_OK);
    StitchOutputs out{3, 1};
    EXPECT_EQ(out.stitch(s.ctx), STITCH_E_SCRATCHFULL);
    s.close();
    EXPECT_EQ(Subfolders(StitchEngine_ScratchRoot()), QStringList());
}

// The store notes the first failed write and why; a failure that is not
// about room is a plain scratch failure.
TEST(ScratchFolder, StoreNotesTheFirstFailedWrite)
{
    CScratchStore store;
    QTemporaryDir dir;
    store.SetFolder(dir.path());
    const int slot = store.NewSlot();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(store.Failure(), 0);
    if (QFile::exists("/dev/full")) {
        QFile::remove(store.GetSlotPath(slot));
        ASSERT_TRUE(QFile::link("/dev/full", store.GetSlotPath(slot)));
        const std::vector<uint16_t> values(64 * 64, 1);
        EXPECT_FALSE(store.SaveWordMap(slot, values.data(), 64, 64));
        EXPECT_EQ(store.Failure(), STITCH_E_SCRATCHFULL);
        store.ClearFailure();
    }
    store.SetFolder(dir.path() + "/gone");
    EXPECT_EQ(store.NewSlot(), -1);
    EXPECT_EQ(store.Failure(), STITCH_E_SCRATCH);
    // The first failure stands.
    store.NoteFailure(ENOSPC);
    EXPECT_EQ(store.Failure(), STITCH_E_SCRATCH);
}
