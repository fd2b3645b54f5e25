#pragma once
// What the image units share: the limits of the bitmap header's 32-bit
// fields, the bit counts an image may have and a lock held for a scope.

#include "image/Image.h"

#include <cstdint>
#include <limits>

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();
constexpr int64_t kMaxI32 = std::numeric_limits<int32_t>::max();

// Unlocks on scope exit what it locked.
class LockGuard {
public:
    explicit LockGuard(CImage *image) : m_image(image), m_code(image->Lock()) {}
    ~LockGuard()
    {
        if (m_code == 0) {
            m_image->Unlock();
        }
    }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;
    int code() const { return m_code; }
    bool ok() const { return m_code == 0; }

private:
    CImage *m_image;
    int m_code;
};

inline bool SupportedBitCount(WORD wBitCount)
{
    return wBitCount == 1 || wBitCount == 8 || wBitCount == 24 || wBitCount == 32;
}
