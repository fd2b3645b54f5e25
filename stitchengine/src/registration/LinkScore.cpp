// The direct-alignment score of one arrangement link.

#include "registration/LinkScore.h"

#include "image/Image.h"
#include "model/StitchContext.h"
#include "registration/PairAligner.h"

#include <cmath>

double CoarseLinkScore(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy)
{
    const STITCH_HANDLE hA = a.GetLevel(nLevel);
    const STITCH_HANDLE hB = hA ? b.GetLevel(nLevel) : nullptr;
    double dBest = std::nan("");
    {
        CImage imageA;
        CImage imageB;
        if (hA != nullptr && hB != nullptr && imageA.Attach(hA) == 0 && imageB.Attach(hB) == 0) {
            const CPairAligner aligner(&imageA, &imageB);
            for (int y = dy - 1; y <= dy + 1; ++y) {
                for (int x = dx - 1; x <= dx + 1; ++x) {
                    const double dScore = aligner.ScoreAt(x, y, nullptr);
                    if (std::isnan(dBest) || dScore > dBest) {
                        dBest = dScore;
                    }
                }
            }
        }
        imageA.Release();
        imageB.Release();
    }
    a.ReleaseLevel(nLevel);
    b.ReleaseLevel(nLevel);
    return dBest;
}
