#pragma once
// The steps the ordering searches (ChainSearch.cpp, GridSearch.cpp) share:
// making chain links from grid cells and candidates, setting the links
// between them and choosing the first child worth following.

#include "arrangement/Arrangement.h"

#include <vector>

inline bool SameCell(const ChainLink &a, int nCol, int nRow)
{
    return a.col == nCol && a.row == nRow;
}

// True when the photo at (col, row) is among the first h entries.
inline bool InChain(const ChainLink *pChain, int h, int nCol, int nRow)
{
    for (int i = 0; i < h; ++i) {
        if (SameCell(pChain[i], nCol, nRow)) {
            return true;
        }
    }
    return false;
}

inline ChainLink NewPosition(int nCol, int nRow, int nDepth, double dNoLink)
{
    ChainLink link;
    link.col = nCol;
    link.row = nRow;
    link.depth = nDepth;
    link.cost = dNoLink;
    link.costBelow = dNoLink;
    return link;
}

// Gives `from` the link (offset and cost) of a candidate or of another
// chain link: to its right-hand (next) photo, or to the photo below it.
template <typename Link>
inline void SetLinkRight(ChainLink &from, const Link &link)
{
    from.dx = link.dx;
    from.dy = link.dy;
    from.cost = link.cost;
}

template <typename Link>
inline void SetLinkBelow(ChainLink &from, const Link &link)
{
    from.dxBelow = link.dx;
    from.dyBelow = link.dy;
    from.costBelow = link.cost;
}

inline ChainLink FromCandidate(const NeighbourCandidate &candidate, int nDepth, double dNoLink)
{
    ChainLink link = NewPosition(candidate.col, candidate.row, nDepth, dNoLink);
    SetLinkRight(link, candidate);
    return link;
}

// The first child whose link keeps the chain's cost below the best total so
// far, or children.size() when none does.
template <typename LinkCost>
size_t FirstImproving(const std::vector<ChainLink> &children, double dPartial, double dBest, LinkCost linkCost)
{
    for (size_t i = 0; i < children.size(); ++i) {
        if (dBest > dPartial + linkCost(children[i])) {
            return i;
        }
    }
    return children.size();
}
