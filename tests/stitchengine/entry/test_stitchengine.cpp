// The interface frame: creating and destroying a context with its temporary
// folder, handing it photos, the process globals, releasing results,
// removing and reordering photos, and allocation failures.

#include "StitchEngine.h"
#include "image/Image.h"
#include "model/StitchContext.h"
#include "support_enginehost.h"
#include "support_fixtures.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

using enginetest::EngineHost;

namespace {

QString PanoramaFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/Panorama";
}

class Engine : public ::testing::Test {
protected:
    CStitchContext *Create(int layout = STITCH_HORIZONTAL, int scale = SCALE_ORIGINAL, int mode = 0)
    {
        const StitchCallbacks cb = m_host.callbacks();
        return StitchEngine_Create(layout, scale, mode, &cb);
    }

    // n photos "0".."n-1" of w x h, with their size list.
    QStringList AddPhotos(int n, int w, int h, std::vector<StitchImageSize> &sizes)
    {
        QStringList paths;
        for (int i = 0; i < n; ++i) {
            m_host.add(QString::number(i), fixtures::noise(w, h, uint32_t(i)));
            paths << QString::number(i);
            sizes.push_back(StitchImageSize{w, h});
        }
        return paths;
    }

    // Hands the context n photos "0".."n-1" of w x h; the engine's answer.
    int SetPhotos(CStitchContext *ctx, int n, int w, int h)
    {
        std::vector<StitchImageSize> sizes;
        const QStringList paths = AddPhotos(n, w, h, sizes);
        return StitchEngine_SetImages(ctx, n, paths, sizes.data());
    }

    fixtures::ScopedCacheHome m_cache;
    EngineHost m_host;
};

// Creating without a callback table is refused with null. A context made through the fixture gets
// a folder of its own directly under the shared root. The layout and scale it was given are kept,
// and it starts with the grid compositor, the rotation model and a white background. Destroying it
// removes only its own folder and leaves the root in place.
TEST_F(Engine, CreateMakesTheFolderAndDestroyRemovesIt)
{
    EXPECT_EQ(StitchEngine_Create(0, 0, 0, nullptr), nullptr);
    CStitchContext *ctx = Create(STITCH_TILE, SCALE_HALF);
    ASSERT_NE(ctx, nullptr);
    // A folder of its own under the shared root.
    const QString folder = ctx->m_strTempFolder;
    // QFileInfo::path gives the parent folder, so this checks that the context's folder is a
    // direct child of the shared root, not something deeper.
    EXPECT_EQ(QFileInfo(folder).path(), PanoramaFolder());
    EXPECT_EQ(StitchEngine_ScratchRoot(), PanoramaFolder());
    EXPECT_EQ(ctx->m_scratch.m_strFolder, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ctx->m_grid.m_nLayout, STITCH_TILE);
    EXPECT_EQ(ctx->m_nScaleOption, SCALE_HALF);
    EXPECT_EQ(ctx->m_nCompositor, COMPOSITOR_GRID);
    EXPECT_EQ(ctx->m_nModel, MODEL_ROTATION);
    // Before any photos are handed over, no level range exists yet, so the coarsest level reads
    // -1.
    EXPECT_EQ(ctx->m_nCoarsestLevel, -1);
    EXPECT_EQ(ctx->m_crBackground, 0xFFFFFFu);
    // Creating a context makes this fixture's host the process's current host user, which the
    // engine's callbacks reach through the global.
    EXPECT_EQ(g_pHostUser, &m_host);
    EXPECT_EQ(ctx->m_scratch.NewSlot() >= 0, true);
    StitchEngine_Destroy(ctx);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo(PanoramaFolder()).isDir());
    // Destroying null must be a no-op: the test passes if nothing crashes.
    StitchEngine_Destroy(nullptr);
}

TEST_F(Engine, ModelAndCompositorFollowTheCreationMode)
{
    struct Case {
        int mode, layout, model, compositor;
    };
    // Traced from the table: mode 1 gives the affine model with the affine compositor, except on
    // STITCH_360, which gets rotation with a strip. Mode 0 gives rotation. Modes 5 and -1 give
    // fixed focal. The compositor is grid for STITCH_TILE and strip for the other layouts, unless
    // the model is affine.
    const Case cases[] = {
        {1, STITCH_360, MODEL_ROTATION, COMPOSITOR_STRIP},    {1, STITCH_HORIZONTAL, MODEL_AFFINE, COMPOSITOR_AFFINE},
        {0, STITCH_TILE, MODEL_ROTATION, COMPOSITOR_GRID},    {0, STITCH_VERTICAL, MODEL_ROTATION, COMPOSITOR_STRIP},
        {5, STITCH_TILE, MODEL_FIXED_FOCAL, COMPOSITOR_GRID}, {-1, STITCH_360, MODEL_FIXED_FOCAL, COMPOSITOR_STRIP},
    };
    for (const Case &c : cases) {
        CStitchContext *ctx = Create(c.layout, 0, c.mode);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->m_nModel, c.model) << c.mode << "/" << c.layout;
        EXPECT_EQ(ctx->m_nCompositor, c.compositor) << c.mode << "/" << c.layout;
        StitchEngine_Destroy(ctx);
    }
}

TEST_F(Engine, MissingMemoryCallbackSelectsAllFourDefaults)
{
    StitchCallbacks cb = m_host.callbacks();
    // Only the unlock callback is removed, yet the test expects all four memory globals to switch
    // to the defaults. The engine takes the four as a set, never mixing host and default
    // functions.
    cb.pfnUnlock = nullptr;
    CStitchContext *ctx = StitchEngine_Create(0, 0, 0, &cb);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(g_pfnAlloc, &DefaultAlloc);
    EXPECT_EQ(g_pfnLock, &DefaultLock);
    EXPECT_EQ(g_pfnUnlock, &DefaultUnlock);
    EXPECT_EQ(g_pfnFree, &DefaultFree);
    StitchEngine_Destroy(ctx);
}

TEST_F(Engine, FolderGuards)
{
    const QString folder = PanoramaFolder();
    // The root's parent must exist before a link or a file can be put where the root would go.
    QDir().mkpath(QFileInfo(folder).path());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    QFile keep(elsewhere.path() + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();

    // "Panorama" as a link to somebody's folder: refused, and the folder
    // behind it is untouched.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_EQ(Create(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));
    // QFile::remove on a symbolic link deletes the link itself, so the folder it pointed at, and
    // keep.txt inside it, stay.
    QFile::remove(folder);

    // "Panorama" as a plain file: refused.
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(Create(), nullptr);
    EXPECT_TRUE(QFileInfo(folder).isFile());
    QFile::remove(folder);

    // An existing root is used with its contents left alone; removing the
    // context's own folder unlinks links inside it without following them.
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    QFile old(folder + "/Panorama0");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder + "/link"));
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    const QString own = ctx->m_strTempFolder;
    // Links at the top and one folder down inside the context's own folder. Removal must unlink
    // them without descending into elsewhere, which the final check on keep.txt confirms.
    ASSERT_TRUE(QFile::link(elsewhere.path(), own + "/link"));
    ASSERT_TRUE(QDir().mkpath(own + "/sub"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), own + "/sub/link"));
    StitchEngine_Destroy(ctx);
    EXPECT_FALSE(QFileInfo::exists(own));
    for (const char *name : {"/Panorama0", "/sub", "/link"}) {
        // QFileInfo::exists follows links, so isSymLink is also accepted; that way the root's own
        // link still counts as left in place.
        EXPECT_TRUE(QFileInfo::exists(folder + name) || QFileInfo(folder + name).isSymLink()) << name;
    }
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));
}

TEST_F(Engine, RelativeCacheLocationIsRefused)
{
    // An empty or relative cache location would put "Panorama" under the
    // working folder or the root.
    qputenv("XDG_CACHE_HOME", "relative/cache");
    qputenv("HOME", "relative-home");
    const QString location = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (QDir::isAbsolutePath(location)) {
        GTEST_SKIP() << "the toolkit made the cache location absolute: " << location.toStdString();
    }
    EXPECT_EQ(Create(), nullptr);
}

TEST_F(Engine, SetImagesChecksItsArguments)
{
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    std::vector<StitchImageSize> sizes;
    const QStringList paths = AddPhotos(2, 80, 60, sizes);
    ASSERT_EQ(StitchEngine_SetImages(ctx, 2, paths, sizes.data()), STITCH_OK);
    // Progress is cleared after the valid hand-over, so the emptiness check below sees only what
    // the refused calls reported.
    m_host.progress.clear();

    struct Case {
        const char *name;
        CStitchContext *ctx;
        int count;
        QStringList paths;
        const StitchImageSize *sizes;
    };
    // Each case breaks exactly one argument. "count beyond the list" asks for 3 photos while paths
    // holds 2. Every case must be refused before anything is loaded or reported.
    const Case cases[] = {
        {"null context", nullptr, 2, paths, sizes.data()},
        {"empty list", ctx, 2, QStringList(), sizes.data()},
        {"null sizes", ctx, 2, paths, nullptr},
        {"zero count", ctx, 0, paths, sizes.data()},
        {"negative count", ctx, -1, paths, sizes.data()},
        {"count beyond the list", ctx, 3, paths, sizes.data()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StitchEngine_SetImages(c.ctx, c.count, c.paths, c.sizes), STITCH_E_BADINPUT) << c.name;
    }
    // The context is as it was, and nothing was reported.
    EXPECT_EQ(ctx->m_grid.m_nCount, 2);
    // Record 1 still holds its levels, so a refused call does not release the photos handed over
    // earlier.
    EXPECT_NE(ctx->m_grid.m_pRecords[1].m_photo.phLevels, nullptr);
    EXPECT_TRUE(m_host.progress.empty());
    StitchEngine_Destroy(ctx);
}

TEST_F(Engine, SetImagesBuildsTheGridAndLevels)
{
    for (int layout : {STITCH_HORIZONTAL, STITCH_VERTICAL, STITCH_360, STITCH_TILE}) {
        CStitchContext *ctx = Create(layout, SCALE_HALF);
        ASSERT_NE(ctx, nullptr);
        std::vector<StitchImageSize> sizes;
        // An extra path past the count is appended to show that the count, not the list's length,
        // decides how many photos are taken.
        const QStringList paths = AddPhotos(3, 240, 180, sizes) << "unused";
        m_host.progress.clear();
        ASSERT_EQ(StitchEngine_SetImages(ctx, 3, paths, sizes.data()), STITCH_OK);
        const CImageGrid &g = ctx->m_grid;
        EXPECT_EQ(g.m_nCount, 3);
        // Only STITCH_VERTICAL stacks the photos in one column. Every other layout, STITCH_TILE
        // included, starts as a single row of 3 columns.
        EXPECT_EQ(g.m_nCols, layout == STITCH_VERTICAL ? 1 : 3);
        EXPECT_EQ(g.m_nRows, layout == STITCH_VERTICAL ? 3 : 1);
        // With SCALE_HALF and 240x180 photos, the expected level range runs from finest 1 to
        // coarsest 2, and every photo holds three levels.
        EXPECT_EQ(ctx->m_nCoarsestLevel, 2);
        EXPECT_EQ(ctx->m_nFinestLevel, 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g.m_pRecords[i].m_photo.strPath, paths[i]);
            EXPECT_EQ(g.m_pRecords[i].m_bInUse, 1);
            EXPECT_EQ(g.m_pRecords[i].m_bKeep, 1);
            EXPECT_EQ(g.m_pRecords[i].m_photo.nLevelsHeld, 3);
        }
        EXPECT_EQ(m_host.progress.front(), 0);
        EXPECT_EQ(m_host.progress.back(), 100);
        StitchEngine_Destroy(ctx);
        // After Destroy, the host must have no block still allocated and no photo still loaded,
        // for every layout.
        EXPECT_TRUE(m_host.liveAlloc.empty());
        EXPECT_TRUE(m_host.liveLoaded.empty());
    }
}

TEST_F(Engine, SetImagesFailureReportsTheEndAndKeepsTheCode)
{
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    std::vector<StitchImageSize> sizes;
    QStringList paths = AddPhotos(2, 80, 60, sizes);
    // A 0x0 image registered under a name makes loading that photo fail. The call is refused, yet
    // its progress still ends at 100.
    m_host.add("empty", fixtures::Bgr24(0, 0));
    paths << "empty";
    sizes.push_back(StitchImageSize{80, 60});
    EXPECT_EQ(StitchEngine_SetImages(ctx, 3, paths, sizes.data()), STITCH_E_BADINPUT);
    EXPECT_EQ(m_host.progress.back(), 100);
    // A name the host never registered fails the same way as an empty image.
    paths[2] = "missing";
    EXPECT_EQ(StitchEngine_SetImages(ctx, 3, paths, sizes.data()), STITCH_E_BADINPUT);
    StitchEngine_Destroy(ctx);
    EXPECT_TRUE(m_host.liveAlloc.empty());
    EXPECT_TRUE(m_host.liveLoaded.empty());
}

TEST_F(Engine, CancelledSetImagesGivesTheHostUserBack)
{
    EngineHost previous;
    const StitchCallbacks cbPrevious = previous.callbacks();
    // A context created with another host first, then m_host made current, so that creating ctx
    // records the first host as the previous host user.
    CStitchContext *first = StitchEngine_Create(0, 0, 0, &cbPrevious);
    ASSERT_NE(first, nullptr);
    m_host.makeCurrent();
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(g_pPreviousHostUser, &previous);
    // Cancelling at the fourth progress report stops the hand-over partway. The host user then
    // goes back to the previous host and the saved previous pointer is cleared.
    m_host.cancelAtReport = 4;
    EXPECT_EQ(SetPhotos(ctx, 2, 80, 60), STITCH_CANCELLED);
    EXPECT_EQ(g_pHostUser, &previous);
    EXPECT_EQ(g_pPreviousHostUser, nullptr);
    StitchEngine_Destroy(ctx);
    StitchEngine_Destroy(first);
}

TEST_F(Engine, AffineFlagFollowsEveryContext)
{
    // An affine context, then a rotation one after it: each sets the
    // process's flag its own way.
    const struct {
        int mode;
        bool affine;
    } contexts[] = {{1, true}, {0, false}};
    // The affine context runs first and the rotation one second, so the second check fails if a
    // context only ever sets the global flag and never clears it.
    for (const auto &c : contexts) {
        CStitchContext *ctx = Create(STITCH_HORIZONTAL, SCALE_ORIGINAL, c.mode);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(SetPhotos(ctx, 2, 80, 60), STITCH_OK);
        EXPECT_EQ(g_bAffineModel, c.affine) << "mode " << c.mode;
        StitchEngine_Destroy(ctx);
    }
}

TEST_F(Engine, FixedFocalIsConvertedToPixels)
{
    // Mode 2 with a focal value set before the hand-over. Handing over 90x60 photos rescales it by
    // the photo's width over 36: 90 * 24 / 36 = 60.
    CStitchContext *ctx = Create(STITCH_HORIZONTAL, SCALE_ORIGINAL, 2);
    ASSERT_NE(ctx, nullptr);
    ctx->m_dFocal = 24.0;
    ASSERT_EQ(SetPhotos(ctx, 2, 90, 60), STITCH_OK);
    EXPECT_DOUBLE_EQ(ctx->m_dFocal, 90 * (24.0 / 36.0));
    StitchEngine_Destroy(ctx);
}

TEST_F(Engine, FreeResultFreesOnce)
{
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    CImage result;
    ASSERT_EQ(result.Create(8, 8, 24), 0);
    // Detach hands the 8x8 block to the context. The host counts it as its single live allocation.
    ctx->m_hResult = result.Detach();
    ASSERT_EQ(m_host.liveAlloc.size(), 1u);
    StitchEngine_FreeResult(ctx);
    EXPECT_EQ(ctx->m_hResult, nullptr);
    EXPECT_TRUE(m_host.liveAlloc.empty());
    // A second free finds m_hResult already null and does nothing, and freeing on a null context
    // is accepted too, so the block is released exactly once.
    StitchEngine_FreeResult(ctx);
    StitchEngine_FreeResult(nullptr);
    StitchEngine_Destroy(ctx);
}

// Blocks are counted by the newest host alive: a host that goes first must
// not free a block that another context still holds.
TEST_F(Engine, TwoHostsAliveAtOnceFreeEachBlockOnce)
{
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    {
        EngineHost second;
        const StitchCallbacks cb = second.callbacks();
        // The block below is allocated while second is the newest host. Once other is destroyed
        // and second goes out of scope, the block must be listed under m_host, so that the one
        // FreeResult afterwards releases it.
        CStitchContext *other = StitchEngine_Create(STITCH_HORIZONTAL, SCALE_ORIGINAL, 0, &cb);
        ASSERT_NE(other, nullptr);
        CImage result;
        ASSERT_EQ(result.Create(8, 8, 24), 0);
        ctx->m_hResult = result.Detach();
        StitchEngine_Destroy(other);
    }
    ASSERT_EQ(m_host.liveAlloc.size(), 1u) << "the block goes to the host left";
    StitchEngine_FreeResult(ctx);
    EXPECT_TRUE(m_host.liveAlloc.empty());
    StitchEngine_Destroy(ctx);
}

TEST_F(Engine, PrepareResultImageOnlyWithoutAResult)
{
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    // The canvas rectangle from (5,5) to (15,12) gives a result of 15-5 = 10 by 12-5 = 7.
    ctx->m_rcCanvas = RECT{5, 5, 15, 12};
    ASSERT_TRUE(ctx->PrepareResultImage());
    EXPECT_EQ(m_host.prepareCalls, 1);
    ASSERT_NE(ctx->m_hResult, nullptr);
    EXPECT_EQ(enginetest::dibWidth(ctx->m_hResult), 10);
    EXPECT_EQ(enginetest::dibHeight(ctx->m_hResult), 7);
    // A result is already there: nothing is called.
    EXPECT_FALSE(ctx->PrepareResultImage());
    EXPECT_EQ(m_host.prepareCalls, 1);
    // The host refuses: false, and the blank canvas is freed.
    StitchEngine_FreeResult(ctx);
    // A nonzero answer from the host's prepare callback is a refusal. The blank canvas just
    // allocated must then be freed, leaving no live block.
    m_host.prepareResult = 1;
    EXPECT_FALSE(ctx->PrepareResultImage());
    EXPECT_EQ(ctx->m_hResult, nullptr);
    EXPECT_TRUE(m_host.liveAlloc.empty());
    StitchEngine_Destroy(ctx);
    EXPECT_TRUE(m_host.liveAlloc.empty());
}

TEST_F(Engine, RemoveImagesKeepsTheOthersInOrder)
{
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(SetPhotos(ctx, 5, 80, 60), STITCH_OK);
    // Record 3 is given an image slot file, to check that removing the photo also deletes its
    // scratch file.
    ctx->m_grid.m_pRecords[3].m_slots[ComposeSlot::Image] = ctx->m_scratch.NewSlot();
    const QString slotFile = ctx->m_scratch.GetSlotPath(ctx->m_grid.m_pRecords[3].m_slots[ComposeSlot::Image]);

    // Each of these is refused: a duplicate index, index 5 past the last of five photos, a null
    // index array, and a null context.
    const int32_t bad[] = {1, 1};
    EXPECT_EQ(StitchEngine_RemoveImages(ctx, 2, bad), STITCH_E_BADINPUT);
    const int32_t outside[] = {5};
    EXPECT_EQ(StitchEngine_RemoveImages(ctx, 1, outside), STITCH_E_BADINPUT);
    EXPECT_EQ(StitchEngine_RemoveImages(ctx, 1, nullptr), STITCH_E_BADINPUT);
    EXPECT_EQ(StitchEngine_RemoveImages(nullptr, 1, outside), STITCH_E_BADINPUT);

    // A seam list handed out earlier: the entries of removed photos become
    // null instead of pointing at freed paths; the others stay valid.
    for (int i = 0; i < 5; ++i) {
        // Each record's right seam is tagged with its own index. BuildSeamPaths then hands out one
        // entry per link between neighbours, which is 4 for a row of 5.
        ctx->m_grid.m_pRecords[i].m_right.pSeam = new uint16_t[4]{uint16_t(i), 0, 0, 0};
    }
    uint16_t **seams = nullptr;
    int seamCount = 0;
    ASSERT_EQ(ctx->BuildSeamPaths(&seams, &seamCount), STITCH_OK);
    ASSERT_EQ(seamCount, 4);
    uint16_t *const kept = seams[1];

    // The indices are given out of order. Removing photos 0 and 3 leaves "1", "2" and "4" in their
    // old order. The handed-out entries for 0 and 3 are nulled, and record 1's seam, now held by
    // record 0, keeps its address.
    const int32_t indices[] = {3, 0};
    ASSERT_EQ(StitchEngine_RemoveImages(ctx, 2, indices), STITCH_OK);
    EXPECT_EQ(seams[0], nullptr);
    EXPECT_EQ(seams[1], kept);
    EXPECT_EQ(seams[3], nullptr);
    EXPECT_EQ(ctx->m_grid.m_pRecords[0].m_right.pSeam, kept);
    EXPECT_EQ(ctx->m_grid.m_nCount, 3);
    // The grid is reshaped to the photos left, one row of 3.
    EXPECT_EQ(ctx->m_grid.m_nCols, 3);
    EXPECT_EQ(ctx->m_grid.m_nRows, 1);
    EXPECT_EQ(ctx->m_grid.m_pRecords[0].m_photo.strPath, "1");
    EXPECT_EQ(ctx->m_grid.m_pRecords[1].m_photo.strPath, "2");
    EXPECT_EQ(ctx->m_grid.m_pRecords[2].m_photo.strPath, "4");
    EXPECT_NE(ctx->m_grid.m_pRecords[2].m_photo.phLevels, nullptr);
    EXPECT_FALSE(QFileInfo::exists(slotFile));

    // Removing every photo leaves an empty grid whose record array is freed, not kept empty.
    const int32_t all[] = {0, 1, 2};
    ASSERT_EQ(StitchEngine_RemoveImages(ctx, 3, all), STITCH_OK);
    EXPECT_EQ(ctx->m_grid.m_nCount, 0);
    EXPECT_EQ(ctx->m_grid.m_pRecords, nullptr);
    StitchEngine_Destroy(ctx);
    EXPECT_TRUE(m_host.liveAlloc.empty());
}

TEST_F(Engine, SetOrder)
{
    CStitchContext *ctx = Create(STITCH_VERTICAL);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(SetPhotos(ctx, 3, 80, 60), STITCH_OK);
    // SetOrder matches records by path. Order {"2","0","1"} moves photo "2" to the front and "1"
    // to the end. A null context is an invalid argument.
    QStringList order{"2", "0", "1"};
    EXPECT_EQ(StitchEngine_SetOrder(nullptr, &order), STITCH_E_INVALIDARG);
    ASSERT_EQ(StitchEngine_SetOrder(ctx, &order), STITCH_OK);
    EXPECT_EQ(ctx->m_grid.m_pRecords[0].m_photo.strPath, "2");
    EXPECT_EQ(ctx->m_grid.m_pRecords[2].m_photo.strPath, "1");
    StitchEngine_Destroy(ctx);
}

// The link a refusal named is read through the interface only where one is
// named: never on a fresh context (the outputs left alone), after a row of
// two photos of different scenes is refused as both of them, and no more
// once the next arrangement succeeds.
TEST_F(Engine, TheFailedLinkIsReadWhereARefusalNamedOne)
{
    // Sentinel values that the failed-link queries below must leave unchanged whenever they report
    // no link.
    QString a = QStringLiteral("untouched");
    QString b = a;
    double score = 12345.0;
    EXPECT_EQ(StitchEngine_GetFailedLink(nullptr, &a, &b, &score), STITCH_E_INVALIDARG);
    CStitchContext *ctx = Create(STITCH_HORIZONTAL);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(StitchEngine_GetFailedLink(ctx, &a, &b, &score), STITCH_E_BADINPUT);
    EXPECT_EQ(a, QStringLiteral("untouched"));
    EXPECT_EQ(b, QStringLiteral("untouched"));
    EXPECT_EQ(score, 12345.0);

    const int w = 320;
    const int h = 240;
    m_host.add(QStringLiteral("here"), fixtures::scene(w, h, 11));
    m_host.add(QStringLiteral("elsewhere"), fixtures::scene(w, h, 12));
    QStringList paths{QStringLiteral("here"), QStringLiteral("elsewhere")};
    const StitchImageSize sizes[2] = {{w, h}, {w, h}};
    ASSERT_EQ(StitchEngine_SetImages(ctx, 2, paths, sizes), STITCH_OK);
    int32_t cols = 2;
    int32_t rows = 1;
    // The two scenes may already be refused by the arrangement, or only by the stitch's
    // confirmation. Either way the call must end in STITCH_E_NOLAYOUT with the pair named.
    int rc = StitchEngine_Arrange(ctx, &paths, &cols, &rows, true, 4, 4);
    if (rc == STITCH_OK) {
        STITCH_HANDLE result = nullptr;
        rc = StitchEngine_Stitch(ctx, 0, &cols, &rows, nullptr, &result, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_EQ(rc, STITCH_E_NOLAYOUT);
    ASSERT_EQ(StitchEngine_GetFailedLink(ctx, &a, &b, &score), STITCH_OK);
    // The refusal may name the two photos in either order.
    EXPECT_TRUE((a == QStringLiteral("here") && b == QStringLiteral("elsewhere")) ||
                (a == QStringLiteral("elsewhere") && b == QStringLiteral("here")))
        << a.toStdString() << " " << b.toStdString();
    EXPECT_NE(score, 12345.0);
    EXPECT_EQ(StitchEngine_GetFailedLink(ctx, nullptr, nullptr, nullptr), STITCH_OK) << "any output may be null";

    // Two views of one scene side by side: arranged, and nothing named.
    const fixtures::Bgr24 wide = fixtures::scene(2 * w, h, 13);
    m_host.add(QStringLiteral("left"), fixtures::crop(wide, 0, 0, w, h));
    m_host.add(QStringLiteral("right"), fixtures::crop(wide, w / 2, 0, w, h));
    paths = QStringList{QStringLiteral("left"), QStringLiteral("right")};
    ASSERT_EQ(StitchEngine_SetImages(ctx, 2, paths, sizes), STITCH_OK);
    cols = 2;
    rows = 1;
    ASSERT_EQ(StitchEngine_Arrange(ctx, &paths, &cols, &rows, true, 4, 4), STITCH_OK);
    EXPECT_EQ(StitchEngine_GetFailedLink(ctx, &a, &b, &score), STITCH_E_BADINPUT);
    StitchEngine_Destroy(ctx);
}

TEST_F(Engine, OutOfMemoryBecomesAResultCode)
{
    CStitchContext *ctx = Create();
    ASSERT_NE(ctx, nullptr);
    // The host throws std::bad_alloc when loading. The engine turns that into STITCH_E_MEMORY,
    // still ends its progress at 100, and leaves no photo held.
    m_host.throwOnLoad = EngineHost::Throw::BadAlloc;
    EXPECT_EQ(SetPhotos(ctx, 2, 80, 60), STITCH_E_MEMORY);
    EXPECT_EQ(m_host.progress.back(), 100);
    EXPECT_EQ(ctx->m_grid.m_nCount, 0);
    StitchEngine_Destroy(ctx);
}

} // namespace
