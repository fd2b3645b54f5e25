#pragma once
// Helpers shared by the arrangement and layout-detection tests: photos
// numbered in their paths, and views cut from generated scenes.

#include "model/StitchContext.h"
#include "support_enginesession.h"
#include "support_fixtures.h"

#include <QString>

#include <utility>
#include <vector>

namespace arrangementtest {

// Photo k's path: "photo<kk>.bmp", two digits.
inline QString PhotoPath(int k)
{
    return QStringLiteral("photo%1.bmp").arg(k, 2, 10, QLatin1Char('0'));
}

// The photo number in a PhotoPath.
inline int PhotoNumber(const QString &path)
{
    return path.mid(5, 2).toInt();
}

// An engine session whose photo k is held under PhotoPath(k).
class NumberedSession : public enginetest::EngineSession {
public:
    NumberedSession() : EngineSession(PhotoPath) {}

    // The photo numbers in the records' order.
    std::vector<int> recordOrder() const
    {
        std::vector<int> out;
        for (int i = 0; i < ctx->m_grid.m_nCount; ++i) {
            out.push_back(PhotoNumber(ctx->m_grid.m_pRecords[i].m_strSource));
        }
        return out;
    }
};

// The scene repeated once to the right, so that a view may run past its
// right edge and come back in at the left: a closed 360 row.
inline fixtures::Bgr24 Wrapped(const fixtures::Bgr24 &scene)
{
    fixtures::Bgr24 out(2 * scene.width, scene.height);
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const uint8_t *p = scene.at(x % scene.width, y);
            out.set(x, y, p[0], p[1], p[2]);
        }
    }
    return out;
}

// Views of w x h whose top-left corners are `corners` (top-down; even
// coordinates make every pyramid level an exact crop of the halved scene).
inline std::vector<fixtures::Bgr24> Views(const fixtures::Bgr24 &scene, const std::vector<std::pair<int, int>> &corners,
                                          int w, int h)
{
    std::vector<fixtures::Bgr24> out;
    for (const auto &corner : corners) {
        out.push_back(fixtures::crop(scene, corner.first, corner.second, w, h));
    }
    return out;
}

} // namespace arrangementtest
