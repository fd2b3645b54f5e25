// The panorama project against the scripted fake engine: coordinate
// conversion, overlap → grid cell and photo pair in every mode, seam
// outlines, the control-point record and the refit, and what a failure
// leaves behind.

#include "support_project.h"
#include "vtpanoramaengine.h"
#include "vtpanoramaproject.h"

#include <algorithm>
#include <functional>
#include <thread>

using projecttesting::ProjectTest;

namespace {

// A seam edit of one dragged point and no fixed ones.
const VtBlendPointEdit dragged{QPoint(1, 1)};

// Control points are available where the pair lies inside the grid; each
// answer names its cell so the record's conversion can be checked.
std::function<int32_t(StitchCell, bool, ControlPointPair *)> gridPoints(int mode, int cols, int rows)
{
    // The fake calls this for each overlap it reports. A cell outside the grid, or a pair with no
    // neighbour in the asked direction, gets STITCH_E_INVALIDARG, which the project must show as
    // an overlap without control points.
    return [=](StitchCell cell, bool toRight, ControlPointPair *out) -> int32_t {
        // The cell carries the column in its low 32 bits and the row in its high 32 bits, the
        // layout the re-blend test checks as (row << 32) | column.
        const auto column = static_cast<int32_t>(cell & 0xFFFFFFFF);
        const auto row = static_cast<int32_t>(cell >> 32);
        const bool inside = column < cols && row < rows;
        // A rightward pair needs a next column, except in 360 mode where the last column joins the
        // first; a downward pair needs a next row. Example: with three columns, column 2 pairs
        // rightward only in 360 mode, since 2 + 1 < 3 is false.
        const bool pair = toRight ? (mode == STITCH_360 || column + 1 < cols) : row + 1 < rows;
        if (!inside || !pair) {
            return STITCH_E_INVALIDARG;
        }
        for (int k = 0; k < 3; ++k) {
            // Three pairs are written, so the caller's buffer must hold three. The image point's x
            // of 10k + column and y of 20 + row tie each answer to the cell it was asked about.
            out[k] = ControlPointPair{{10 * k + column, 20 + row}, {30 + k, 40}};
        }
        return STITCH_OK;
    };
}

// Scripts the fake engine for a whole stitch and keeps the photo list, so a test can stitch in one
// call and then name photos by their place in the engine's order through ordered().
class ProjectFixture : public ProjectTest {
protected:
    // Stitches `count` 200 × 200 photos in `mode` through the fake, which
    // reports the grid, `overlaps` rectangles and `seams` seam paths. The
    // engine's order reverses the photo list.
    bool stitch(VtPanoramaProject &project, int mode, int count, int cols, int rows, int overlaps, int seams)
    {
        // Kept so ordered() can map engine indices back to files, and so a later stitch in the
        // same test can reuse the photos.
        m_paths = photos(count);
        fakeengine::Script &s = script();
        // The order runs from count − 1 down to 0, so engine index 0 is the last photo given. With
        // four photos the order is 3, 2, 1, 0 and ordered(0) is m_paths[3].
        for (int i = count - 1; i >= 0; --i) {
            s.arrangeOrder.push_back(i);
        }
        s.gridCols = cols;
        s.gridRows = rows;
        // Control points follow the same grid the fake reports, so overlaps inside the grid get
        // points and those outside do not.
        s.controlPoints = gridPoints(mode, cols, rows);
        // A 60 × 100 result cropped to its full size; later checks rely on this size, as when a
        // failed refit must keep 60 × 100.
        s.stitch.image = projecttesting::quadrants(60, 100);
        s.stitch.crop = {0, 0, 60, 100};
        for (int i = 0; i < overlaps; ++i) {
            // One rectangle per expected overlap, each shifted by i; the cases only count areas,
            // so where they lie does not matter.
            s.stitch.overlaps.push_back(RECT{i, 10, i + 20, 90});
        }
        for (int i = 0; i < seams; ++i) {
            // Every seam is the same three words; only how many seams there are decides how many
            // outlines appear.
            s.stitch.seams.push_back(std::vector<uint16_t>{3, 1, 2});
        }
        // A facade must exist before stitching; without one, stitch fails and leaves the error
        // untouched.
        project.newEngine(static_cast<VtStitch::Mode>(mode), VtStitch::Original);
        int error = 1;
        const bool stitched = project.stitch(m_paths, nullptr, &error);
        // Checked here so every caller also learns the engine reported success, not only that
        // stitch returned true.
        EXPECT_EQ(error, STITCH_OK);
        return stitched;
    }
    // The photo at `index` of the engine's order.
    QString ordered(int index) const { return m_paths.at(m_paths.size() - 1 - index); }

    // The photos of the last stitch in the order they were given, not in the engine's order.
    QStringList m_paths;
};

} // namespace

TEST(ProjectCoordinates, EngineRectBecomesTopDownInclusive)
{
    // The engine's rectangle counts rows from the bottom and has exclusive right and bottom edges.
    // With a height of 1000, y 20..900 becomes top 1000 − 900 = 100 and bottom 1000 − 20 − 1 =
    // 979, and x 10..510 becomes 10..509, so 500 × 880 pixels are covered either way.
    const QRect rect = VtPanoramaProject::toTopDown(RECT{10, 20, 510, 900}, 1000);
    EXPECT_EQ(rect.topLeft(), QPoint(10, 100));
    EXPECT_EQ(rect.bottomRight(), QPoint(509, 979));
    EXPECT_EQ(rect.width() * rect.height(), 500 * 880);
}

TEST_F(ProjectFixture, OverlapsMapToCellsAndPhotoPairsInEveryMode)
{
    // One expected overlap: its orientation, the grid cell it belongs to, whether the engine has
    // control points for it, and the two photos it pairs as indices of the engine's order.
    struct Overlap {
        bool vertical;
        int column, row;
        bool points;
        int a, b; // photos of the engine's order; -1: the overlap pairs none
    };
    struct Case {
        const char *name;
        int mode, count, cols, rows, seams;
        std::vector<Overlap> overlaps;
    };
    // Photos are numbered row by row, so cell (column, row) is photo row × cols + column. A
    // horizontal overlap pairs it with the next photo; a vertical one pairs the photo one row
    // down, as A, with it, as B. In the 3 × 3 grid the vertical overlap of cell (0, 1) pairs 6 and
    // 3, and the two overlaps at row 4 lie outside the grid and pair nothing. The ring's last
    // overlap pairs photo 5 with photo 0.
    const Case cases[] = {
        {"a row of four",
         STITCH_HORIZONTAL,
         4,
         4,
         1,
         3,
         {{false, 0, 0, true, 0, 1}, {false, 1, 0, true, 1, 2}, {false, 2, 0, true, 2, 3}}},
        {"a 360 ring of six",
         STITCH_360,
         6,
         6,
         1,
         6,
         {{false, 0, 0, true, 0, 1},
          {false, 1, 0, true, 1, 2},
          {false, 2, 0, true, 2, 3},
          {false, 3, 0, true, 3, 4},
          {false, 4, 0, true, 4, 5},
          {false, 5, 0, true, 5, 0}}},
        {"a column of three", STITCH_VERTICAL, 3, 1, 3, 2, {{true, 0, 0, true, 1, 0}, {true, 0, 1, true, 2, 1}}},
        {"a 3 x 3 grid",
         STITCH_TILE,
         9,
         3,
         3,
         8,
         {{false, 0, 0, true, 0, 1},
          {false, 1, 0, true, 1, 2},
          {false, 0, 1, true, 3, 4},
          {false, 1, 1, true, 4, 5},
          {false, 0, 2, true, 6, 7},
          {false, 1, 2, true, 7, 8},
          {true, 0, 0, true, 3, 0},
          {true, 0, 1, true, 6, 3},
          {false, 0, 4, false, -1, -1},
          {false, 1, 4, false, -1, -1}}},
        {"a grid of one column",
         STITCH_TILE,
         3,
         1,
         3,
         4,
         {{true, 0, 0, true, 1, 0},
          {true, 0, 1, true, 2, 1},
          {true, 0, 2, false, -1, -1},
          {true, 0, 3, false, -1, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting per case empties the fake's call record, so the i-th getControlPoints call
        // belongs to the i-th overlap.
        fakeengine::reset();
        VtPanoramaProject project;
        ASSERT_TRUE(stitch(project, c.mode, c.count, c.cols, c.rows, static_cast<int>(c.overlaps.size()), c.seams));
        ASSERT_EQ(project.areas().size(), static_cast<qsizetype>(c.overlaps.size()));
        // Outlines follow the shorter of the two lists: the 3 × 3 grid scripts eight seams over
        // ten overlaps and gets eight outlines.
        EXPECT_EQ(project.seamOutlines().size(), std::min<qsizetype>(c.seams, c.overlaps.size()));
        for (int i = 0; i < static_cast<int>(c.overlaps.size()); ++i) {
            SCOPED_TRACE(i);
            const Overlap &o = c.overlaps[i];
            EXPECT_EQ(project.areas()[i].vertical, o.vertical);
            EXPECT_EQ(project.areas()[i].hasControlPoints, o.points);
            // The area list asked the engine about exactly this cell.
            const fakeengine::ControlPointCall &asked = seen().getControlPoints.at(i);
            // Horizontal overlaps ask toward the right neighbour and vertical ones toward the next
            // row, with the cell built from column and row by makeStitchCell.
            EXPECT_EQ(asked.cell, makeStitchCell(o.column, o.row));
            EXPECT_EQ(asked.toRight, !o.vertical);

            VtFinetuneArea area;
            // finetuneArea fills in the cell and orientation even when the engine has no points
            // for it, so only the status tells the two apart. Photo paths are checked only where a
            // pair exists.
            const int status = project.finetuneArea(i, &area);
            EXPECT_EQ(status == STITCH_OK, o.points);
            EXPECT_EQ(area.column, o.column);
            EXPECT_EQ(area.row, o.row);
            EXPECT_EQ(area.vertical, o.vertical);
            if (o.a >= 0) {
                EXPECT_EQ(area.pathA, ordered(o.a));
                EXPECT_EQ(area.pathB, ordered(o.b));
            }
        }
    }
}

TEST_F(ProjectFixture, ControlPointRecordIsTopDownInThePhotosAsDecoded)
{
    struct Case {
        const char *name;
        int mode;
    };
    // Both orientations use the same two photos and the same three engine points, so only the
    // direction of the pair changes the record.
    for (const Case &c : {Case{"horizontal", STITCH_HORIZONTAL}, Case{"vertical", STITCH_VERTICAL}}) {
        SCOPED_TRACE(c.name);
        // reset returns the fresh script, so its points can be read back below when checking the
        // conversion.
        fakeengine::Script &s = fakeengine::reset();
        // Engine order: first 300 × 200, second 320 × 210.
        const QStringList paths = {write(QStringLiteral("first.png"), projecttesting::quadrants(300, 200)),
                                   write(QStringLiteral("second.png"), projecttesting::quadrants(320, 210))};
        s.stitch.image = projecttesting::quadrants(60, 100);
        // One overlap gives one area, at index 0.
        s.stitch.overlaps = {RECT{0, 0, 10, 10}};
        s.points = {ControlPointPair{{10, 50}, {5, 60}}, ControlPointPair{{11, 51}, {6, 61}},
                    ControlPointPair{{12, 52}, {7, 62}}};
        VtPanoramaProject project;
        project.newEngine(static_cast<VtStitch::Mode>(c.mode), VtStitch::Original);
        int error = 1;
        ASSERT_TRUE(project.stitch(paths, nullptr, &error));

        VtFinetuneArea area;
        ASSERT_EQ(project.finetuneArea(0, &area), STITCH_OK);
        const bool vertical = c.mode == STITCH_VERTICAL;
        // Horizontal: A is the first (left) photo and the engine's first
        // point lies in it. Vertical: A is the lower (second) photo and the
        // engine's first point lies in B, the upper one.
        EXPECT_EQ(area.pathA, paths[vertical ? 1 : 0]);
        EXPECT_EQ(area.pathB, paths[vertical ? 0 : 1]);
        // Sizes come from the decoded files, 300 × 200 and 320 × 210, and follow A and B through
        // the swap.
        EXPECT_EQ(area.sizeA, vertical ? QSize(320, 210) : QSize(300, 200));
        EXPECT_EQ(area.sizeB, vertical ? QSize(300, 200) : QSize(320, 210));
        const int hA = area.sizeA.height();
        const int hB = area.sizeB.height();
        // Each point's y is flipped within its own photo's height. Horizontal, k = 0: the engine's
        // first point (10, 50) lies in A of height 200 and becomes (10, 150); (5, 60) in B of
        // height 210 becomes (5, 150). Vertical swaps A and B, so (5, 60) is flipped by 210 and
        // (10, 50) by 200.
        for (int k = 0; k < 3; ++k) {
            const POINT first = s.points[k].ptImage;
            const POINT second = s.points[k].ptNeighbour;
            const POINT inA = vertical ? second : first;
            const POINT inB = vertical ? first : second;
            EXPECT_EQ(area.pointsA[k], QPoint(inA.x, hA - inA.y)) << k;
            EXPECT_EQ(area.pointsB[k], QPoint(inB.x, hB - inB.y)) << k;
        }

        // The refit hands the engine its own points back, toward the
        // neighbour the overlap names; the engine rewriting them in place
        // leaves the record alone, so a second refit sends the same.
        s.refit.image = projecttesting::quadrants(70, 100);
        // Kept to show that a refit does not rewrite the record.
        const VtFinetuneArea before = area;
        // Two rounds: the second refit must send what the first did, which holds only if the
        // record was left alone.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(project.finetune(area));
            // back() is the call this round made.
            const fakeengine::ControlPointCall &sent = seen().setControlPoints.back();
            EXPECT_EQ(sent.toRight, !vertical);
            EXPECT_EQ(sent.cell, makeStitchCell(area.column, area.row));
            for (int k = 0; k < 3; ++k) {
                // The sent pairs equal the engine's own points, so converting the record back
                // undoes both the y flip and the A/B swap of vertical overlaps.
                EXPECT_EQ(sent.pairs[k].ptImage.x, s.points[k].ptImage.x);
                EXPECT_EQ(sent.pairs[k].ptImage.y, s.points[k].ptImage.y);
                EXPECT_EQ(sent.pairs[k].ptNeighbour.x, s.points[k].ptNeighbour.x);
                EXPECT_EQ(sent.pairs[k].ptNeighbour.y, s.points[k].ptNeighbour.y);
                EXPECT_EQ(area.pointsA[k], before.pointsA[k]);
            }
        }
    }
}

TEST_F(ProjectFixture, RecordedSizesAreThoseDecodedAtHalfSize)
{
    // Odd dimensions show how halving rounds: 4001 × 3001 decodes at half size to 2000 × 1500, so
    // halves are rounded down.
    QImage big(4001, 3001, QImage::Format_RGB888);
    big.fill(QColor(90, 120, 150));
    // Both photos are the same picture under two names, so A and B share one expected size.
    const QString jpeg = write(QStringLiteral("big.jpg"), big);
    const QString other = write(QStringLiteral("other.jpg"), big);
    script().stitch.image = projecttesting::quadrants(60, 100);
    script().stitch.overlaps = {RECT{0, 0, 10, 10}};
    VtPanoramaProject project;
    // Half scale is what makes the recorded sizes half those of the files.
    project.newEngine(VtStitch::Horizontal, VtStitch::Half);
    int error = 1;
    ASSERT_TRUE(project.stitch({jpeg, other}, nullptr, &error));
    VtFinetuneArea area;
    ASSERT_EQ(project.finetuneArea(0, &area), STITCH_OK);
    EXPECT_EQ(area.sizeA, QSize(2000, 1500));
    EXPECT_EQ(area.sizeB, QSize(2000, 1500));
}

TEST_F(ProjectFixture, SeamOutlinesFollowTheirOverlapAndSkipGaps)
{
    fakeengine::Script &s = script();
    s.stitch.image = projecttesting::quadrants(60, 100);
    // Horizontal overlap (10, 20)-(30, 80) of a 100-row result: top-down
    // (10, 20)-(29, 79). Seam: 6 words, offset 40, values 1, gap, 3, 4.
    s.stitch.overlaps = {RECT{10, 20, 30, 80}, RECT{0, 0, 5, 5}, RECT{0, 0, 5, 5}};
    // Horizontal seams give a point per value: x is the overlap's left plus the value, and y is
    // the offset plus the value's index, with 0xFFFF skipping its index. Index 0, value 1 gives
    // (11, 40); index 1 is a gap; values 3 and 4 at indices 2 and 3 give (13, 42) and (14, 43).
    // The second overlap has no seam, and the third a seam of count and offset only.
    s.stitch.seams = {std::vector<uint16_t>{6, 40, 1, 0xFFFF, 3, 4}, std::nullopt, std::vector<uint16_t>{2, 7}};
    VtPanoramaProject project;
    project.newEngine(VtStitch::Horizontal, VtStitch::Original);
    int error = 1;
    ASSERT_TRUE(project.stitch(photos(4), nullptr, &error));
    // A null or empty seam still takes its place in the list, so outline i stays with overlap i.
    ASSERT_EQ(project.seamOutlines().size(), 3);
    EXPECT_EQ(project.seamOutlines()[0].path, (QList<QPoint>{{11, 40}, {13, 42}, {14, 43}}));
    // A fresh outline has no selected point and no blend points.
    EXPECT_EQ(project.seamOutlines()[0].selectedPoint, -1);
    EXPECT_TRUE(project.seamOutlines()[0].blendPoints.isEmpty());
    EXPECT_TRUE(project.seamOutlines()[1].path.isEmpty()) << "a null seam";
    EXPECT_TRUE(project.seamOutlines()[2].path.isEmpty()) << "a seam of two words";

    // Vertical overlap (0, 30)-(50, 60): top-down (0, 40)-(49, 69); the
    // seam runs across it from x1 + offset leftwards.
    fakeengine::Script &v = fakeengine::reset();
    v.stitch.image = projecttesting::quadrants(60, 100);
    v.stitch.overlaps = {RECT{0, 30, 50, 60}};
    // Vertical seams run along x instead: x is the offset minus the index, and y is 70 minus the
    // value, 70 being the row below the top-down overlap's last row 69. Index 0, value 3 gives
    // (20, 67); index 1 is a gap; index 2, value 5 gives (18, 65).
    v.stitch.seams = {std::vector<uint16_t>{5, 20, 3, 0xFFFF, 5}};
    // The same project stitches again with a new facade; its outlines are replaced, not added to.
    project.newEngine(VtStitch::Vertical, VtStitch::Original);
    ASSERT_TRUE(project.stitch(photos(2), nullptr, &error));
    ASSERT_EQ(project.seamOutlines().size(), 1);
    EXPECT_TRUE(project.seamOutlines()[0].vertical);
    EXPECT_EQ(project.seamOutlines()[0].path, (QList<QPoint>{{20, 67}, {18, 65}}));
}

TEST_F(ProjectFixture, RefitReplacesTheResultAndAFailedOneKeepsEverything)
{
    // The same refit runs in a strip and in the tile grid, which differ only in what happens to
    // the outlines.
    for (const int mode : {int(STITCH_HORIZONTAL), int(STITCH_TILE)}) {
        SCOPED_TRACE(mode);
        fakeengine::reset();
        VtPanoramaProject project;
        // Two photos side by side give one overlap and one seam.
        ASSERT_TRUE(stitch(project, mode, 2, 2, 1, 1, 1));
        const QRect rect = project.validRect();
        const QList<QPoint> path = project.seamOutlines().at(0).path;
        VtFinetuneArea area;
        ASSERT_EQ(project.finetuneArea(0, &area), STITCH_OK);

        fakeengine::Script &s = script();
        // The next SetControlPoints call fails, so the first refit below fails before anything is
        // replaced.
        s.pushCodes(fakeengine::Op::SetControlPoints, {STITCH_E_GEOMETRY});
        EXPECT_FALSE(project.finetune(area));
        EXPECT_EQ(project.result().size(), QSize(60, 100)) << "a failed refit keeps the result";
        EXPECT_EQ(project.validRect(), rect);
        EXPECT_EQ(project.areas().size(), 1);
        EXPECT_EQ(project.seamOutlines().at(0).path, path);

        s.refit.image = projecttesting::quadrants(80, 50);
        // The crop's right and bottom edges are exclusive: {1, 2, 79, 48} becomes (1, 2)-(78, 47),
        // a 78 × 46 rectangle, which is also the cropped result's size.
        s.refit.crop = {1, 2, 79, 48};
        // Two overlaps and two seams replace the single ones of the first stitch.
        s.refit.overlaps = {RECT{0, 0, 10, 50}, RECT{10, 0, 20, 50}};
        s.refit.seams = {std::vector<uint16_t>{3, 0, 9}, std::vector<uint16_t>{3, 0, 9}};
        EXPECT_TRUE(project.finetune(area));
        EXPECT_EQ(project.result().size(), QSize(80, 50));
        EXPECT_EQ(project.validRect(), QRect(QPoint(1, 2), QPoint(78, 47)));
        EXPECT_EQ(project.areas().size(), 2);
        // The tile grid keeps its outlines across a refit.
        EXPECT_EQ(project.seamOutlines().size(), mode == STITCH_TILE ? 1 : 2);
        EXPECT_EQ(project.croppedResult().size(), QSize(78, 46));
    }
}

TEST_F(ProjectFixture, TheResultOutlivesARefitThatReleasedTheEnginesBitmap)
{
    VtPanoramaProject project;
    ASSERT_TRUE(stitch(project, STITCH_HORIZONTAL, 2, 2, 1, 1, 1));
    // Copies taken before the refit; comparing against them below shows the project still holds
    // the pictures.
    const QImage before = project.result();
    const QImage croppedBefore = project.croppedResult();
    ASSERT_FALSE(before.isNull());
    // The cropped result is the result cut to the valid rectangle.
    EXPECT_EQ(croppedBefore, before.copy(project.validRect()));
    VtFinetuneArea area;
    ASSERT_EQ(project.finetuneArea(0, &area), STITCH_OK);

    // The engine frees its bitmap when it composes anew and then hands out
    // none: the project's result must not have lived only there.
    script().refit.noBitmap = true;
    // With no bitmap handed out the refit fails, yet result, crop and size stay those from before.
    EXPECT_FALSE(project.finetune(area));
    EXPECT_EQ(project.result(), before);
    EXPECT_EQ(project.croppedResult(), croppedBefore);
    EXPECT_EQ(project.resultSize(), before.size());
}

TEST_F(ProjectFixture, AGivenResultServesUntilTheNextStitch)
{
    VtPanoramaProject project;
    ASSERT_TRUE(stitch(project, STITCH_HORIZONTAL, 2, 2, 1, 1, 1));
    const QImage stitched = project.result();
    // The rectangle is set before the given result, and croppedResult below cuts the given picture
    // by it.
    project.setValidRect(QRect(5, 10, 30, 40));

    QImage edited = stitched;
    edited.setPixel(7, 12, qRgba(1, 2, 3, 255));
    // A result set from outside replaces what result() returns and what croppedResult cuts from.
    project.setResultImage(edited);
    EXPECT_EQ(project.result(), edited);
    EXPECT_EQ(project.croppedResult(), edited.copy(QRect(5, 10, 30, 40)));

    // Handing back exactly what the engine holds gives the same pictures.
    project.setResultImage(stitched);
    EXPECT_EQ(project.result(), stitched);
    EXPECT_EQ(project.croppedResult(), stitched.copy(QRect(5, 10, 30, 40)));

    // The edited result is set again to show that the next stitch replaces a given result, not
    // only the engine's.
    project.setResultImage(edited);
    // A 40 × 20 image with a full crop tells the new stitch's result apart from the 60 × 100 one.
    script().stitch.image = projecttesting::quadrants(40, 20);
    script().stitch.crop = {0, 0, 40, 20};
    int error = 1;
    // m_paths still holds the photos of the fixture's stitch, whose reversed order the script
    // keeps.
    ASSERT_TRUE(project.stitch(m_paths, nullptr, &error));
    EXPECT_EQ(project.result().size(), QSize(40, 20)) << "a new stitch replaces a given result";
}

TEST_F(ProjectFixture, AFailedStitchKeepsTheListsAndClearsTheResult)
{
    VtPanoramaProject project;
    // Three photos with two overlaps and two seams leave lists that the failed stitch must not
    // clear.
    ASSERT_TRUE(stitch(project, STITCH_HORIZONTAL, 3, 3, 1, 2, 2));
    const QRect rect = project.validRect();
    EXPECT_EQ(project.orderedPaths().size(), 3);

    const QStringList others = photos(2);
    // The order scripted for three photos is dropped before stitching two.
    script().arrangeOrder.clear();
    // The next Stitch call refuses the layout.
    script().pushCodes(fakeengine::Op::Stitch, {STITCH_E_NOLAYOUT});
    project.newEngine(VtStitch::Horizontal, VtStitch::Original);
    // Seeded with 0 so the refusal code must come from the failed stitch.
    int error = 0;
    EXPECT_FALSE(project.stitch(others, nullptr, &error));
    EXPECT_EQ(error, STITCH_E_NOLAYOUT);
    // A failed stitch leaves no result and an empty order and takes the new photos as its input.
    // It keeps the valid rectangle, areas and outlines of the last good stitch.
    EXPECT_TRUE(project.result().isNull());
    EXPECT_EQ(project.inputPaths(), others);
    EXPECT_TRUE(project.orderedPaths().isEmpty());
    EXPECT_EQ(project.validRect(), rect);
    EXPECT_EQ(project.areas().size(), 2);
    EXPECT_EQ(project.seamOutlines().size(), 2);
}

TEST_F(ProjectFixture, KeptPathsBecomeTheOrder)
{
    const QStringList paths = photos(3);
    script().stitch.image = projecttesting::quadrants(60, 100);
    // The engine keeps only the third and first photos, in that order.
    script().stitch.keptPaths = {paths[2], paths[0]};
    VtPanoramaProject project;
    project.newEngine(VtStitch::Horizontal, VtStitch::Original);
    int error = 1;
    ASSERT_TRUE(project.stitch(paths, nullptr, &error));
    // The order is the kept list, while the input list stays as given.
    EXPECT_EQ(project.orderedPaths(), (QStringList{paths[2], paths[0]}));
    EXPECT_EQ(project.inputPaths(), paths);
}

TEST_F(ProjectFixture, WithoutAFacadeEveryOperationFails)
{
    // No newEngine is called, so the project has no facade.
    VtPanoramaProject project;
    int error = 77;
    // A stitch without a facade must write neither the error nor the rectangle, so both are
    // checked against the values seeded here.
    RECT valid = {7, 7, 7, 7};
    EXPECT_FALSE(project.stitch(photos(2), &valid, &error));
    EXPECT_EQ(error, 77);
    EXPECT_EQ(valid.left, 7);
    EXPECT_TRUE(project.inputPaths().isEmpty());
    EXPECT_FALSE(project.finetune(VtFinetuneArea()));
    EXPECT_NE(project.queryAreaControlPoints(0, false), STITCH_OK);
    VtFinetuneArea area;
    EXPECT_NE(project.finetuneArea(0, &area), STITCH_OK);
    EXPECT_EQ(project.seamArrays(), nullptr);
    bool changed = true;
    EXPECT_TRUE(project.blendSeam(VtGridCell(), true, VtBlendPointEdit(), false, &changed, nullptr).isNull());
    EXPECT_TRUE(project.croppedResult().isNull());
    // Nothing reached the fake, so each failure was decided by the project itself.
    EXPECT_TRUE(seen().calls.empty());
}

TEST_F(ProjectFixture, ANewFacadeReplacesTheOldOneFirst)
{
    VtPanoramaProject project;
    project.newEngine(VtStitch::Horizontal, VtStitch::Original);
    project.newEngine(VtStitch::Tiles, VtStitch::Half);
    // The old context is destroyed before the new one is created, so only one is live.
    EXPECT_EQ(seen().calls, (std::vector<std::string>{"Create", "Destroy", "Create"}));
    EXPECT_EQ(seen().liveContexts, 1);
    EXPECT_EQ(project.engine()->stitchMode(), STITCH_TILE);
    EXPECT_EQ(project.stitchMode(), VtStitch::Tiles);
    EXPECT_EQ(project.scaleOption(), VtStitch::Half);
    // Deleting the facade clears the mode and returns the scale to Original.
    project.deleteEngine();
    EXPECT_EQ(seen().liveContexts, 0);
    EXPECT_EQ(project.stitchMode(), std::nullopt);
    EXPECT_EQ(project.scaleOption(), VtStitch::Original);
    // instance() hands back the same project on every call.
    EXPECT_EQ(&VtPanoramaProject::instance(), &VtPanoramaProject::instance());
}

// Release is called on the window's thread: the engine context (and the
// result) is freed on the release thread, and a new facade waits for that.
TEST_F(ProjectFixture, ReleaseFreesTheEngineOnTheReleaseThreadBeforeTheNextFacade)
{
    VtPanoramaProject project;
    ASSERT_TRUE(stitch(project, STITCH_HORIZONTAL, 3, 3, 1, 2, 2));
    // After release the project shows no engine and an empty result at once.
    project.release();
    EXPECT_EQ(project.engine(), nullptr);
    EXPECT_TRUE(project.resultSize().isEmpty());
    // Creating the next facade waits for the release to finish.
    project.newEngine(VtStitch::Horizontal, VtStitch::Original);
    const std::vector<std::string> &calls = seen().calls;
    const auto destroyed = std::find(calls.begin(), calls.end(), "Destroy");
    ASSERT_NE(destroyed, calls.end());
    // After the first Destroy there is only one Create, and it is the last call, so the new
    // context comes after the old one is gone.
    EXPECT_EQ(std::find(destroyed, calls.end(), "Create"), calls.end() - 1) << "the old context goes first";
    EXPECT_EQ(seen().liveContexts, 1);
    // Destroy ran on a thread other than the test's.
    EXPECT_NE(seen().destroyThread, std::this_thread::get_id());
    project.deleteEngine();
}

// The window's cell and edit reach the engine as its own records: column
// low and row high, each point where it was.
TEST_F(ProjectFixture, AReblendHandsTheEngineTheCellAndTheEdit)
{
    VtPanoramaProject project;
    // Four photos in a 2 × 2 tile grid.
    ASSERT_TRUE(stitch(project, STITCH_TILE, 4, 2, 2, 1, 1));
    script().preview = projecttesting::quadrants(60, 100);
    bool changed = false;
    const VtBlendPointEdit edit{QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)};
    // VtGridCell{1, 2} reaches the engine as (2 << 32) | 1, so its first field is the column and
    // its second the row; false asks for the downward neighbour.
    ASSERT_FALSE(project.blendSeam(VtGridCell{1, 2}, false, edit, false, &changed, nullptr).isNull());
    ASSERT_EQ(seen().previews.size(), 1u);
    const fakeengine::PreviewCall &call = seen().previews.back();
    EXPECT_EQ(call.cell, (StitchCell(2) << 32) | 1);
    EXPECT_FALSE(call.toRight);
    // The edit's three points are passed unchanged: dragged first, then the two fixed ones.
    const POINT sent[] = {call.edit.ptDragged, call.edit.ptFixedFirst, call.edit.ptFixedSecond};
    const QPoint given[] = {edit.dragged, edit.fixedFirst, edit.fixedSecond};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(QPoint(sent[k].x, sent[k].y), given[k]) << k;
    }
}

TEST_F(ProjectFixture, AnUnchangedReblendKeepsTheResult)
{
    VtPanoramaProject project;
    ASSERT_TRUE(stitch(project, STITCH_HORIZONTAL, 2, 2, 1, 1, 1));
    const QImage before = project.result();
    script().previewChanged = false;
    // Slot 0 is handed to blendSeam below so that a changed re-blend can write a new seam into it.
    uint16_t **seams = project.seamArrays();
    ASSERT_NE(seams, nullptr);
    bool changed = true;
    // An unchanged re-blend returns a null image, reports changed as false and leaves the result
    // as it was.
    EXPECT_TRUE(project.blendSeam(VtGridCell(), true, dragged, false, &changed, &seams[0]).isNull());
    EXPECT_FALSE(changed);
    EXPECT_EQ(project.result(), before);

    // A changed re-blend may replace the seam through its slot.
    script().previewChanged = true;
    script().preview = projecttesting::quadrants(60, 100);
    script().previewSeam = std::vector<uint16_t>{3, 5, 6};
    EXPECT_FALSE(project.blendSeam(VtGridCell(), true, dragged, false, &changed, &seams[0]).isNull());
    // Index 1 of the new seam {3, 5, 6} is its offset 5, read back through the project's own
    // array.
    EXPECT_EQ(project.seamArrays()[0][1], 5);
}

// The cropped result is made once and shared until the result or its
// rectangle changes; after each change it is the new result's crop.
TEST_F(ProjectFixture, TheCroppedResultIsSharedUntilTheResultOrItsRectangleChanges)
{
    VtPanoramaProject project;
    ASSERT_TRUE(stitch(project, STITCH_HORIZONTAL, 2, 2, 1, 1, 1));
    VtFinetuneArea area;
    ASSERT_EQ(project.finetuneArea(0, &area), STITCH_OK);
    // A picture unlike the stitched one wherever it is cut.
    auto other = [](int width, int height) { return projecttesting::quadrants(width, height).mirrored(true, true); };
    uint16_t **seams = project.seamArrays();
    ASSERT_NE(seams, nullptr);

    struct Change {
        const char *name;
        std::function<void()> apply;
    };
    // After each change the crop must be new, must equal the current result cut to the current
    // rectangle, and must then be shared by repeated calls.
    const Change changes[] = {
        {"rectangle", [&] { project.setValidRect(QRect(5, 10, 30, 40)); }},
        {"re-blend",
         [&] {
             script().preview = other(60, 100);
             bool changed = false;
             project.blendSeam(VtGridCell(), true, dragged, false, &changed, &seams[0]);
             // ASSERT in a lambda returns only from the lambda, so a failure here is reported and
             // the loop goes on.
             ASSERT_TRUE(changed);
         }},
        {"given result",
         [&] {
             QImage edited = project.result();
             edited.setPixel(10, 20, qRgb(1, 2, 3));
             project.setResultImage(edited);
         }},
        {"refit",
         [&] {
             script().refit.image = other(80, 50);
             script().refit.crop = {1, 2, 79, 48};
             ASSERT_TRUE(project.finetune(area));
         }},
    };
    QImage previous = project.croppedResult();
    // Two calls in a row return the same pixel buffer, so the crop is made once and shared.
    EXPECT_EQ(project.croppedResult().constBits(), previous.constBits()) << "made afresh";
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        const QImage cropped = project.croppedResult();
        EXPECT_EQ(cropped, project.result().copy(project.validRect()));
        // Differing from the previous crop shows the change reached the cropped picture.
        EXPECT_NE(cropped, previous);
        EXPECT_EQ(project.croppedResult().constBits(), cropped.constBits()) << "made afresh";
        previous = cropped;
    }
    // Deleting the facade drops the cropped result too.
    project.deleteEngine();
    EXPECT_TRUE(project.croppedResult().isNull());
}

TEST(ProjectPointChecks, CollinearAndDifferingTriangles)
{
    struct Collinear {
        QPoint p0, p1, p2;
        bool expected;
    };
    // Order does not matter, and three equal points count as collinear. A middle point one pixel
    // off a 200-pixel line still counts; twenty pixels off does not.
    const Collinear collinear[] = {
        {{0, 0}, {10, 10}, {20, 20}, true},   {{0, 0}, {10, 0}, {0, 10}, false},
        {{0, 0}, {20, 20}, {10, 10}, true}, // the middle point need not come second
        {{5, 5}, {5, 5}, {5, 5}, true},       {{0, 0}, {100, 1}, {200, 0}, true}, // one pixel off a long line
        {{0, 0}, {100, 20}, {200, 0}, false},
    };
    for (const Collinear &c : collinear) {
        EXPECT_EQ(VtPanoramaProject::isCollinear(c.p0, c.p1, c.p2), c.expected)
            << c.p0.x() << "," << c.p0.y() << " " << c.p1.x() << "," << c.p1.y() << " " << c.p2.x() << "," << c.p2.y();
    }
    const QPoint p[3] = {{0, 0}, {300, 0}, {0, 300}};
    const QPoint same200[3] = {{0, 0}, {500, 0}, {0, 300}};   // one side 200 longer
    const QPoint longer201[3] = {{0, 0}, {501, 0}, {0, 300}}; // one side 201 longer
    // A triangle matches itself. Stretching one side from 300 to 500 still gives the same
    // triangle, while 501 makes it differ, so the limit lies between those two.
    EXPECT_FALSE(VtPanoramaProject::trianglesDiffer(p, p));
    EXPECT_FALSE(VtPanoramaProject::trianglesDiffer(p, same200));
    EXPECT_TRUE(VtPanoramaProject::trianglesDiffer(p, longer201));
}
