// A row or column arranged without some of its photos.

#include "arrangement/ArrangeWithout.h"

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <utility>
#include <vector>

#define STITCH_UNIT "ArrangeWithout"

namespace {

// Every record's candidate lists and target cell, set aside while another
// arrangement runs over the records: each record gets its own back on
// leaving, whatever order the records are in then; whatever lists that
// arrangement left are freed.
class ListsSetAside {
public:
    ListsSetAside(CImageGrid &grid, const QStringList &heldOrder) : m_grid(grid), m_heldOrder(heldOrder)
    {
        for (int i = 0; grid.m_pRecords != nullptr && i < grid.m_nCapacity; ++i) {
            ArrangeCandidates held;
            std::swap(held, grid.m_pRecords[i].m_arrange);
            m_held.push_back(std::move(held));
        }
    }
    ~ListsSetAside()
    {
        for (size_t i = 0; i < m_held.size(); ++i) {
            // The records past the line's photos never move.
            const int nHeldAt =
                int(i) < m_heldOrder.size() ? int(m_heldOrder.indexOf(m_grid.m_pRecords[i].m_photo.strPath)) : int(i);
            ArrangeCandidates &lists = m_grid.m_pRecords[i].m_arrange;
            lists.Free();
            std::swap(lists, m_held[size_t(nHeldAt >= 0 ? nHeldAt : int(i))]);
        }
    }
    ListsSetAside(const ListsSetAside &) = delete;
    ListsSetAside &operator=(const ListsSetAside &) = delete;

private:
    CImageGrid &m_grid;
    const QStringList &m_heldOrder;
    std::vector<ArrangeCandidates> m_held;
};

} // namespace

int ArrangeWithoutPhotos(CStitchContext *pContext, const QStringList &aside, int nLargestAside,
                         const LineRule &lineHolds, HeldAgain back, const std::function<int()> &arrange,
                         bool *pbArranged)
{
    *pbArranged = false;
    CImageGrid &grid = pContext->m_grid;
    const QStringList heldOrder = grid.HeldPaths();
    const int n = int(heldOrder.size());
    const int nKept = n - int(aside.size());
    if (!lineHolds || aside.isEmpty() || nKept < 2 || !lineHolds(nKept, n, nLargestAside)) {
        return STITCH_OK;
    }
    const bool bColumn = grid.m_nLayout == STITCH_VERTICAL;
    const int nCols = bColumn ? 1 : n;
    const int nRows = bColumn ? n : 1;
    QStringList order;
    for (const QString &path : heldOrder) {
        if (!aside.contains(path)) {
            order.append(path);
        }
    }
    order += aside;
    int nResult = STITCH_OK;
    {
        const ListsSetAside lists(grid, heldOrder);
        // The line of every photo held, the kept ones first, then the kept
        // ones alone: neither has more cells than photos held, so both fit.
        // Were one refused, the line would not be arranged.
        const bool bShaped = pContext->ReorderByPaths(order, nCols, nRows) == STITCH_OK && grid.KeepLeading(nKept);
        STITCH_ASSERT(bShaped);
        try {
            if (bShaped) {
                *pbArranged = true;
                nResult = arrange();
            }
        } catch (...) {
            pContext->ReorderByPaths(heldOrder, nCols, nRows);
            throw;
        }
        // Every photo held again (their lists come back as `lists` goes):
        // the records past the kept ones are the photos set aside.
        QStringList again = heldOrder;
        if (back == HeldAgain::AsArranged && *pbArranged && nResult == STITCH_OK) {
            again.clear();
            for (int i = 0; i < n; ++i) {
                again.append(grid.m_pRecords[i].m_photo.strPath);
            }
        }
        const bool bBack = pContext->ReorderByPaths(again, nCols, nRows) == STITCH_OK;
        STITCH_ASSERT(bBack);
        if (!bBack && nResult == STITCH_OK) {
            nResult = STITCH_E_BADINPUT;
        }
    }
    return nResult;
}
