#pragma once
// Global alignment and straightening: the pair transforms of the neighbour
// pairs become one transform per photo (m_place.mGlobal), and the whole panorama
// is turned so that a common up direction is the y axis and the panorama
// starts at the first photo's edge. The closed 360 degree row also tunes
// the focal length until the ring closes and reports the ring's remaining
// rotation.
//
// Runs on the caller's thread at the start of every composition; holds no
// state of its own.

#include "base/Matrix.h"

class CGridCellList;
class CStitchContext;
class CStitchImage;

// Clamps the entries of a transform to [-1, 1]: the upper-left 2 x 2 block
// always, the rest of the matrix too unless the model is affine.
void ClampTransform(CMatrix3 &M, int nModel);

// Rotation axis (unit) and angle of a rotation matrix. False when the
// trace says it is no rotation; angles beyond pi / 4 come back as 0.
bool AxisAngleFromMatrix(const CMatrix3 &M, CVector3 &axis, double &dAngle);

// The matrix whose columns are a, b and c.
CMatrix3 MatrixFromColumns(const CVector3 &a, const CVector3 &b, const CVector3 &c);
void NegateVector(CVector3 &v);

// Columns (normalise(r x u), u, normalise((r x u) x u)) for a unit up u:
// its transpose maps u to the y axis and puts r on the x = 0 plane, ahead.
CMatrix3 UpFrame(const CVector3 &up, const CVector3 &ray);

// Columns (x, v x x, v), v the unit vector opposite the mean of the unit
// rays a and b, perpendicular to x: its transpose maps x to the x axis and
// the mean of a and b to -z.
CMatrix3 SideFrame(const CVector3 &xAxis, CVector3 a, CVector3 b);

class CGlobalAligner {
public:
    explicit CGlobalAligner(CStitchContext *pContext) : m_pContext(pContext) {}
    ~CGlobalAligner() = default;

    // Row, column or tile grid by the grid's layout type; any other layout
    // does nothing. Returns STITCH_OK.
    int Align();
    // The closed 360 degree row, with the working level for the refits.
    // STITCH_OK, STITCH_E_GEOMETRY when the ring product is no rotation, or
    // the first failure of a pair refit.
    int AlignRing(CVector3 *pAxis, double *pdAngle, int nLevel);

    int AlignRow();
    int AlignColumn();
    int AlignGrid();

    // Straightening frames (each returns the rotation to apply from the left).
    CMatrix3 StraightenFromUp(const CVector3 &up) const;
    CMatrix3 StraightenGrid(const CVector3 &up) const;
    CMatrix3 StraightenColumn(const CVector3 &xAxis) const;
    CMatrix3 ColumnTilt() const;
    // One Gauss-Seidel sweep over the listed cells; the first stays fixed.
    void RelaxGrid(const CGridCellList &cells);
    // m02 of the product of the ring's right pair transforms: 0 when the
    // ring closes.
    double RingTilt() const;
    // The up direction of a row that turns less than a third of a turn: the
    // direction most nearly perpendicular to every photo's x axis (a camera
    // turned about the vertical keeps its x axis level, however it is
    // pitched). False when the x axes do not span a plane.
    bool LevelFromSideAxes(int n, CVector3 &up) const;

private:
    // Photo i of the strip: column 0 of the column layout, else row 0.
    CStitchImage *StripAt(int i, bool bColumn) const;
    // G(k) = T(0) ... T(k - 1) along the strip of n photos.
    void Chain(int n, bool bColumn);
    // The photo's left-edge corner rays (top and bottom), level 0.
    void LeftCorners(const CStitchImage &image, CVector3 &topLeft, CVector3 &bottomLeft) const;
    // Every G of the strip (or of the listed cells) := S G, clamped.
    void ApplyToStrip(const CMatrix3 &S, int n, bool bColumn, bool bClamp);

    CStitchContext *m_pContext;
};
