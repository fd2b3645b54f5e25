#pragma once
// Canvas layout: maps the border of every photo into panorama coordinates,
// gives each photo's blend record its bounds and covered spans, writes each
// image record's m_place.rcPanorama and makes the canvas RECT the union of all
// bounds. The photos' global transforms and the focal length are fixed
// before this step; the closed 360 degree row also spreads its loop-closure
// rotation over the circumference.
//
// Panorama coordinates are pixels of the working level. The surface is a
// cylinder (row, column, closed row) or a sphere (tile grid) of radius R
// whose coordinate around the axis wraps after the perimeter P.
//
// Made by the composition for one layout pass on its own thread.

#include "base/Matrix.h"
#include "base/Platform.h"
#include "model/BlendRecord.h"

#include <vector>

class CStitchContext;

class CCanvasLayout {
public:
    // One outline: a closed polygon of integer panorama points and, in the
    // closed row, the drift angle of every point.
    struct Outline {
        std::vector<POINT> points;
        std::vector<double> angles;
    };

    // prcCanvas and pRecords (one per grid cell, index column + row x
    // columns) belong to the caller.
    CCanvasLayout(RECT *prcCanvas, CBlendRecord *pRecords, CStitchContext *pContext, int nLevel);
    ~CCanvasLayout() = default;

    // Row, column and tile grid. STITCH_OK, or STITCH_E_GEOMETRY when there is
    // no photo or a photo has no pixel at the working level (its outline is
    // empty); the canvas is then empty.
    int Layout();
    // The closed 360 degree row, with the ring's axis and angle from global
    // alignment. Results as Layout.
    int LayoutRing(const CVector3 &axis, double dAngle);

    // Set by the projected outlines.
    int Perimeter() const { return m_nPerimeter; }
    double Radius() const { return m_dRadius; }
    int LowerClamp() const { return m_nLowerClamp; }
    int UpperClamp() const { return m_nUpperClamp; }

    // The steps, one cell's outline per entry (cells without a photo stay
    // empty).
    void AffineOutlines(std::vector<Outline> &outlines) const;
    void ProjectedOutlines(std::vector<Outline> &outlines);
    // Rounds one projected point, wraps the coordinate around the axis,
    // clamps the other and tracks the wrapping coordinate's range.
    void AddOutlinePoint(Outline &outline, double dX, double dY, int32_t &nMin, int32_t &nMax) const;
    void BoundingRects(const std::vector<Outline> &outlines, CBlendRecord *pRecords) const;
    int BuildSpans(const std::vector<Outline> &outlines, CBlendRecord *pRecords) const;
    static void FillGap(CBlendRecord &record, POINT a, POINT b);
    void DriftOutlines(std::vector<Outline> &outlines, const CBlendRecord *pProvisional, const CVector3 &axis,
                       double dAngle) const;
    // One point of the drift re-mapping; returns its drift angle.
    double DriftPoint(Outline &outline, int nX, int nY, const CVector3 &axis, double dAngle, int32_t &nMin,
                      int32_t &nMax) const;
    int BuildSpansWithAngles(const std::vector<Outline> &outlines, CBlendRecord *pRecords) const;
    static void FillGapWithAngles(CBlendRecord &record, POINT a, POINT b, double dAngleA, double dAngleB);
    // Every span inside the record's bounds empty, every angle 0.
    static void InitSpans(CBlendRecord &record);
    // Re-centres all photo rotations on the middle of their longitude and
    // latitude ranges and levels the first grid row.
    void Recentre();

private:
    int CellCount() const;
    // The wrapping coordinate of a point: y in the column layout, else x.
    int32_t &Wrapping(POINT &pt) const;
    int32_t Wrapping(const POINT &pt) const;
    void RangeOf(const Outline &outline, int32_t &nMin, int32_t &nMax) const;
    void Shift(Outline &outline, int32_t nBy) const;
    void SequenceRepair(std::vector<Outline> &outlines, std::vector<int32_t> &mins, std::vector<int32_t> &maxs) const;
    void WritePanoramaRects(const CBlendRecord *pRecords) const;
    int CheckOutlines(const std::vector<Outline> &outlines) const;
    // Readies every photo's record for its spans (allocated, all empty) and
    // hands it with its outline to trace(record, outline). STITCH_E_GEOMETRY
    // when a photo has no outline, or with bAngles not one angle per point.
    template <typename Trace>
    int TraceOutlines(const std::vector<Outline> &outlines, CBlendRecord *pRecords, bool bAngles, Trace trace) const;

    int m_nLevel;
    int m_nPerimeter = 0;
    double m_dRadius = 0.0;
    int m_nLowerClamp = 0;
    int m_nUpperClamp = 0;
    RECT *m_prcCanvas;
    CBlendRecord *m_pRecords;
    CStitchContext *m_pContext;
};
