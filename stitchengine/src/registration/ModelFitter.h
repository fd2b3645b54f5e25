#pragma once

// Pair transforms from point sets: a camera rotation per neighbour pair
// (rotation models) or a planar rotation plus shift (affine model).

#include "base/Matrix.h"

class CStitchContext;
enum class PairSide;

class CModelFitter {
public:
    explicit CModelFitter(CStitchContext *pContext) : m_pContext(pContext) {}

    // Fits every neighbour pair of the context's layout at a pyramid level.
    // STITCH_OK, or the first failure of a pair fit.
    int Fit(int nLevel, double dFocal);
    int FitRotationModel(int nLevel, double dFocal);
    int FitPairRotation(int c1, int r1, int c2, int r2, int nLevel, double dFocal, PairSide side);
    int FitPlanarModel();
    int FitPairPlanar(int c1, int r1, int c2, int r2, PairSide side);

    // The rotation that places the neighbour half a photo away.
    void DefaultPairRotation(CMatrix3 &out, int c1, int r1, int c2, int r2, double dFocal, PairSide side) const;

    // Robust rotation mapping the rays b onto the rays a: the fit on all
    // pairs, improved by leaving one (n > 4) and two (n >= 6) pairs out.
    // False when the fit on all pairs fails; out is then untouched.
    static bool FitRotation(const CVector3 *a, const CVector3 *b, int n, CMatrix3 &out);
    // Least-squares rotation (never a reflection) mapping b onto a; returns
    // the decomposition's result, out written only on success.
    static bool FitRotationSVD(const CVector3 *a, const CVector3 *b, int n, CMatrix3 &out);
    // The third smallest squared residual |R b - a|^2; 3 <= n <= 40.
    static double RotationScore(const CVector3 *a, const CVector3 *b, int n, const CMatrix3 &R);
    // True when R maps the neighbour forwards (right or down), or back by no
    // more than `dBack` (the sine of the turn), and turns by at most 90
    // degrees.
    static bool IsPlausibleRotation(const CMatrix3 &R, PairSide side, double dBack = 0.0);

    // Planar rigid map (angle, shift) of the source points b onto the target
    // points a, as (x, y, 1), by 51 Gauss-Newton steps. pResidual, when
    // given, receives the mean squared residual (0 for no points). Returns
    // the last step's solve result: 1 solved, 0 singular.
    static int FitPlanar(const CVector3 *a, const CVector3 *b, int n, CMatrix3 &out, double *pResidual);

private:
    CStitchContext *m_pContext;
};
