#pragma once
// The sRGB transfer curve and the 8-bit tables built from it.

#include <cstdint>

// sRGB decoding and encoding of a value in 0..1.
double SrgbDecode(double x);
double SrgbEncode(double x);
// The 8-bit tables the tone object holds, for other filters that work in
// 12-bit linear light: table[i] = trunc(4095 × D(i × (1/255)) + 0.5) for
// 256 entries, and table[i] = trunc(255 × E(i × (1/4095)) + 0.5) for 4096.
void BuildSrgbLinearTable8(uint16_t *table256);
void BuildSrgbEncodeTable8(uint8_t *table4096);
