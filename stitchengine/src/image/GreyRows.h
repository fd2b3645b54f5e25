#pragma once
// The rows of the smoothed grey window (CImage::GetSmoothedGreyWindow): the
// AVX2 forms of CImage::BGRToGreyRow and CImage::SmoothRow121, and the
// smoothing down the columns in both forms. Each AVX2 form writes the same
// bytes as its plain form; callers take it only where GreyRowsAvx2Available().

#include <cstdint>

void BGRToGreyRowAvx2(const uint8_t *pIn, uint8_t *pOut, int n);
void SmoothRow121Avx2(const uint8_t *pIn, uint8_t *pOut, int n);

// out[c] = (above[c] + 2 here[c] + below[c]) >> 2 for c = 0 … n - 1.
void SmoothColumns121Plain(const uint8_t *above, const uint8_t *here, const uint8_t *below, uint8_t *pOut, int n);
void SmoothColumns121Avx2(const uint8_t *above, const uint8_t *here, const uint8_t *below, uint8_t *pOut, int n);

bool GreyRowsAvx2Available();
