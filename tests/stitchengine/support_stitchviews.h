#pragma once
// The rendered sphere views that the end-to-end stitch tests hand to the
// engine: 160 x 120 pixels at a focal length of 200 pixels (about 43
// degrees across), looking along the given directions.

#include "support_fixtures.h"
#include "support_spherescene.h"

#include <vector>

namespace stitchtest {

constexpr int kViewWidth = 160;
constexpr int kViewHeight = 120;
constexpr double kViewFocal = 200.0;

using View = fixtures::ViewDirection;

// n level views, each `step` radians of yaw right of the one before.
inline std::vector<View> RowViews(int n, double step = 0.35)
{
    std::vector<View> views;
    for (int i = 0; i < n; ++i) {
        views.push_back({step * i, 0.0});
    }
    return views;
}

// The views rendered at kViewWidth x kViewHeight with kViewFocal.
inline std::vector<fixtures::Bgr24> RenderViews(const std::vector<View> &views)
{
    return fixtures::sphereViews(views, kViewWidth, kViewHeight, kViewFocal);
}

// The views of an equirectangular texture wrapped round the sphere (see
// fixtures::textureSphereView), rendered as RenderViews does.
inline std::vector<fixtures::Bgr24> RenderTextureViews(const fixtures::Bgr24 &texture, const std::vector<View> &views)
{
    std::vector<fixtures::Bgr24> out;
    for (const View &v : views) {
        out.push_back(fixtures::textureSphereView(texture, kViewWidth, kViewHeight, kViewFocal,
                                                  fixtures::viewRotation(v.yaw, v.pitch, 0.0)));
    }
    return out;
}

} // namespace stitchtest
