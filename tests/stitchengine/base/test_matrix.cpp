/*
 * Checks the engine's 3×3 matrix and vector arithmetic against values worked out by hand, and
 * checks that the shared rotation builders agree with it. The matrix keeps its nine elements in a
 * flat row-major array. The local helpers `make`, `column` and `dot` read and write that array
 * directly, so each expectation is independent of the code under test. Most comparisons are exact,
 * because products with small integers, 0 and 1 are exact in double. Tolerances appear only where
 * square roots or trigonometry enter.
 */
#include "base/Matrix.h"
#include "support_rotation.h"
#include "support_spherescene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Copies the values into `m` in the order given, so `make({1,2,3,...})` puts 1, 2, 3 in the first
// row; callers pass nine values.
CMatrix3 make(std::initializer_list<double> values)
{
    CMatrix3 mat;
    int i = 0;
    for (double d : values) {
        mat.m[i++] = d;
    }
    return mat;
}

// Column `c` of a row-major matrix is elements `c`, `3+c` and `6+c`; for example, column 1 is
// `m[1]`, `m[4]`, `m[7]`.
CVector3 column(const CMatrix3 &mat, int c)
{
    return CVector3(mat.m[c], mat.m[3 + c], mat.m[6 + c]);
}

double dot(const CVector3 &a, const CVector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Expected values come from row times column by hand: element 0 is (1,2,3)·(2,1,0) = 4, and
// element 8 is (7,8,10)·(1,0,4) = 47.
TEST(Matrix, MultiplyFollowsRowTimesColumn)
{
    const CMatrix3 a = make({1, 2, 3, 4, 5, 6, 7, 8, 10});
    const CMatrix3 b = make({2, 0, 1, 1, 3, 0, 0, 1, 4});
    CMatrix3 out;
    // `Multiply` returns a reference to its destination, which is checked by address.
    EXPECT_EQ(&CMatrix3::Multiply(out, a, b), &out);
    const double expected[9] = {4, 9, 13, 13, 21, 28, 22, 34, 47};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out.m[i], expected[i]) << "element " << i;
    }

    // The identity on either side must reproduce `a` bit for bit, since each product term is a
    // multiply by 0 or 1.
    CMatrix3 identity;
    identity.SetIdentity();
    CMatrix3 left;
    CMatrix3 right;
    CMatrix3::Multiply(left, identity, a);
    CMatrix3::Multiply(right, a, identity);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(left.m[i], a.m[i]);
        EXPECT_EQ(right.m[i], a.m[i]);
    }
}

TEST(Matrix, AddTransposeCopyAndZero)
{
    const CMatrix3 a = make({1, 2, 3, 4, 5, 6, 7, 8, 9});
    CMatrix3 sum;
    EXPECT_EQ(&CMatrix3::Add(sum, a, a), &sum);
    CMatrix3 t;
    // `TransposeTo` writes into its argument while `SetTransposed` reads from it, so `t` is the
    // transpose of `a` and `back` is `a` again.
    a.TransposeTo(t);
    CMatrix3 back;
    back.SetTransposed(t);
    CMatrix3 copy;
    a.CopyTo(copy);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(sum(r, c), 2 * a(r, c));
            EXPECT_EQ(t(r, c), a(c, r));
            EXPECT_EQ(back(r, c), a(r, c));
            EXPECT_EQ(copy(r, c), a(r, c));
        }
    }
    // Transposing in place must not read already overwritten elements.
    CMatrix3 self = a;
    // The result is compared with `t`, which was computed out of place.
    self.SetTransposed(self);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(self.m[i], t.m[i]);
    }
    copy.Zero();
    for (double d : copy.m) {
        EXPECT_EQ(d, 0.0);
    }
    // A default-constructed matrix is expected to start as all zeros.
    CMatrix3 fresh;
    for (double d : fresh.m) {
        EXPECT_EQ(d, 0.0);
    }
}

TEST(Matrix, TransformMultipliesColumnVector)
{
    const CMatrix3 a = make({1, 2, 3, 4, 5, 6, 7, 8, 9});
    CVector3 v(1, -1, 2);
    CVector3 out;
    // Row by row: 1−2+6 = 5, 4−5+12 = 11, 7−8+18 = 17.
    a.Transform(v, out);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 11);
    EXPECT_EQ(out.z, 17);
    // In place: the source is read whole before the destination is written.
    a.Transform(v, v);
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.y, 11);
    EXPECT_EQ(v.z, 17);

    CMatrix3 identity;
    identity.SetIdentity();
    CVector3 w(0.25, -3.5, 7);
    identity.Transform(w, out);
    EXPECT_EQ(out.x, 0.25);
    EXPECT_EQ(out.y, -3.5);
    EXPECT_EQ(out.z, 7);
}

TEST(Vector, CrossAndNormalize)
{
    struct Row {
        CVector3 a, b, expected;
    };
    const Row rows[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const Row &row : rows) {
        CVector3 out;
        // `Cross` also returns the z component of the product; swapping the operands, as in the
        // second row, flips the sign.
        const double dZ = row.a.Cross(row.b, out);
        EXPECT_EQ(out.x, row.expected.x);
        EXPECT_EQ(out.y, row.expected.y);
        EXPECT_EQ(out.z, row.expected.z);
        EXPECT_EQ(dZ, row.expected.z);
    }

    CVector3 v(3, 0, 4);
    // `Normalize` returns the length before scaling: |(3,0,4)| = 5, leaving (0.6, 0, 0.8).
    EXPECT_EQ(v.Normalize(), 5.0);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_DOUBLE_EQ(v.z, 0.8);

    CVector3 zero;
    // For the zero vector the returned length is 0 and every component becomes 0/0, which is NaN,
    // rather than staying zero.
    EXPECT_EQ(zero.Normalize(), 0.0);
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
}

TEST(Matrix, OrthonormalizeKeepsIdentity)
{
    // The identity is already orthonormal and must come out unchanged bit for bit.
    CMatrix3 mat;
    mat.SetIdentity();
    mat.Orthonormalize();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(mat(r, c), r == c ? 1.0 : 0.0);
        }
    }
}

TEST(Matrix, OrthonormalizeRepairsNoisyRotations)
{
    struct Row {
        double yaw, pitch, roll, noise;
    };
    // Twenty blending steps leave the columns orthonormal to well below
    // 1e-9 for drifts up to a few hundredths.
    const Row rows[] = {
        {0.3, -0.2, 0.1, 1e-3},
        {1.2, 0.4, -0.7, 1e-2},
        {-2.5, 1.1, 3.0, 5e-2},
    };
    for (const Row &row : rows) {
        const CMatrix3 truth = fixtures::turnYawTowardsMinusX<CMatrix3>(row.yaw, row.pitch, row.roll);
        CMatrix3 mat = truth;
        // A fixed, sign-alternating disturbance of every element.
        for (int i = 0; i < 9; ++i) {
            // Element `i` moves by ±noise·(1+0.1·i), negative on even indices; for noise 1e-2,
            // element 8 moves by −0.018.
            mat.m[i] += row.noise * ((i % 2) ? 1.0 : -1.0) * (1.0 + 0.1 * i);
        }
        mat.Orthonormalize();
        const CVector3 c0 = column(mat, 0);
        const CVector3 c1 = column(mat, 1);
        const CVector3 c2 = column(mat, 2);
        EXPECT_NEAR(dot(c0, c0), 1.0, 1e-9);
        EXPECT_NEAR(dot(c1, c1), 1.0, 1e-9);
        EXPECT_NEAR(dot(c2, c2), 1.0, 1e-9);
        EXPECT_NEAR(dot(c0, c1), 0.0, 1e-9);
        EXPECT_NEAR(dot(c1, c2), 0.0, 1e-9);
        EXPECT_NEAR(dot(c0, c2), 0.0, 1e-9);
        // The first two columns crossed must give the third, so the result is right-handed and not
        // a reflection.
        CVector3 cross;
        c0.Cross(c1, cross);
        EXPECT_NEAR(cross.x, c2.x, 1e-9);
        EXPECT_NEAR(cross.y, c2.y, 1e-9);
        EXPECT_NEAR(cross.z, c2.z, 1e-9);
        // The repaired matrix stays near the rotation it drifted from.
        for (int i = 0; i < 9; ++i) {
            // Besides being orthonormal, each element must stay within four times the disturbance
            // of the undisturbed rotation.
            EXPECT_NEAR(mat.m[i], truth.m[i], 4 * row.noise) << "element " << i;
        }
    }
}

// The shared rotation builders: the two yaw conventions are mirrors of each
// other, the names say which way a positive yaw turns the view axis, and the
// builders' products are the engine's own.
TEST(RotationBuilders, YawConventionsAreMirrored)
{
    const double angles[][3] = {{0.3, 0.0, 0.0}, {-1.2, 0.4, -0.2}, {2.9, -0.6, 1.1}, {M_PI / 2, 0.1, 0.0}};
    for (const auto &a : angles) {
        const CMatrix3 plus = fixtures::turnYawTowardsPlusX<CMatrix3>(a[0], a[1], a[2]);
        const CMatrix3 minus = fixtures::turnYawTowardsMinusX<CMatrix3>(-a[0], a[1], a[2]);
        const CMatrix3 yawPlus = fixtures::yawTowardsPlusX<CMatrix3>(a[0]);
        const CMatrix3 yawMinus = fixtures::yawTowardsMinusX<CMatrix3>(-a[0]);
        const fixtures::Rotation scene = fixtures::viewRotation(a[0], a[1], a[2]);
        for (int i = 0; i < 9; ++i) {
            // Exact equality: the +x builder with yaw a and the −x builder with yaw −a must give
            // identical doubles, and `viewRotation` must match the +x one.
            EXPECT_EQ(plus.m[i], minus.m[i]) << "yaw " << a[0] << " element " << i;
            EXPECT_EQ(yawPlus.m[i], yawMinus.m[i]) << "yaw " << a[0] << " element " << i;
            EXPECT_EQ(scene.m[i], plus.m[i]) << "yaw " << a[0] << " element " << i;
        }
    }
}

TEST(RotationBuilders, PositiveAnglesTurnTheNamedWay)
{
    const double a = 0.4;
    struct Case {
        const char *name;
        CMatrix3 turn;
        CVector3 from;
        double expectX, expectY;
    };
    // Each builder turns the view axis (0,0,−1), or the x axis for roll, by 0.4; a positive yaw
    // towards +x gives x = sin 0.4, and the −x form gives its negative.
    const Case cases[] = {
        {"yaw towards +x", fixtures::yawTowardsPlusX<CMatrix3>(a), CVector3(0, 0, -1), std::sin(a), 0.0},
        {"yaw towards -x", fixtures::yawTowardsMinusX<CMatrix3>(a), CVector3(0, 0, -1), -std::sin(a), 0.0},
        {"pitch towards +y", fixtures::pitchTowardsPlusY<CMatrix3>(a), CVector3(0, 0, -1), 0.0, std::sin(a)},
        {"roll towards +y", fixtures::rollTowardsPlusY<CMatrix3>(a), CVector3(1, 0, 0), std::cos(a), std::sin(a)},
    };
    for (const Case &c : cases) {
        CVector3 out;
        c.turn.Transform(c.from, out);
        EXPECT_DOUBLE_EQ(out.x, c.expectX) << c.name;
        EXPECT_DOUBLE_EQ(out.y, c.expectY) << c.name;
    }
}

TEST(RotationBuilders, ProductIsTheEngines)
{
    const CMatrix3 a = fixtures::turnYawTowardsPlusX<CMatrix3>(0.7, -0.3, 0.2);
    const CMatrix3 b = fixtures::turnYawTowardsMinusX<CMatrix3>(-1.1, 0.5, -0.4);
    // Bitwise equality, not a tolerance, is required between `Multiply` and
    // `fixtures::rotationProduct`.
    CMatrix3 engine;
    CMatrix3::Multiply(engine, a, b);
    const CMatrix3 shared = fixtures::rotationProduct(a, b);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(engine.m[i], shared.m[i]) << "element " << i;
    }
}
