#pragma once
// Small owners shared by the strip and grid compositors: a stage timer for
// the optional timing record, and an owned image with its mask.

#include "image/Image.h"
#include "image/Mask.h"

#include <chrono>

namespace composeparts {

// Adds the wall time of its lifetime to a timing field (when there is one).
class StageTimer {
public:
    explicit StageTimer(double *pField) : m_pField(pField), m_start(std::chrono::steady_clock::now()) {}
    ~StageTimer()
    {
        if (m_pField) {
            *m_pField += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        }
    }

private:
    double *m_pField;
    std::chrono::steady_clock::time_point m_start;
};

// An owned image and mask with the image's lock state; unlocks and frees on
// destruction.
struct ImageAndMask {
    CImage *pImage = nullptr;
    CMask *pMask = nullptr;
    bool bLocked = false;

    ImageAndMask() = default;
    ~ImageAndMask() { Free(); }
    ImageAndMask(const ImageAndMask &) = delete;
    ImageAndMask &operator=(const ImageAndMask &) = delete;

    void Free()
    {
        if (pImage && bLocked) {
            pImage->Unlock();
        }
        delete pImage;
        delete pMask;
        pImage = nullptr;
        pMask = nullptr;
        bLocked = false;
    }
    // Takes over another pair (freeing its own first).
    void Take(ImageAndMask &other)
    {
        Free();
        pImage = other.pImage;
        pMask = other.pMask;
        bLocked = other.bLocked;
        other.pImage = nullptr;
        other.pMask = nullptr;
        other.bLocked = false;
    }
};

} // namespace composeparts
