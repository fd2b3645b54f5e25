#include "base/LinearSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A one-based matrix as the decomposition takes it. Every row is a block
// of its own, so a step outside a row shows under the address sanitizer.
struct OneBased {
    OneBased(int rows, int cols) : m(rows), n(cols), rowPtr(rows + 1)
    {
        for (int r = 0; r <= rows; ++r) {
            storage.emplace_back(static_cast<size_t>(cols + 1), 0.0);
            rowPtr[r] = storage.back().data();
        }
    }
    double &at(int r, int c) { return rowPtr[r + 1][c + 1]; }
    int m, n;
    std::vector<std::vector<double>> storage;
    std::vector<double *> rowPtr;
};

} // namespace

TEST(LinearSolver, LUSolvesRegularSystems)
{
    struct Row {
        int n;
        std::vector<float> a, b, x;
    };
    const Row rows[] = {
        {1, {4}, {2}, {0.5f}},
        {2, {0, 1, 1, 0}, {3, 7}, {7, 3}},
        {3, {2, 1, 1, 4, -6, 0, -2, 7, 2}, {5, -2, 9}, {1, 1, 2}},
        {4, {1, 2, 0, 0, 3, 1, 4, 0, 0, 5, 1, 2, 1, 0, 0, 3}, {5, 17, 21, 13}, {1, 2, 3, 4}},
    };
    for (const Row &row : rows) {
        std::vector<float> lu = row.a;
        std::vector<int32_t> perm(row.n);
        std::vector<float> scale(row.n);
        ASSERT_TRUE(LUDecompose(lu.data(), perm.data(), scale.data(), row.n)) << "n=" << row.n;
        std::vector<float> x(row.n);
        const std::vector<float> b = row.b;
        LUBackSubstitute(lu.data(), perm.data(), x.data(), b.data(), row.n);
        EXPECT_EQ(b, row.b) << "the right-hand side is read only";
        for (int i = 0; i < row.n; ++i) {
            EXPECT_NEAR(x[i], row.x[i], 1e-5f) << "n=" << row.n << " i=" << i;
        }
    }
}

TEST(LinearSolver, LURejectsSingularMatrices)
{
    // A zero row fails at once: the rows before it are scaled, its scale is 0.
    {
        float a[9] = {2, 4, 1, 0, 0, 0, 1, 1, 1};
        int32_t perm[3] = {-1, -1, -1};
        float scale[3] = {9, 9, 9};
        EXPECT_FALSE(LUDecompose(a, perm, scale, 3));
        EXPECT_EQ(scale[0], 0.25f);
        EXPECT_EQ(perm[0], 0);
        EXPECT_EQ(scale[1], 0.0f);
        EXPECT_EQ(scale[2], 9.0f);
    }
    // Dependent rows: a zero pivot column, or a zero last pivot.
    {
        float a[9] = {1, 2, 3, 2, 4, 7, 1, 2, 5};
        int32_t perm[3];
        float scale[3];
        EXPECT_FALSE(LUDecompose(a, perm, scale, 3));
    }
    {
        float a[4] = {1, 2, 2, 4};
        int32_t perm[2];
        float scale[2];
        EXPECT_FALSE(LUDecompose(a, perm, scale, 2));
    }
}

TEST(LinearSolver, LUPivotsOnScaledValuesFirstMaximumWins)
{
    struct Row {
        float a[4];
        int32_t perm0;
    };
    const Row rows[] = {
        // Scaled candidates 1 and 1: the tie keeps the first row.
        {{1, 0, 1, 0.5f}, 0},
        {{2, 1, 2, 1.5f}, 0},
        // Scaled 0.5 against 1: the second row becomes the pivot although
        // the raw values are equal.
        {{1, 2, 1, 0.5f}, 1},
        // The raw value is larger in row 0, the scaled one in row 1.
        {{3, 10, 2, 1}, 1},
    };
    for (const Row &row : rows) {
        float a[4];
        std::memcpy(a, row.a, sizeof a);
        int32_t perm[2];
        float scale[2];
        ASSERT_TRUE(LUDecompose(a, perm, scale, 2));
        EXPECT_EQ(perm[0], row.perm0) << row.a[0] << "," << row.a[1] << "," << row.a[2] << "," << row.a[3];
        EXPECT_EQ(perm[1], 1 - row.perm0);
        // The rows stay in place; the multiplier lands in the eliminated row.
        const int other = 1 - row.perm0;
        EXPECT_EQ(a[other * 2], row.a[other * 2] / row.a[row.perm0 * 2]);
        EXPECT_EQ(a[row.perm0 * 2 + 1], row.a[row.perm0 * 2 + 1]);
    }
}

TEST(LinearSolver, LeastSquaresFitsAndRestoresA)
{
    // y = 2 x + 1 sampled exactly at five points: the fit is exact.
    float A[10] = {0, 1, 1, 1, 2, 1, 3, 1, 4, 1};
    const float b[5] = {1, 3, 5, 7, 9};
    float saved[10];
    std::memcpy(saved, A, sizeof A);
    float x[2] = {-7, -7};
    SolveLeastSquares(x, A, b, 5, 2);
    EXPECT_NEAR(x[0], 2.0f, 1e-5f);
    EXPECT_NEAR(x[1], 1.0f, 1e-5f);
    EXPECT_EQ(std::memcmp(A, saved, sizeof A), 0);

    // Noisy points: the normal equations give the ordinary least squares
    // line (slope 1, intercept 0.5 for these).
    float B[8] = {0, 1, 1, 1, 2, 1, 3, 1};
    const float c[4] = {1, 1, 3, 3};
    SolveLeastSquares(x, B, c, 4, 2);
    EXPECT_NEAR(x[0], 0.8f, 1e-5f);
    EXPECT_NEAR(x[1], 0.8f, 1e-5f);
}

TEST(LinearSolver, LeastSquaresLeavesXOnSingularSystems)
{
    struct Row {
        std::vector<float> A;
        int rows;
    };
    const Row cases[] = {
        {{0, 0, 0, 0, 0, 0}, 3},
        // Both columns equal: the normal matrix has rank 1.
        {{1, 1, 2, 2, 3, 3}, 3},
    };
    for (const Row &row : cases) {
        std::vector<float> A = row.A;
        const float b[3] = {1, 2, 3};
        float x[2] = {42.0f, -42.0f};
        SolveLeastSquares(x, A.data(), b, row.rows, 2);
        EXPECT_EQ(x[0], 42.0f);
        EXPECT_EQ(x[1], -42.0f);
        EXPECT_EQ(A, row.A);
    }
}

TEST(LinearSolver, CholeskyFactorsAndSolves)
{
    const double A[9] = {4, 12, -16, 12, 37, -43, -16, -43, 98};
    double L[9];
    ASSERT_EQ(CholeskyDecompose(A, 3, L), 1);
    const double expected[9] = {2, 0, 0, 6, 1, 0, -8, 5, 3};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(L[i], expected[i]) << i;
    }
    // A x = b for x = (1, -2, 0.5).
    const double b[3] = {4 - 24 - 8, 12 - 74 - 21.5, -16 + 86 + 49};
    double x[3];
    double y[3];
    EXPECT_EQ(CholeskySolve(b, x, 3, L, y), 1);
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], -2.0, 1e-12);
    EXPECT_NEAR(x[2], 0.5, 1e-12);

    double x2[3];
    EXPECT_EQ(CholeskySolveSystem(A, b, x2, 3, L, y), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(x2[i], x[i]);
    }
}

TEST(LinearSolver, CholeskyRejectsMatricesThatAreNotPositiveDefinite)
{
    struct Row {
        const char *name;
        double A[9];
    };
    const Row rows[] = {
        {"zero first pivot", {0, 1, 0, 1, 2, 0, 0, 0, 1}},
        {"negative first pivot", {-1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"zero later pivot", {1, 1, 0, 1, 1, 0, 0, 0, 1}},
        {"indefinite", {1, 2, 0, 2, 1, 0, 0, 0, 1}},
    };
    for (const Row &row : rows) {
        double L[9];
        EXPECT_EQ(CholeskyDecompose(row.A, 3, L), 0) << row.name;
        const double b[3] = {1, 1, 1};
        double x[3] = {5, 5, 5};
        double y[3];
        EXPECT_EQ(CholeskySolveSystem(row.A, b, x, 3, L, y), 0) << row.name;
        EXPECT_EQ(x[0], 5.0) << row.name;
    }
    double L[1];
    EXPECT_EQ(CholeskyDecompose(nullptr, 0, L), 1);
}

TEST(LinearSolver, TransposeAndMultiply)
{
    const double A[6] = {1, 2, 3, 4, 5, 6}; // 2 x 3
    double T[6];
    TransposeMatrix(A, T, 2, 3);
    const double expectedT[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(T[i], expectedT[i]);
    }
    double P[4];
    MultiplyMatrices(A, T, P, 2, 3, 2);
    const double expectedP[4] = {14, 32, 32, 77};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(P[i], expectedP[i]);
    }
}

// The fits of the feature witness and the link check solve their normal
// equations this way; a wrong sign or a column left in place shows here.
TEST(LinearSolver, CramerSolvesThreeByThreeSystems)
{
    const double a[3][3] = {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    EXPECT_EQ(Determinant3(a), -1.0);
    const double r[3] = {8, -11, -3};
    double s[3];
    SolveCramer3(a, Determinant3(a), r, s);
    const double expected[3] = {2, 3, -1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(s[i], expected[i]) << i;
    }
    const double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
    EXPECT_EQ(Determinant3(singular), 0.0);
}

TEST(LinearSolver, SVDReconstructsTheMatrix)
{
    struct Row {
        int m, n;
        std::vector<double> a;
    };
    const Row rows[] = {
        {3, 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}},
        {3, 3, {0.3, 0.9, -0.2, 1.5, -0.4, 0.7, 0.1, 0.2, 3.0}},
        // Rank 2: a zero singular value.
        {3, 3, {1, 2, 3, 2, 4, 6, 1, 0, 1}},
        {4, 3, {1, 0, 2, 0, 3, 1, 4, 1, 0, 2, 2, 2}},
        {5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Row &row : rows) {
        OneBased a(row.m, row.n);
        OneBased v(row.n, row.n);
        std::vector<double> w(row.n + 1, -1.0);
        for (int r = 0; r < row.m; ++r) {
            for (int c = 0; c < row.n; ++c) {
                a.at(r, c) = row.a[r * row.n + c];
            }
        }
        ASSERT_EQ(SVDecompose(a.rowPtr.data(), row.m, row.n, v.rowPtr.data(), w.data()), 1);
        for (int k = 1; k <= row.n; ++k) {
            EXPECT_GE(w[k], 0.0);
        }
        for (int r = 0; r < row.m; ++r) {
            for (int c = 0; c < row.n; ++c) {
                double sum = 0.0;
                for (int k = 0; k < row.n; ++k) {
                    sum += a.at(r, k) * w[k + 1] * v.at(c, k);
                }
                EXPECT_NEAR(sum, row.a[r * row.n + c], 1e-12) << row.m << "x" << row.n << " (" << r << "," << c << ")";
            }
        }
        // V is orthogonal; U has orthonormal columns where w is not zero.
        for (int i = 0; i < row.n; ++i) {
            for (int j = 0; j < row.n; ++j) {
                double vv = 0.0;
                double uu = 0.0;
                for (int k = 0; k < row.n; ++k) {
                    vv += v.at(k, i) * v.at(k, j);
                }
                for (int k = 0; k < row.m; ++k) {
                    uu += a.at(k, i) * a.at(k, j);
                }
                EXPECT_NEAR(vv, i == j ? 1.0 : 0.0, 1e-12);
                if (w[i + 1] > 1e-9 && w[j + 1] > 1e-9) {
                    EXPECT_NEAR(uu, i == j ? 1.0 : 0.0, 1e-12);
                }
            }
        }
    }
}

TEST(LinearSolver, SVDEdgeCases)
{
    // Fewer rows than columns: refused, nothing touched.
    OneBased a(2, 3);
    a.at(0, 0) = 7;
    OneBased v(3, 3);
    v.at(1, 1) = 9;
    double w[4] = {5, 5, 5, 5};
    EXPECT_EQ(SVDecompose(a.rowPtr.data(), 2, 3, v.rowPtr.data(), w), 0);
    EXPECT_EQ(a.at(0, 0), 7.0);
    EXPECT_EQ(v.at(1, 1), 9.0);
    EXPECT_EQ(w[1], 5.0);

    // The zero matrix: success, singular values 0, U and V the identity.
    OneBased z(3, 3);
    OneBased zv(3, 3);
    double zw[4] = {5, 5, 5, 5};
    EXPECT_EQ(SVDecompose(z.rowPtr.data(), 3, 3, zv.rowPtr.data(), zw), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zw[i + 1], 0.0);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(z.at(i, j), i == j ? 1.0 : 0.0);
            EXPECT_EQ(zv.at(i, j), i == j ? 1.0 : 0.0);
        }
    }
}

TEST(LinearSolver, SVDOfNonFiniteInputFails)
{
    // Non-finite entries never converge: the decomposition gives up after
    // its sweeps instead of looping or reporting success.
    for (double bad : {std::nan(""), HUGE_VAL}) {
        OneBased a(3, 3);
        OneBased v(3, 3);
        double w[4] = {0, 0, 0, 0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                a.at(r, c) = r == c ? 1.0 : 0.5;
            }
        }
        a.at(1, 2) = bad;
        EXPECT_EQ(SVDecompose(a.rowPtr.data(), 3, 3, v.rowPtr.data(), w), 0) << bad;
    }
}
