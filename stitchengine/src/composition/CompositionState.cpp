// The shared state of one composition.

#include "composition/CompositionState.h"

#include "composition/Projection.h"
#include "model/StitchContext.h"

#define STITCH_UNIT "StitchBlend"

CCompositionState::CCompositionState(CStitchContext *pContext, unsigned nLevel) : m_nLevel(nLevel), m_pContext(pContext)
{
    SetRectEmpty(&m_rcCanvas);
}

CCompositionState::~CCompositionState()
{
    delete[] m_pBlendRecords;
    delete m_pAxis;
}

int CCompositionState::CellCount() const
{
    const CImageGrid &grid = m_pContext->m_grid;
    // A zero or negative dimension counts as an empty grid, so the count is never negative.
    if (grid.m_nCols <= 0 || grid.m_nRows <= 0) {
        return 0;
    }
    return grid.m_nCols * grid.m_nRows;
}

int CCompositionState::LayoutType() const
{
    return m_pContext->m_grid.m_nLayout;
}

void CCompositionState::SetPerimeter()
{
    // 2 pi times the focal length over the level's factor, plus 0.5 so the truncation below
    // rounds: focal 1000 at factor 1 gives 6283.685, so 6283.
    const double dPerimeter = 2.0 * CProjection::kPi * m_pContext->m_dFocal / LevelFactor(int(m_nLevel)) + 0.5;
    // NaN fails this test as well as a negative value.
    if (!(dPerimeter >= 0.0)) {
        m_lPerimeter = 0;
    } else if (dPerimeter >= 2147483647.0) {
        m_lPerimeter = 2147483647;
    } else {
        m_lPerimeter = int32_t(dPerimeter);
    }
    // Taken from the rounded perimeter, so 6283 gives a radius of about 999.97.
    m_dRadius = m_lPerimeter * 0.5 / CProjection::kPi;
}
