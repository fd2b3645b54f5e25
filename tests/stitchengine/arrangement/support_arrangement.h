#pragma once
// Helpers shared by the arrangement and layout-detection tests: photos
// numbered in their paths, and views cut from generated scenes; and the
// arrangement tests' session and photo sets with known steps.

#include "model/StitchContext.h"
#include "support_enginesession.h"
#include "support_fixtures.h"

#include <QString>

#include <algorithm>
#include <cstdint>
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
            out.push_back(PhotoNumber(ctx->m_grid.m_pRecords[i].m_photo.strPath));
        }
        return out;
    }
};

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

// A context of one layout holding generated photos. Photo k is stored under
// PhotoPath(k); `order` says which photo is handed over at each position.
class ArrangeSession : public NumberedSession {
public:
    int arrange(bool autoGrid = true, int maxCols = 4, int maxRows = 4)
    {
        return StitchEngine_Arrange(ctx, &paths, &cols, &rows, autoGrid, maxCols, maxRows);
    }

    // The photo numbers in the paths' order.
    std::vector<int> pathOrder() const
    {
        std::vector<int> out;
        for (const QString &path : paths) {
            out.push_back(PhotoNumber(path));
        }
        return out;
    }

    int cols = 0;
    int rows = 0;
};

// Photos 96 x 64 (coarsest level 1: 48 x 32) stepping 56 pixels to the right
// with a small vertical wobble.
inline std::vector<fixtures::Bgr24> RowPhotos(int n, uint32_t seed)
{
    const fixtures::Bgr24 scene = fixtures::scene(56 * n + 96, 80, seed);
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(56 * k, 8 + 2 * ((k * 5) % 3) - 2);
    }
    return Views(scene, corners, 96, 64);
}

// Photos 64 x 96 stepping 56 pixels down the scene (top-down).
inline std::vector<fixtures::Bgr24> ColumnPhotos(int n, uint32_t seed)
{
    const fixtures::Bgr24 scene = fixtures::scene(80, 56 * n + 96, seed);
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(8 + 2 * ((k * 5) % 3) - 2, 56 * k);
    }
    return Views(scene, corners, 64, 96);
}

// A closed ring: n photos 96 x 64 stepping 56 pixels around a scene 56 n wide.
inline std::vector<fixtures::Bgr24> RingPhotos(int n, uint32_t seed)
{
    const fixtures::Bgr24 scene = fixtures::wrapped(fixtures::scene(56 * n, 80, seed));
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(56 * k, 8 + 2 * ((k * 7) % 3) - 2);
    }
    return Views(scene, corners, 96, 64);
}

// Tiles 96 x 64 of a cols x rows grid, 56 pixels apart across and 40 down;
// tile (c, r) (top-down) is photo r * cols + c.
inline std::vector<fixtures::Bgr24> GridPhotos(int cols, int rows, uint32_t seed)
{
    const fixtures::Bgr24 scene = fixtures::scene(56 * (cols - 1) + 96, 40 * (rows - 1) + 64, seed);
    std::vector<std::pair<int, int>> corners;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            corners.emplace_back(56 * c, 40 * r);
        }
    }
    return Views(scene, corners, 96, 64);
}

// Every channel of every photo moved by a seeded amount in -3 .. 3, so that
// even true neighbours match at a small cost above zero.
inline std::vector<fixtures::Bgr24> Grainy(std::vector<fixtures::Bgr24> photos, uint32_t seed)
{
    fixtures::Rng rng(seed);
    for (fixtures::Bgr24 &photo : photos) {
        for (int y = 0; y < photo.height; ++y) {
            for (int x = 0; x < 3 * photo.width; ++x) {
                photo.row(y)[x] = uint8_t(std::clamp(photo.row(y)[x] + rng.uniform(-3, 3), 0, 255));
            }
        }
    }
    return photos;
}

inline std::vector<fixtures::Bgr24> NoisePhotos(int n, int w, int h)
{
    std::vector<fixtures::Bgr24> out;
    for (int k = 0; k < n; ++k) {
        out.push_back(fixtures::noise(w, h, 100u + uint32_t(k)));
    }
    return out;
}

// The photos mirrored about their diagonal: a row of them becomes a column
// running down, a row's left photo its top one.
inline std::vector<fixtures::Bgr24> Transposed(const std::vector<fixtures::Bgr24> &photos)
{
    std::vector<fixtures::Bgr24> out;
    for (const fixtures::Bgr24 &photo : photos) {
        fixtures::Bgr24 turned(photo.height, photo.width);
        for (int y = 0; y < photo.height; ++y) {
            for (int x = 0; x < photo.width; ++x) {
                const uint8_t *p = photo.at(x, y);
                turned.set(y, x, p[0], p[1], p[2]);
            }
        }
        out.push_back(std::move(turned));
    }
    return out;
}

inline std::vector<int> Iota(int n, int from = 0, int step = 1)
{
    std::vector<int> out;
    for (int k = 0; k < n; ++k) {
        out.push_back(from + step * k);
    }
    return out;
}

} // namespace arrangementtest
