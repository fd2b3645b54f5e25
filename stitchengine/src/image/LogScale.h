#pragma once
// A 24-bit image's values on a logarithmic scale. A photo taken at another
// exposure (each value scaled by one gain) differs there from a neighbour
// taken as it was by about one constant: matches that take out the mean
// difference of an overlap (the arrangement's strip match, the pair
// aligner's residuals about the local mean) become blind to the exposure.

class CImage;

// Makes `dest` a copy of the locked 24-bit `source` with each value v taken
// to round(255 log((v + 16) / 16) / log(271 / 16)); `dest` is left locked.
// 0, or the failure of making `dest`.
int LogScaleCopy(const CImage &source, CImage &dest);
