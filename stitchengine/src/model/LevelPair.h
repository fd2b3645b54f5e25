#pragma once
// The two level images of one neighbour pair, for the length of one pair's
// registration.

#include "image/Image.h"
#include "model/StitchContext.h"

// Both level images of a pair, attached and locked for as long as it lives;
// the levels go back to their records (only level 0 is freed) afterwards,
// unless `bRelease` is false: the caller then gives level 0 back itself.
class CLevelPair {
public:
    CLevelPair(CStitchImage *pA, CStitchImage *pB, int nLevel, bool bRelease = true)
        : m_pA(pA), m_pB(pB), m_nLevel(nLevel), m_bRelease(bRelease)
    {
        const STITCH_HANDLE hA = pA->GetLevel(nLevel);
        const STITCH_HANDLE hB = pB->GetLevel(nLevel);
        if (hA == nullptr || hB == nullptr || m_a.Attach(hA) != 0 || m_b.Attach(hB) != 0) {
            return;
        }
        if (m_a.Lock() != 0) {
            return;
        }
        m_bLockedA = true;
        if (m_b.Lock() != 0) {
            return;
        }
        m_bLockedB = true;
        m_bOk = m_a.BitCount() == 24 && m_b.BitCount() == 24;
    }
    ~CLevelPair()
    {
        if (m_bLockedB) {
            m_b.Unlock();
        }
        if (m_bLockedA) {
            m_a.Unlock();
        }
        m_b.Release();
        m_a.Release();
        if (m_bRelease) {
            m_pA->ReleaseLevel(m_nLevel);
            m_pB->ReleaseLevel(m_nLevel);
        }
    }
    CLevelPair(const CLevelPair &) = delete;
    CLevelPair &operator=(const CLevelPair &) = delete;

    bool Ok() const { return m_bOk; }
    CImage &A() { return m_a; }
    CImage &B() { return m_b; }
    // A's full rectangle at the level: (0, 0, width - 1, height - 1).
    RECT FullA() const { return RECT{0, 0, m_a.Width() - 1, m_a.Height() - 1}; }

private:
    CStitchImage *m_pA;
    CStitchImage *m_pB;
    int m_nLevel;
    bool m_bRelease;
    CImage m_a;
    CImage m_b;
    bool m_bLockedA = false;
    bool m_bLockedB = false;
    bool m_bOk = false;
};
