#pragma once
// Generated views composed with the rotations they were made with: an
// engine context over pinhole views of the sphere scene, each pair's
// transform set from the views' rotations (no registration), identity
// colour tables, and a comparison of the composed panorama with the scene.

#include "composition/CompositionDriver.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "model/StitchContext.h"
#include "registration/ColorBalance.h"
#include "support_composition.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_scratch.h"
#include "support_spherescene.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace striptest {

struct View {
    double yaw;
    double pitch;
    double roll;
};

// Where the views are kept: "/views/<k>.bmp".
inline QString ViewFile(int k)
{
    return QStringLiteral("/views/%1.bmp").arg(k);
}

class ViewSet : public enginetest::EngineSession {
public:
    ViewSet() : EngineSession(ViewFile) {}

    // Makes the views, the context and the pyramids; sets the focal length,
    // the pair transforms and identity colour tables.
    void open(int layout, const std::vector<View> &views, int w, int h, double focal)
    {
        focal_ = focal;
        std::vector<fixtures::Bgr24> photos;
        for (const View &view : views) {
            rotations.push_back(fixtures::viewRotation(view.yaw, view.pitch, view.roll));
            photos.push_back(fixtures::sphereView(w, h, focal, rotations.back()));
        }
        ASSERT_EQ(0, EngineSession::open(layout, photos));
        ctx->m_dFocal = focal;
        const int n = int(views.size());
        for (int i = 0; i < n; ++i) {
            CStitchImage &r = ctx->m_grid.m_pRecords[i];
            SetIdentityTables(r);
            const int next = (i + 1) % n;
            const CMatrix3 pair =
                fixtures::fromRowMajor<CMatrix3>(fixtures::relativeRotation(rotations[i], rotations[next]).m);
            if (layout == STITCH_VERTICAL) {
                r.m_mBelow = pair;
            } else {
                r.m_mRight = pair;
            }
            // Whole photos as the pair overlaps: enough for the colour
            // balance of a recomposition.
            const RECT whole = {0, 0, w, h};
            r.m_rcOverlapRight = r.m_rcOverlapRightNb = r.m_rcOverlapBelow = r.m_rcOverlapBelowNb = whole;
            if (layout == STITCH_360) {
                // The ring is re-fitted from its pair points while its
                // focal length is tuned: points on the part of this photo
                // the next one also sees (the ring turns by yaw only).
                const double cx = (w - 1) * 0.5;
                const double cy = (h - 1) * 0.5;
                double step = views[size_t(next)].yaw - views[size_t(i)].yaw;
                step = std::fmod(step + 4 * compositiontest::kPi, 2 * compositiontest::kPi);
                const double halfFov = std::atan(cx / focal);
                const double x0 = std::max(2.0, cx + focal * std::tan(step - halfFov) + 2.0);
                compositiontest::fillPairPoints(r.m_ptsRight, pair, focal, cx, cy, x0, w - 3.0, 3.0, h - 4.0);
            }
        }
    }

    CStitchImage &record(int i) { return ctx->m_grid.m_pRecords[i]; }

    int scratchFiles() const { return int(QDir(ctx->m_scratch.m_strFolder).entryList(QDir::Files).size()); }

    // The composed result as a top-row-first buffer of stored rows (buffer
    // row y = stored row y).
    fixtures::Bgr24 result() const
    {
        CImage image;
        image.Attach(ctx->m_hResult);
        image.Lock();
        fixtures::Bgr24 out(image.Width(), image.Height());
        for (int y = 0; y < out.height; ++y) {
            std::copy(image.Row(y), image.Row(y) + 3 * out.width, out.row(y));
        }
        image.Unlock();
        image.Detach();
        return out;
    }

    std::vector<fixtures::Rotation> rotations;
    double focal_ = 0.0;
};

// How far a composed panorama is from the scene: per covered pixel of the
// crop, the largest channel difference to the scene's colour along the
// pixel's ray.
struct SceneError {
    double mean = 0.0;
    int p99 = 0;
    int pixels = 0;
};

// The ray of panorama pixel (x, y) in the frame of view 0's rotation, found
// through view 0's composed transform; the cylinder's axis is vertical
// unless bColumn.
inline SceneError compareWithScene(const ViewSet &set, const CCompositionState &state, bool bColumn)
{
    const CStitchContext &ctx = *set.ctx;
    const fixtures::Bgr24 image = set.result();
    fixtures::Bgr24 buffer = image;
    // Scene ray = Rot0 * M0^T * panorama ray.
    const CMatrix3 &M = ctx.m_grid.m_pRecords[0].m_mGlobal;
    const fixtures::Rotation &Rot = set.rotations[0];
    double W[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) {
                s += Rot.m[3 * r + k] * M.m[3 * c + k];
            }
            W[3 * r + c] = s;
        }
    }
    const double R = state.m_dRadius;
    std::vector<int> errors;
    const RECT crop = ctx.m_rcCrop;
    for (int cy = crop.top; cy < crop.bottom; ++cy) {
        for (int cx = crop.left; cx < crop.right; ++cx) {
            const double x = state.m_rcCanvas.left + cx;
            const double y = state.m_rcCanvas.top + cy;
            double v[3];
            if (bColumn) {
                v[0] = x;
                v[1] = R * std::sin(y / R);
                v[2] = -R * std::cos(y / R);
            } else {
                v[0] = R * std::sin(x / R);
                v[1] = y;
                v[2] = -R * std::cos(x / R);
            }
            const double sx = W[0] * v[0] + W[1] * v[1] + W[2] * v[2];
            const double sy = W[3] * v[0] + W[4] * v[1] + W[5] * v[2];
            const double sz = W[6] * v[0] + W[7] * v[1] + W[8] * v[2];
            double bgr[3];
            fixtures::sphereColour(sx, sy, sz, bgr);
            const uint8_t *p = image.at(cx, cy);
            int e = 0;
            for (int k = 0; k < 3; ++k) {
                e = std::max(e, int(std::lround(std::fabs(p[k] - bgr[k]))));
            }
            errors.push_back(e);
        }
    }
    SceneError out;
    out.pixels = int(errors.size());
    if (errors.empty()) {
        return out;
    }
    double sum = 0.0;
    for (int e : errors) {
        sum += e;
    }
    out.mean = sum / errors.size();
    std::sort(errors.begin(), errors.end());
    out.p99 = errors[size_t(errors.size() * 0.99)];
    return out;
}

constexpr double kDeg = 3.141592653589793 / 180.0;

} // namespace striptest
