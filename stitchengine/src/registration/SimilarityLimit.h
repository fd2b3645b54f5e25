#pragma once
// Shared by the similarity table of the pair aligner and the planes its
// vector form reads: residuals are clamped to -226 … 226 before weighting.

inline constexpr int kSimilarityLimit = 226;
