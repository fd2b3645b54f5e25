/*
 * Dense linear algebra in row-major arrays: LU factorisation with implicitly scaled partial
 * pivoting and its substitution (float), least squares through the normal equations, Cholesky
 * factorisation and solve (double), transpose and product, a singular value decomposition on
 * 1-based row-pointer arrays, and a 3 x 3 determinant with Cramer's rule. The LU pair works as a
 * unit: LUDecompose leaves rows where they are and records the pivot order in perm, and
 * LUBackSubstitute must be given that same perm. SolveLeastSquares uses the caller's A as
 * workspace and restores it before returning. CholeskySolveSystem chains factorisation and solve,
 * with caller-supplied scratch L and y.
 */
#include "base/LinearSolver.h"

#include <cmath>
#include <cstring>
#include <vector>

// Factors a in place into a unit lower L (the multipliers, below the diagonal) and U, without
// moving any data: perm[p] names the stored row that holds pivot position p. scale[i] is the
// reciprocal of row i's largest magnitude, so pivots are compared relative to their own row.
// Returns false for an all-zero row or a column with no nonzero candidate.
bool LUDecompose(float *a, int32_t *perm, float *scale, int n)
{
    for (int i = 0; i < n; ++i) {
        float fLargest = 0.0f;
        for (int j = 0; j < n; ++j) {
            const float fAbs = std::fabs(a[i * n + j]);
            if (fAbs > fLargest) {
                fLargest = fAbs;
            }
        }
        // A zero row makes the matrix singular; the return comes before perm and scale are filled
        // for the rows after it.
        if (fLargest == 0.0f) {
            scale[i] = 0.0f;
            return false;
        }
        scale[i] = 1.0f / fLargest;
        perm[i] = i;
    }

    // Only columns 0 .. n-2 are eliminated; the last diagonal entry needs no search, only the test
    // at the return.
    for (int k = 0; k < n - 1; ++k) {
        float fBest = 0.0f;
        int nWinner = k;
        // Example: column 0 entries 1 (row largest 1000) and 2 (row largest 3) score 0.001 and
        // 0.667, so the second row pivots although the first row's largest entry is bigger.
        for (int p = k; p < n; ++p) {
            const int r = perm[p];
            const float fValue = std::fabs(a[r * n + k]) * scale[r];
            if (fValue > fBest) {
                fBest = fValue;
                nWinner = p;
            }
        }
        if (fBest == 0.0f) {
            return false;
        }
        // Only perm entries are swapped; the row data stays in place.
        if (nWinner != k) {
            const int32_t nTmp = perm[k];
            perm[k] = perm[nWinner];
            perm[nWinner] = nTmp;
        }
        const int nPivotRow = perm[k];
        const float fPivot = a[nPivotRow * n + k];
        for (int q = k + 1; q < n; ++q) {
            const int r = perm[q];
            // The multiplier replaces the entry it eliminates, which builds column k of L; rows
            // whose multiplier is zero are skipped.
            const float f = a[r * n + k] / fPivot;
            a[r * n + k] = f;
            if (f != 0.0f) {
                for (int j = k + 1; j < n; ++j) {
                    a[r * n + j] -= f * a[nPivotRow * n + j];
                }
            }
        }
    }
    // A not-a-number pivot counts as regular.
    return a[perm[n - 1] * n + (n - 1)] != 0.0f;
}

// Solves A x = b with lu and perm from a LUDecompose that returned true. The forward pass reads b
// in pivot order (b[perm[i]]); columns are never permuted, so x[i] is unknown i.
void LUBackSubstitute(const float *lu, const int32_t *perm, float *x, const float *b, int n)
{
    for (int i = 0; i < n; ++i) {
        const int r = perm[i];
        float fSum = 0.0f;
        for (int k = 0; k < i; ++k) {
            fSum += lu[r * n + k] * x[k];
        }
        // L's diagonal is an implicit 1, so this pass has no division.
        x[i] = b[r] - fSum;
    }
    for (int i = n - 1; i >= 0; --i) {
        const int r = perm[i];
        float fSum = 0.0f;
        for (int j = i + 1; j < n; ++j) {
            fSum += lu[r * n + j] * x[j];
        }
        // U's diagonal is nonzero after a successful factorisation: each earlier pivot scored
        // above zero and the last is tested at the return.
        x[i] = (x[i] - fSum) / lu[r * n + i];
    }
}

// A is rows x cols and b has rows entries; x gets the cols unknowns that solve (AᵀA) x = Aᵀb. One
// buffer holds the copy of A, the cols x cols normal matrix and the right side: for rows = 4, cols
// = 2 that is 8 + 4 + 2 = 14 = 2 x (4 + 2 + 1) floats.
void SolveLeastSquares(float *x, float *A, const float *b, int rows, int cols)
{
    const size_t nA = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    std::vector<float> scratch(static_cast<size_t>(cols) * static_cast<size_t>(rows + cols + 1));
    float *pSaved = scratch.data();
    float *pNormal = pSaved + nA;
    float *pRight = pNormal + static_cast<size_t>(cols) * cols;
    std::memcpy(pSaved, A, nA * sizeof(float));

    // A becomes its transpose (cols x rows) while the normal equations are
    // formed from it.
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            A[j * rows + i] = pSaved[i * cols + j];
        }
    }
    // Entry (i, j) is the dot product of columns i and j of the original A, read as rows of the
    // transpose so that the inner loop walks contiguous memory.
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < cols; ++j) {
            float fSum = 0.0f;
            for (int k = 0; k < rows; ++k) {
                fSum += A[i * rows + k] * A[j * rows + k];
            }
            pNormal[i * cols + j] = fSum;
        }
        float fSum = 0.0f;
        for (int k = 0; k < rows; ++k) {
            fSum += A[i * rows + k] * b[k];
        }
        pRight[i] = fSum;
    }

    std::vector<int32_t> perm(static_cast<size_t>(cols));
    std::vector<float> scale(static_cast<size_t>(cols));
    // When the normal matrix is singular, x keeps whatever the caller put in it and no failure is
    // reported.
    if (LUDecompose(pNormal, perm.data(), scale.data(), cols)) {
        LUBackSubstitute(pNormal, perm.data(), x, pRight, cols);
    }
    std::memcpy(A, pSaved, nA * sizeof(float));
}

// Writes a lower-triangular L (upper part zero) with A = L Lᵀ. Returns 1, also for n <= 0, and 0
// as soon as a diagonal remainder is not positive, L then only partly filled. Example A =
// [[4,2],[2,3]]: d = 4 gives L00 = 2 and L10 = 2/2 = 1, then d = 3 - 1 = 2 gives L11 = √2.
int CholeskyDecompose(const double *A, int n, double *L)
{
    if (n <= 0) {
        return 1;
    }
    for (int i = 0; i < n * n; ++i) {
        L[i] = 0.0;
    }
    for (int i = 0; i < n; ++i) {
        double dSum = 0.0;
        for (int k = 0; k < i; ++k) {
            dSum += L[i * n + k] * L[i * n + k];
        }
        const double d = A[i * n + i] - dSum;
        for (int j = i + 1; j < n; ++j) {
            double dCross = 0.0;
            for (int k = 0; k < i; ++k) {
                dCross += L[j * n + k] * L[i * n + k];
            }
            // Read above the diagonal: A must be symmetric.
            L[j * n + i] = A[i * n + j] - dCross;
        }
        // The column below i already holds its unscaled values; they are divided by the root only
        // when d is positive.
        if (d <= 0.0) {
            return 0;
        }
        const double dRoot = std::sqrt(d);
        L[i * n + i] = dRoot;
        for (int j = i + 1; j < n; ++j) {
            L[j * n + i] /= dRoot;
        }
    }
    return 1;
}

// Forward pass L y = b into the caller's y, then backward pass Lᵀ x = y, reading column i of L as
// row i of Lᵀ. Always returns 1 and needs a successful factorisation. With the example above and b
// = (2, 1): y = (1, 0), then x = (0.5, 0).
int CholeskySolve(const double *b, double *x, int n, const double *L, double *y)
{
    for (int i = 0; i < n; ++i) {
        double dSum = 0.0;
        for (int k = 0; k < i; ++k) {
            dSum += L[i * n + k] * y[k];
        }
        y[i] = (b[i] - dSum) / L[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double dSum = 0.0;
        for (int j = i + 1; j < n; ++j) {
            dSum += L[j * n + i] * x[j];
        }
        x[i] = (y[i] - dSum) / L[i * n + i];
    }
    return 1;
}

// L (n x n) and y (n) are the caller's scratch; 0 means A was not positive definite, and x is then
// left untouched.
int CholeskySolveSystem(const double *A, const double *b, double *x, int n, double *L, double *y)
{
    if (!CholeskyDecompose(A, n, L)) {
        return 0;
    }
    return CholeskySolve(b, x, n, L, y);
}

// src is rows x cols; dst receives the cols x rows transpose.
void TransposeMatrix(const double *src, double *dst, int rows, int cols)
{
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            dst[j * rows + i] = src[i * cols + j];
        }
    }
}

// P = A B with A r x k, B k x c and P r x c; each P entry is written as soon as its sum is
// complete, so P must not share storage with A or B.
void MultiplyMatrices(const double *A, const double *B, double *P, int r, int k, int c)
{
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            double dSum = 0.0;
            for (int l = 0; l < k; ++l) {
                dSum += A[i * k + l] * B[l * c + j];
            }
            P[i * c + j] = dSum;
        }
    }
}

namespace {

// sqrt(a^2 + b^2) without destructive overflow or underflow.
double Hypot(double a, double b)
{
    // Dividing by the larger magnitude keeps q at most 1: for (3, 4), q = 0.75 and 4 x √1.5625 =
    // 5.
    const double dAbsA = std::fabs(a);
    const double dAbsB = std::fabs(b);
    if (dAbsA > dAbsB) {
        const double q = dAbsB / dAbsA;
        return dAbsA * std::sqrt(1.0 + q * q);
    }
    // Both zero: 0 is returned rather than dividing 0 by 0.
    if (dAbsB == 0.0) {
        return 0.0;
    }
    const double q = dAbsA / dAbsB;
    return dAbsB * std::sqrt(1.0 + q * q);
}

// The magnitude of a with b's sign; a zero b counts as positive.
double WithSignOf(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// The larger of two values, both taken to single precision first: the
// negligibility scale of the decomposition is a float quantity.
double SingleMax(double a, double b)
{
    const float fA = static_cast<float>(a);
    const float fB = static_cast<float>(b);
    return fA > fB ? fA : fB;
}

} // namespace

// a is m x n and v n x n, both indexed 1 .. m and 1 .. n through row pointers, as are w and rv1
// (hence n + 1 work entries). On success a holds U, w the non-negative singular values in no
// sorted order and v holds V, with the input equal to U diag(w) Vᵀ. Returns 0 when m < n or when a
// value has not converged after 30 sweeps.
int SVDecompose(double **a, int m, int n, double **v, double *w)
{
    if (m < n) {
        return 0;
    }
    // Small matrices (the 3 x 3 rotation fits, thousands per stitch) keep
    // their work row on the stack.
    double local[16] = {};
    std::vector<double> work;
    double *rv1 = local;
    // n up to 15 fits the 16-entry stack row.
    if (n + 1 > 16) {
        work.assign(static_cast<size_t>(n) + 1, 0.0);
        rv1 = work.data();
    }

    int l = 0;
    double g = 0.0;
    double scale = 0.0;
    double anorm = 0.0;
    double s = 0.0;
    double f = 0.0;
    double h = 0.0;

    // Householder reduction to bidiagonal form.
    for (int i = 1; i <= n; ++i) {
        l = i + 1;
        // rv1[i] takes the superdiagonal entry from the previous step; for i = 1 scale and g are
        // still zero, so rv1[1] is 0, which the split test below relies on.
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; ++k) {
                scale += std::fabs(a[k][i]);
            }
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                f = a[i][i];
                // g takes the sign opposite to f so that f - g adds magnitudes instead of
                // cancelling.
                g = -WithSignOf(std::sqrt(s), f);
                h = f * g - s;
                a[i][i] = f - g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = i; k <= m; ++k) {
                        s += a[k][i] * a[k][j];
                    }
                    f = s / h;
                    for (int k = i; k <= m; ++k) {
                        a[k][j] += f * a[k][i];
                    }
                }
                for (int k = i; k <= m; ++k) {
                    a[k][i] *= scale;
                }
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k) {
                scale += std::fabs(a[i][k]);
            }
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                f = a[i][l];
                g = -WithSignOf(std::sqrt(s), f);
                h = f * g - s;
                a[i][l] = f - g;
                for (int k = l; k <= n; ++k) {
                    rv1[k] = a[i][k] / h;
                }
                for (int j = l; j <= m; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k) {
                        s += a[j][k] * a[i][k];
                    }
                    for (int k = l; k <= n; ++k) {
                        a[j][k] += s * rv1[k];
                    }
                }
                for (int k = l; k <= n; ++k) {
                    a[i][k] *= scale;
                }
            }
        }
        // anorm is the largest |diagonal| + |superdiagonal| seen; entries that add nothing to it
        // count as zero in the sweeps below.
        anorm = SingleMax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; --i) {
        // g and l here are the values left by the previous, higher i, so V is built from the
        // identity upwards.
        if (i < n) {
            if (g != 0.0) {
                for (int j = l; j <= n; ++j) {
                    // Two divisions keep a possible underflow away.
                    v[j][i] = (a[i][j] / a[i][l]) / g;
                }
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k) {
                        s += a[i][k] * v[k][j];
                    }
                    for (int k = l; k <= n; ++k) {
                        v[k][j] += s * v[k][i];
                    }
                }
            }
            for (int j = l; j <= n; ++j) {
                v[i][j] = v[j][i] = 0.0;
            }
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = (m < n ? m : n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j <= n; ++j) {
            a[i][j] = 0.0;
        }
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; ++j) {
                s = 0.0;
                for (int k = l; k <= m; ++k) {
                    s += a[k][i] * a[k][j];
                }
                f = (s / a[i][i]) * g;
                for (int k = i; k <= m; ++k) {
                    a[k][j] += f * a[k][i];
                }
            }
            for (int j = i; j <= m; ++j) {
                a[j][i] *= g;
            }
        } else {
            for (int j = i; j <= m; ++j) {
                a[j][i] = 0.0;
            }
        }
        a[i][i] += 1.0;
    }

    // Diagonalisation of the bidiagonal form by implicit-shift QR sweeps.
    for (int k = n; k >= 1; --k) {
        // At most 30 sweeps per value; still unconverged after the 30th fails.
        for (int nSweeps = 0;; ++nSweeps) {
            bool bSplit = true;
            int nm = 0;
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                // rv1[1] is always zero, so the test ends at l = 1.
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    bSplit = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) {
                    break;
                }
            }
            // w[nm] is negligible: rotations cancel rv1[l .. k] into the diagonal and are applied
            // to U's columns nm and i.
            if (bSplit) {
                // Cancel rv1[l] for l > 1.
                double c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) {
                        break;
                    }
                    g = w[i];
                    h = Hypot(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 1; j <= m; ++j) {
                        const double y = a[j][nm];
                        const double z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                // Converged; the singular value is made non-negative.
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j) {
                        v[j][k] = -v[j][k];
                    }
                }
                break;
            }
            // The 30th sweep has already run and the value still has not split off.
            if (nSweeps == 30) {
                return 0;
            }
            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            // The shift comes from the trailing 2 x 2 of the bidiagonal, whose eigenvalue the
            // sweep steers w[k] towards.
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = Hypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + WithSignOf(g, f))) - h)) / x;
            double c = 1.0;
            s = 1.0;
            // The next QR transformation.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = Hypot(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 1; jj <= n; ++jj) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = x * c + z * s;
                    v[jj][i] = z * c - x * s;
                }
                z = Hypot(f, h);
                w[j] = z;
                // The rotation may be arbitrary when z is zero.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 1; jj <= m; ++jj) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = y * c + z * s;
                    a[jj][i] = z * c - y * s;
                }
            }
            // After the chase the top superdiagonal entry is zero again, and the loop retests
            // convergence with the new rv1[k] and w[k].
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return 1;
}

// Cofactor expansion along the first row.
double Determinant3(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Cramer's rule: s[c] is the determinant of a with column c replaced by r, divided by d, which the
// caller passes as a's determinant and must be nonzero. Example: a = 2 I, d = 8 and r = (2, 4, 6)
// give s = (8, 16, 24) / 8 = (1, 2, 3).
void SolveCramer3(const double a[3][3], double d, const double r[3], double s[3])
{
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                m[i][j] = j == c ? r[i] : a[i][j];
            }
        }
        s[c] = Determinant3(m) / d;
    }
}
