// The window's message for a refused layout: the mode's own text as it has
// always read, and, when the engine named the link it could not join, one
// sentence after it naming the two photos by file name.

#include "StitchEngine.h"
#include "vtstitchmessages.h"

#include <gtest/gtest.h>

namespace {

struct ModeCase {
    int mode;
    const char *text; // the refusal without a link named
};

const ModeCase kModes[] = {
    {STITCH_HORIZONTAL,
     "These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough "
     "detail in the overlap to match them. If the photos do not form one row, try another stitch mode."},
    {STITCH_VERTICAL,
     "These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough "
     "detail in the overlap to match them. If the photos do not form one column, try another stitch mode."},
    {STITCH_360, "These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the "
                 "last one the first, with enough detail in the overlap to match them. If the photos do not go all "
                 "the way round, try another stitch mode."},
    {STITCH_TILE,
     "These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail "
     "in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode."},
    // No mode given: the generic failure, not translated in the tests.
    {-1, "IDS_STITCH_FAILED"},
};

VtStitchFailure linkFailure(const QString &a, const QString &b)
{
    VtStitchFailure failure;
    failure.unjoinedPhoto = a;
    failure.unjoinedNeighbour = b;
    return failure;
}

TEST(StitchMessages, ARefusedLayoutNamesTheLinkTheEngineNamedAfterTheModesText)
{
    const VtStitchFailure named =
        linkFailure(QStringLiteral("/photos/trip/stray.jpg"), QStringLiteral("/photos/old/budapest3.jpg"));
    for (const ModeCase &m : kModes) {
        SCOPED_TRACE(m.mode);
        const QString text = QString::fromUtf8(m.text);
        EXPECT_EQ(VtStitchMessages::stitchErrorText(STITCH_E_NOLAYOUT, m.mode), text);
        EXPECT_EQ(VtStitchMessages::stitchErrorText(STITCH_E_NOLAYOUT, m.mode, named),
                  text + QStringLiteral(" stray.jpg could not be joined to budapest3.jpg."));
        // Half a link names nothing.
        EXPECT_EQ(VtStitchMessages::stitchErrorText(STITCH_E_NOLAYOUT, m.mode,
                                                    linkFailure(QStringLiteral("/photos/a.jpg"), QString())),
                  text);
        EXPECT_EQ(VtStitchMessages::stitchErrorText(STITCH_E_NOLAYOUT, m.mode,
                                                    linkFailure(QString(), QStringLiteral("/photos/a.jpg"))),
                  text);
    }
}

// Only a refused layout speaks of the link: every other failure reads as it
// does without one.
TEST(StitchMessages, OtherFailuresDoNotNameTheLink)
{
    VtStitchFailure named = linkFailure(QStringLiteral("/p/sun1.jpg"), QStringLiteral("/p/sun3.jpg"));
    named.scratchFolder = QStringLiteral("/cache/Panorama");
    VtStitchFailure plain;
    plain.scratchFolder = named.scratchFolder;
    for (const int code : {STITCH_E_GEOMETRY, STITCH_E_BADINPUT, STITCH_E_INVALIDARG, STITCH_E_TOOSMALL,
                           STITCH_E_SIZEDIFFER, STITCH_E_MEMORY, STITCH_E_SCRATCH, STITCH_CANCELLED}) {
        const QString text = VtStitchMessages::stitchErrorText(code, STITCH_HORIZONTAL, named);
        EXPECT_EQ(text, VtStitchMessages::stitchErrorText(code, STITCH_HORIZONTAL, plain)) << code;
        EXPECT_FALSE(text.contains(QStringLiteral("sun1.jpg"))) << code;
    }
}

} // namespace
