#pragma once
// What the feature witness keeps of each photo for the length of one hand-over
// (registration/FeatureWitness.h): the photo at the level the witness looks
// at, in grey, with the pixels the exposure clipped, its noise and its
// corners. Each photo is looked at once, whatever number of links ask.

#include "base/Platform.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

struct WitnessPhoto {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    // Blue + 2 green + red of every pixel, rows from the first stored on.
    std::vector<uint16_t> grey;
    // 1 where a channel of the pixel is at the end of its range.
    std::vector<uint8_t> clipped;
    // The grey noise's standard deviation, as the differences between
    // neighbouring pixels show it.
    double dNoise = 0.0;
    // Corners, in level pixels, spread over the photo.
    std::vector<POINT> corners;
    // For each corner, 1 where its patch, sampled half a pixel off, still
    // matches itself: a corner two photos show alike at any sampling phase.
    std::vector<uint8_t> steady;
    // False when the level could not be had: the photo witnesses nothing.
    bool bOk = false;
};

class CWitnessStore {
public:
    // The photo at `nLevel` (resampled half a pixel across where `nHalfOff`
    // has bit 0, down where it has bit 1), or null when it was not looked at
    // yet.
    const WitnessPhoto *Find(const QString &strPath, int nLevel, int nHalfOff = 0) const
    {
        const auto found = m_photos.find(Key(strPath, nLevel, nHalfOff));
        return found != m_photos.end() ? &found->second : nullptr;
    }
    const WitnessPhoto &Put(const QString &strPath, int nLevel, WitnessPhoto photo, int nHalfOff = 0)
    {
        return m_photos[Key(strPath, nLevel, nHalfOff)] = std::move(photo);
    }
    // What the witness counted for B at (dx, dy) of A at a level, once
    // asked: the arrangement asks the same links again and again. A tally
    // judged by a fitted map (WitnessLinkFitted) is kept apart from the one
    // judged by the offset alone.
    struct OffsetKey {
        QString strPathA;
        QString strPathB;
        int nLevel;
        int dx;
        int dy;
        // How the features are judged (registration/FeatureWitness.cpp):
        // by the offset alone, by a fitted affine map or by a camera's turn.
        int nMap;
        // The level the features were looked at.
        int nWitness;
        bool operator<(const OffsetKey &o) const
        {
            return std::tie(strPathA, strPathB, nLevel, dx, dy, nMap, nWitness) <
                   std::tie(o.strPathA, o.strPathB, o.nLevel, o.dx, o.dy, o.nMap, o.nWitness);
        }
    };
    template <typename Tally>
    bool FindTally(const OffsetKey &key, Tally *pTally) const
    {
        const auto found = m_tallies.find(key);
        if (found == m_tallies.end()) {
            return false;
        }
        *pTally = Tally{found->second[0], found->second[1], found->second[2], found->second[3]};
        return true;
    }
    template <typename Tally>
    void PutTally(const OffsetKey &key, const Tally &tally)
    {
        m_tallies[key] = {tally.nFeatures, tally.nDistinct, tally.nAgreeing, tally.nLevel};
    }
    void Clear()
    {
        m_photos.clear();
        m_tallies.clear();
    }

private:
    using Key = std::tuple<QString, int, int>;
    std::map<Key, WitnessPhoto> m_photos;
    std::map<OffsetKey, std::array<int, 4>> m_tallies;
};
