#pragma once
// A row or column arranged without some of its photos: the photos it can do
// without set aside, the others arranged alone, every photo held again
// afterwards. The stitch's arrangement and the layout detection both judge
// a refused line this way.

#include "arrangement/LayoutDetection.h"

#include <QStringList>

#include <functional>

class CStitchContext;

// The order every photo is held in once the arrangement without some of
// them is over.
enum class HeldAgain {
    // As they were held before, each record with the candidate lists and
    // target cell it had.
    AsBefore,
    // When the arrangement succeeded, the kept photos in the order it left
    // them, the ones set aside after them; otherwise as before.
    AsArranged,
};

// The n photos held in a row (a column for the column layout), without the
// photos `aside` (paths; the most of them in one run or group:
// nLargestAside): when `aside` is not empty and at least two others remain
// that make the line by `lineHolds`, those lead a line of every photo held,
// in the order they were held, the line keeps only them, and `arrange` runs
// over them, each record's candidate lists and target cell set aside. Every
// photo is then held again in a line of all n, as `back` says (also when
// `arrange` throws, before the exception goes on: the host may arrange them
// again), and every record has its own lists and target cell back.
// *pbArranged says whether `arrange` ran. STITCH_OK when it did not;
// otherwise its result, or STITCH_E_BADINPUT when the photos could not be
// held again after it succeeded.
int ArrangeWithoutPhotos(CStitchContext *pContext, const QStringList &aside, int nLargestAside,
                         const LineRule &lineHolds, HeldAgain back, const std::function<int()> &arrange,
                         bool *pbArranged);
