// The direct-alignment score of one arrangement link.

#include "registration/LinkScore.h"

#include "image/Image.h"
#include "model/StitchContext.h"
#include "registration/PairAligner.h"

#include <cmath>
#include <memory>

double CoarseLinkScore(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy, CPairAligner *pAligner)
{
    const STITCH_HANDLE hA = a.GetLevel(nLevel);
    // B's level is only requested when A's was obtained.
    const STITCH_HANDLE hB = hA ? b.GetLevel(nLevel) : nullptr;
    // NaN means no score yet: the first probe replaces it, and it is returned as is when a level
    // or attach fails.
    double dBest = std::nan("");
    {
        CImage imageA;
        CImage imageB;
        if (hA != nullptr && hB != nullptr && imageA.Attach(hA) == 0 && imageB.Attach(hB) == 0) {
            std::unique_ptr<CPairAligner> own;
            if (pAligner == nullptr) {
                // With no aligner passed, a temporary one owned by own lives until the block ends.
                own = std::make_unique<CPairAligner>(nullptr, nullptr);
                pAligner = own.get();
            }
            pAligner->Reload(&imageA, &imageB, false);
            // Probes the 3 by 3 offsets around (dx, dy). For dx = 10, dy = -4 that is x 9 to 11, y
            // -5 to -3, keeping the highest.
            for (int y = dy - 1; y <= dy + 1; ++y) {
                for (int x = dx - 1; x <= dx + 1; ++x) {
                    const double dScore = pAligner->ScoreAt(x, y, nullptr);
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
