#pragma once
// The fine texture two photos share where they show one place: the grey
// values less their local 5 x 5 mean, over the smooth part of the overlap
// (no edge, no ramp steeper than the photos' noise lets through), correlated
// pixel for pixel at one offset. Grain, paper, sand or a print's dots lie in
// both photos where their place is the same, so the correlation peaks there,
// and a pixel or two off it falls back to nothing. The noise of a sensor
// differs from photo to photo: over it, or over two places that are not one,
// the correlation stays near 0 (a JPEG's 8 x 8 blocks lined up leave it
// under 0.12 over smooth sky). So the texture may prove a place, never
// refute one: photos without texture of their own say nothing.
//
// Runs on the caller's thread.

#include "model/StitchContext.h"

#include <cstdint>
#include <memory>

// The least correlation of a proof, and by how much it must beat every
// offset kTextureApart level pixels or more from it (within kTextureReach).
constexpr double kTextureProof = 0.3;
constexpr double kTextureMargin = 0.1;
constexpr int kTextureApart = 2;
constexpr int kTextureReach = 3;
// Fewest smooth pixels the overlap must give.
constexpr int64_t kTextureLeastSamples = 1000;

// The fine texture of a pair of photos at one level, taken once and
// compared at many offsets.
class CFineTexture {
public:
    CFineTexture(CStitchImage &a, CStitchImage &b, int nLevel);
    ~CFineTexture();
    CFineTexture(const CFineTexture &) = delete;
    CFineTexture &operator=(const CFineTexture &) = delete;

    bool Ok() const;
    // The correlation at B's origin (dx, dy) of A at the level; NaN where
    // the overlap gives fewer than kTextureLeastSamples smooth pixels or a
    // level could not be had. *pnSamples (optional): the smooth pixels
    // compared.
    double At(int dx, int dy, int64_t *pnSamples = nullptr) const;
    // Whether the texture proves B near (dx, dy) of A: the best of the
    // offsets up to nSeek pixels from it correlates at least kTextureProof
    // and kTextureMargin better than every offset kTextureApart pixels or
    // more from that one, up to kTextureReach from it. *pAt (optional): the
    // best.
    bool Proves(int dx, int dy, int nSeek, POINT *pAt = nullptr) const;

private:
    struct Planes;
    std::unique_ptr<Planes> m_pPlanes;
};
