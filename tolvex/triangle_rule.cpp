/*
 * Tabulates the shape functions of the 6-node triangle at the integration points, then uses those
 * tables to map elements and sum their areas. The area routines read the tables from data().rule,
 * so QUAD_TABLES must have filled that record first. The remaining helpers work on plain
 * coordinates, node codes or the nodal fields and need no tables.
 */
#include "tolvex/triangle_rule.hpp"

#include "platform/f32.hpp"

#include <cmath>

namespace tolvex {

using platform::f32;

void shape_values(double L1, double L2, double L3, Six& N, Six& dN1, Six& dN2)
{
    // The three corner values and three mid-side values sum to 1 wherever L1 + L2 + L3 = 1.
    N = {L1 * (2.0 * L1 - 1.0), L2 * (2.0 * L2 - 1.0), L3 * (2.0 * L3 - 1.0),
         4.0 * L1 * L3,         4.0 * L1 * L2,         4.0 * L2 * L3};
    // L3 depends on L1 and L2, so its terms enter with a minus sign: N4 = 4 L1 L3 gives 4 (L3 -
    // L1) by L1.
    dN1 = {4.0 * L1 - 1.0, 0.0, 1.0 - 4.0 * L3, 4.0 * (L3 - L1), 4.0 * L2, -4.0 * L2};
    dN2 = {0.0, 4.0 * L2 - 1.0, 1.0 - 4.0 * L3, -4.0 * L1, 4.0 * L1, 4.0 * (L3 - L2)};
}

void QUAD_TABLES(ElemRule& rule)
{
    // The point count must be set beforehand and be at most 7, the number of rows in L and w
    // below.
    const int np = rule.npts;
    rule.area_coord.assign(3, np, 0.0);
    rule.weight.assign(np, 0.0);
    rule.N.assign(6, np, 0.0);
    rule.dN_dL1.assign(6, np, 0.0);
    rule.dN_dL2.assign(6, np, 0.0);
    rule.M.assign(3, np, 0.0);

    // Radon's 7-point rule of degree 5, its values stored in single precision.
    const double third = 1.0 / 3.0;
    const double b1 = f32(0.4701420641);
    // Derived from the rounded b1 so that the three coordinates of these points still sum to 1.
    const double a1 = 1.0 - 2.0 * b1;
    const double b2 = f32(0.1012865073);
    const double a2 = f32(0.7974269853);
    const double w0 = f32(0.1125);
    const double w1 = f32(0.066197076);
    const double w2 = f32(0.062969590);
    const double L[7][3] = {{third, third, third}, {a1, b1, b1}, {b1, a1, b1}, {b1, b1, a1},
                            {a2, b2, b2},          {b2, a2, b2}, {b2, b2, a2}};
    // The weights sum to about 0.5, the area of the reference triangle, so det times weight needs
    // no further factor of one half.
    const double w[7] = {w0, w1, w1, w1, w2, w2, w2};

    for (int p = 1; p <= np; ++p) {
        const double* l = L[p - 1];
        for (int i = 1; i <= 3; ++i)
            rule.area_coord(i, p) = l[i - 1];
        rule.weight(p) = w[p - 1];
        Six N, d1, d2;
        shape_values(l[0], l[1], l[2], N, d1, d2);
        for (int k = 1; k <= 6; ++k) {
            rule.N(k, p) = N[k - 1];
            rule.dN_dL1(k, p) = d1[k - 1];
            rule.dN_dL2(k, p) = d2[k - 1];
        }
        // The linear corner functions equal the area coordinates, so M holds the same values as
        // area_coord.
        for (int i = 1; i <= 3; ++i)
            rule.M(i, p) = l[i - 1];
    }
}

void JACOBIAN_TRI(Mat2& J, Mat2& Jinv, int p, int /*npoints*/, int n, const Matrix1<double>& dN1,
                  const Matrix1<double>& dN2, const double* x, const double* y, double& det)
{
    // Rows are the derivatives by L1 and L2, columns are x and y; the sums below need a cleared
    // matrix.
    J = {};
    for (int k = 1; k <= n; ++k) {
        J[0][0] += dN1(k, p) * x[k - 1];
        J[0][1] += dN1(k, p) * y[k - 1];
        J[1][0] += dN2(k, p) * x[k - 1];
        J[1][1] += dN2(k, p) * y[k - 1];
    }
    det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
    INV_2X2(J, Jinv, det);
}

double DET_2X2(const Mat2& A)
{
    return A[0][0] * A[1][1] - A[0][1] * A[1][0];
}

// A and B must be different objects: the first assignment would otherwise overwrite A[0][0], which
// the last one reads. A zero det gives non-finite entries.
void INV_2X2(const Mat2& A, Mat2& B, double det)
{
    B[0][0] = A[1][1] / det;
    B[1][0] = -A[1][0] / det;
    B[0][1] = -A[0][1] / det;
    B[1][1] = A[0][0] / det;
}

void ELEM_AREA(const Six& x, const Six& y, double& area)
{
    const ElemRule& rule = data().rule;
    area = 0.0;
    for (int p = 1; p <= rule.npts; ++p) {
        Mat2 J, Jinv;
        double det;
        JACOBIAN_TRI(J, Jinv, p, rule.npts, 6, rule.dN_dL1, rule.dN_dL2, x.data(), y.data(), det);
        // A straight triangle has a constant det of twice its area: with legs 2 and 2 it is 4, and
        // 4 * 0.5 gives 2. Clockwise corners make it negative.
        area += det * rule.weight(p);
    }
}

void MESH_AREA(double& area)
{
    area = 0.0;
    for (int e = 1; e <= data().sizes.ne; ++e) {
        Six x, y;
        element_coords(e, x, y);
        double a;
        ELEM_AREA(x, y, a);
        area += a;
    }
}

void TRI_AREA(double x1, double y1, double x2, double y2, double x3, double y3, double& area)
{
    const double a = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
    const double b = std::sqrt((x2 - x3) * (x2 - x3) + (y2 - y3) * (y2 - y3));
    const double c = std::sqrt((x1 - x3) * (x1 - x3) + (y1 - y3) * (y1 - y3));
    const double s = (a + b + c) / 2.0;
    // Sides 3, 4, 5 give s = 6 and sqrt(6 * 3 * 2 * 1) = 6. For nearly collinear points rounding
    // can push the product below zero, and fabs keeps the root real.
    area = std::sqrt(std::fabs(s * (s - a) * (s - b) * (s - c)));
}

void UNIT_DIRECTION(double x1, double x2, double y1, double y2, double& ux, double& uy)
{
    const double len = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
    ux = (x1 - x2) / len;
    uy = (y1 - y2) / len;
}

void ANGLE_AT(double xa, double xb, double xc, double ya, double yb, double yc, double& angle)
{
    double ux, uy, wx, wy;
    // Both directions point towards b; reversing both leaves their dot product, and so the angle,
    // unchanged.
    UNIT_DIRECTION(xb, xa, yb, ya, ux, uy);
    UNIT_DIRECTION(xb, xc, yb, yc, wx, wy);
    // Keeps arccos away from its ends; the clamp is 1 - 1e-4 (single-precision 1e-4).
    const double eps = f32(1e-4);
    double c0 = ux * wx + uy * wy;
    if (c0 - eps < -1.0)
        c0 = -(1.0 - eps);
    // For coinciding directions c0 = 1 becomes 0.9999, so the smallest angle returned is about
    // 0.0141 rad, not 0.
    if (c0 + eps > 1.0)
        c0 = 1.0 - eps;
    angle = std::acos(c0);
}

bool IS_BOUNDARY_CODE(int code)
{
    switch (code) {
    case 1: case 5: case 8: case 9: case 10: case 11:
    case 65: case 69: case 72: case 73: case 74: case 75:
        return true;
    default:
        return false;
    }
}

// Each of these codes also passes IS_BOUNDARY_CODE.
bool is_contact_code(int code)
{
    return code == 9 || code == 11 || code == 73 || code == 75;
}

void element_coords(int e, Six& x, Six& y)
{
    const SolverFields& f = data().f;
    for (int k = 1; k <= 6; ++k) {
        // MARK_LAST_USE negates entries during a solve, so the node number is the absolute value.
        const int n = std::abs(f.elem_conn(k, e));
        x[k - 1] = f.xy(1, n);
        y[k - 1] = f.xy(2, n);
    }
}

void element_velocities(int e, Six& vx, Six& vy)
{
    const SolverFields& f = data().f;
    for (int k = 1; k <= 6; ++k) {
        const int n = std::abs(f.elem_conn(k, e));
        vx[k - 1] = f.v(1, n);
        vy[k - 1] = f.v(2, n);
    }
}

}  // namespace tolvex
