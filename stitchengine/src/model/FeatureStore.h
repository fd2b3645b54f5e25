#pragma once
// The scale-invariant features of a stitch's photos, each found once at the
// level the checks that need them ask for and kept with the context until
// its photos are handed over again (or the photo is released); and what the
// features of two photos say about them.

#include "SIFTObject.h"
#include "StitchTypes.h"

#include <QString>

#include <limits>
#include <map>
#include <memory>
#include <utility>

class CStitchImage;

// What the features of photos A and B agree on: the similarity that maps
// A's features onto B's (scale, rotation, offset) and how many distinct
// feature pairs bear it out.
struct FeatureLink {
    // Descriptor pairs that passed the ratio test, and those of them that
    // agree with the similarity.
    int nMatches = 0;
    int nInliers = 0;
    // How many times larger B shows A's content (above 1: B enlarges a part
    // of A), and the turn from A to B in radians; NaN without a fit.
    double dScale = std::numeric_limits<double>::quiet_NaN();
    double dAngle = 0.0;
    // Where B's centre lies in A at the coarsest level, by the similarity.
    double dCentreX = std::numeric_limits<double>::quiet_NaN();
    double dCentreY = std::numeric_limits<double>::quiet_NaN();
    // Where B's origin lies in A at the coarsest level (B's pixel (x, y) is
    // A's (x + dx, y + dy) there), when the similarity is near a plain
    // offset (bOffset).
    bool bOffset = false;
    int dx = 0;
    int dy = 0;
};

struct SIFTObjectDeleter {
    void operator()(SIFTObject *p) const { SIFT_Destroy(&p); }
};
using SIFTObjectPtr = std::unique_ptr<SIFTObject, SIFTObjectDeleter>;

// Computed feature objects by photo path and level. Runs on the caller's
// thread, as the engine does.
class CFeatureStore {
public:
    // The photo's features at the level, or null when none were kept.
    const SIFTObject *Find(const QString &strPath, int nLevel) const;
    // Keeps the object (a null one too: the photo gave none) and returns it.
    const SIFTObject *Keep(const QString &strPath, int nLevel, SIFTObjectPtr object);
    bool Holds(const QString &strPath, int nLevel) const;
    // Frees one photo's features, or every photo's.
    void Forget(const QString &strPath);
    void Clear() { m_features.clear(); }

private:
    std::map<std::pair<QString, int>, SIFTObjectPtr> m_features;
};

// Whether LevelFeatures reports progress to the host while it computes:
// the layout detection's checks do; a check asked after a step reported
// its end (a refusal's 100) must not.
enum class FeatureProgress { Reported, Silent };

// The features of `rect` (cut to the level image) of the record's level
// image: STITCH_OK with the object (owned by the caller), STITCH_E_BADINPUT
// without the level, STITCH_E_INVALIDARG when no object can be made, or the
// computation's error (the object is then destroyed).
int LevelFeatures(CStitchImage &record, int nLevel, const RECT &rect, FeatureProgress progress, SIFTObject **ppObject);
