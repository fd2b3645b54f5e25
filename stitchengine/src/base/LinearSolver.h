#pragma once

// Small dense solvers of the engine. All work on caller-owned arrays and
// report failure by their result; matrices are row-major unless said
// otherwise.
//
// The LU routines and the least-squares solver work in single precision on
// purpose: the affine fits of the feature matching depend on their exact
// float results.

#include <cstdint>

// LU decomposition with implicit row scaling and partial pivoting. The rows
// are never moved: perm[k] names the row that holds pivot k, and the unit
// lower multipliers are kept in place. Returns true for a regular matrix.
// n >= 1.
bool LUDecompose(float *a, int32_t *perm, float *scale, int n);

// Solves with the factors of LUDecompose; b is read through the permutation
// and left unchanged. x serves for both substitutions.
void LUBackSubstitute(const float *lu, const int32_t *perm, float *x, const float *b, int n);

// Least squares A x = b through the normal equations in single precision.
// x is written only when the normal matrix is regular. A (rows x cols) is
// transposed while the routine runs and restored before it returns.
void SolveLeastSquares(float *x, float *A, const float *b, int rows, int cols);

// Cholesky factor L (n x n, lower triangular, zero above) of the symmetric
// A. Returns 0 when A is not positive definite, else 1 (also for n <= 0).
int CholeskyDecompose(const double *A, int n, double *L);

// Solves L Lt x = b with the Cholesky factor L (n x n, lower triangular);
// y is scratch of n doubles. Returns 1.
int CholeskySolve(const double *b, double *x, int n, const double *L, double *y);

// Factors A into L and solves A x = b; 0 when A is not positive definite.
int CholeskySolveSystem(const double *A, const double *b, double *x, int n, double *L, double *y);

// Determinant of a 3 x 3 matrix, expanded along its first row.
double Determinant3(const double m[3][3]);

// Solves a s = r by Cramer's rule; d is Determinant3(a), which the caller
// has found far enough from zero by its own measure.
void SolveCramer3(const double a[3][3], double d, const double r[3], double s[3]);

// dst (cols x rows) = src (rows x cols) transposed.
void TransposeMatrix(const double *src, double *dst, int rows, int cols);

// P (r x c) = A (r x k) B (k x c).
void MultiplyMatrices(const double *A, const double *B, double *P, int r, int k, int c);

// Singular value decomposition A = U diag(w) Vt of a one-based m x n
// matrix (a[1..m][1..n]; row 0 and column 0 unused). U overwrites a, V goes
// to v[1..n][1..n], the singular values to w[1..n], not sorted. Returns 0
// for m < n (nothing touched) or when a value does not converge in 30
// sweeps, else 1.
int SVDecompose(double **a, int m, int n, double **v, double *w);
