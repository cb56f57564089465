/*
 * Sets the workpiece's start temperatures and solves the billet's transient heat conduction on a
 * 2D triangle grid. PRE_HEAT_MAIN derives the stage time and the friction flux from the task and
 * hands them to PRE_HEAT_SOLVE. That builds the matrix pattern once, then in each step sums
 * element and edge terms into the solver's arrays, factorises and solves. The last field is
 * interpolated to a section grid, whose node values are then copied to the mesh nodes above them.
 * Node, element and matrix numbers count from 1, while the vectors behind them count from 0.
 */
#include "kalvix/step/preheat.hpp"

#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/elements/jacobian.hpp"
#include "kalvix/elements/node_codes.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "platform/c_text.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kalvix::step {

using platform::f32;

namespace {

constexpr std::int32_t tri6 = 6;

// Takes the absolute value because an element list can carry minus signs as marks: MARK_LAST_NODES
// in the direct solution negates a node number at its last occurrence.
std::int32_t grid_node(const contour::Grid2D& grid, std::int32_t k, std::int32_t e)
{
    return std::abs(grid.connectivity(k, e));
}

bool boundary_kind(std::uint8_t kind) { return kind == 1 || kind == 65; }

// Column by column with indices from 1: at6(m, 2, 3) is m[2 * 6 + 1] = m[13].
double& at6(double* m, std::int32_t i, std::int32_t j) { return m[(j - 1) * tri6 + (i - 1)]; }

// Thermal constants of the law: c = c0 + c1 T, rho, lambda = l0 + l1 T.
struct Thermal {
    double c0, c1, rho, l0, l1;
    explicit Thermal(const elements::MaterialLaw& law)
        : c0(law.law_therm(1)), c1(law.law_therm_aux(1)), rho(law.law_therm(2)), l0(law.law_therm(3)),
          l1(law.law_therm_aux(3))
    {
    }
    // lambda / (rho c) at temperature t. The heat equation is divided by rho c, so this is the
    // only factor left on its conduction term.
    double diffusivity(double t) const { return (l0 + l1 * t) / (rho * (c0 + c1 * t)); }
};

// The heat matrix on its pattern, factorised by CHOLMOD.  The lower triangle
// row by row is the upper triangle column by column, which CHOLMOD takes as
// the symmetric matrix (stype 1).  The ordering is computed once.
class HeatSolver {
public:
    // Does everything that depends on the pattern alone: storage, index arrays and symbolic
    // analysis. The time steps then change only the numbers, so the pattern must not change during
    // the solver's life.
    explicit HeatSolver(const HeatPattern& pattern, std::int32_t n) : n_(n)
    {
        cholmod_start(&c_);
        c_.print = 0;
        c_.supernodal = CHOLMOD_SIMPLICIAL;
        c_.nmethods = 1;
        c_.method[0].ordering = CHOLMOD_AMD;
        // The two true flags promise CHOLMOD sorted and packed columns. PRE_HEAT_PATTERN keeps
        // that promise by sorting each row and dropping duplicates.
        a_ = cholmod_allocate_sparse(static_cast<std::size_t>(n), static_cast<std::size_t>(n),
                                     static_cast<std::size_t>(pattern.size()), true, true, 1, CHOLMOD_REAL, &c_);
        if (!a_)
            platform::fatal_stop("PRE_HEAT_SOLVE: no storage for the heat matrix of " + std::to_string(n) + " nodes");
        auto* p = static_cast<int*>(a_->p);
        auto* i = static_cast<int*>(a_->i);
        // row_start already counts from 0 and has n + 1 entries, so it serves unchanged as the
        // column pointers; the node numbers in col count from 1 and are shifted below.
        for (std::int32_t r = 0; r <= n; ++r)
            p[r] = static_cast<int>(pattern.row_start[static_cast<std::size_t>(r)]);
        for (std::int64_t k = 0; k < pattern.size(); ++k)
            i[k] = pattern.col[static_cast<std::size_t>(k)] - 1;
        // Finds the ordering and the structure of the factor from the pattern; the matrix values
        // are not set yet and are not needed here.
        l_ = cholmod_analyze(a_, &c_);
        if (!l_)
            platform::fatal_stop("PRE_HEAT_SOLVE: the heat matrix of " + std::to_string(n) +
                                 " nodes cannot be ordered (CHOLMOD status " + std::to_string(c_.status) + ")");
        b_ = cholmod_zeros(static_cast<std::size_t>(n), 1, CHOLMOD_REAL, &c_);
    }
    ~HeatSolver()
    {
        // The free calls work through c_, so cholmod_finish has to come last.
        cholmod_free_dense(&b_, &c_);
        cholmod_free_factor(&l_, &c_);
        cholmod_free_sparse(&a_, &c_);
        cholmod_finish(&c_);
    }
    // A copy would hold the same CHOLMOD pointers and free them a second time.
    HeatSolver(const HeatSolver&) = delete;
    HeatSolver& operator=(const HeatSolver&) = delete;

    // The values lie in pattern order: entry k of the pattern is values()[k - 1], which is how
    // PRE_HEAT_SOLVE uses the result of PRE_HEAT_SLOT.
    double* values() { return static_cast<double*>(a_->x); }
    double* rhs() { return static_cast<double*>(b_->x); }

    // Factorises the current values and solves for the current right side.
    void solve(std::vector<double>& x, std::int64_t step)
    {
        cholmod_factorize(a_, l_, &c_);
        // After a complete factorisation minor equals n; a smaller value is the column, from 0, at
        // which it broke down. Both signs are checked before the factor is used.
        if (c_.status != CHOLMOD_OK || l_->minor < static_cast<std::size_t>(n_))
            platform::fatal_stop("PRE_HEAT_SOLVE: the heat matrix of step " + std::to_string(step) +
                                 " is not positive definite (CHOLMOD status " + std::to_string(c_.status) +
                                 ", column " + std::to_string(l_->minor + 1) + ")");
        // CHOLMOD allocates a new vector for each solution, so it is copied into x, which must
        // hold at least n_ values, and freed again in every step.
        cholmod_dense* solution = cholmod_solve(CHOLMOD_A, l_, b_, &c_);
        if (!solution)
            platform::fatal_stop("PRE_HEAT_SOLVE: the solve of step " + std::to_string(step) +
                                 " failed (CHOLMOD status " + std::to_string(c_.status) + ")");
        const auto* s = static_cast<const double*>(solution->x);
        std::copy(s, s + n_, x.begin());
        cholmod_free_dense(&solution, &c_);
    }

private:
    std::int32_t n_;
    cholmod_common c_{};
    cholmod_sparse* a_ = nullptr;
    cholmod_factor* l_ = nullptr;
    cholmod_dense* b_ = nullptr;
};

}  // namespace

std::int32_t SET_NODE_TEMP(model::Mesh3D& mesh, const elements::ExtrusionTask& task)
{
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
        mesh.result(n).temperature = static_cast<float>(
            elements::KONTAKT_T(mesh.grid.nodeCode(n)) != elements::logical_false ? task.temp_tool : task.temp_billet);
    return 0;
}

// Collects for each node i its neighbours j <= i from all elements, with repeats, then sorts and
// thins each row. Nodes 4 and 9 sharing two elements are pushed twice but leave one entry, (9, 4).
HeatPattern PRE_HEAT_PATTERN(const contour::Grid2D& grid)
{
    const auto nn = static_cast<std::size_t>(grid.node_count);
    std::vector<std::vector<std::int32_t>> lower(nn);
    for (std::int32_t e = 1; e <= grid.element_count; ++e)
        for (std::int32_t a = 1; a <= tri6; ++a)
            for (std::int32_t b = 1; b <= tri6; ++b) {
                const std::int32_t i = grid_node(grid, a, e), j = grid_node(grid, b, e);
                if (j <= i)
                    lower[static_cast<std::size_t>(i - 1)].push_back(j);
            }
    HeatPattern p;
    p.row_start.assign(nn + 1, 0);
    for (std::size_t i = 0; i < nn; ++i) {
        std::vector<std::int32_t>& cols = lower[i];
        // Sorting brings repeats together for unique and puts the diagonal last, since no column
        // exceeds the row number; so the test on back() below is enough to tell whether it is
        // there.
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        // A node in no element still gets its diagonal entry (which stays 0,
        // so the factorisation names its column).
        if (cols.empty() || cols.back() != static_cast<std::int32_t>(i + 1))
            cols.push_back(static_cast<std::int32_t>(i + 1));
        for (const std::int32_t j : cols) {
            p.row.push_back(static_cast<std::int32_t>(i + 1));
            p.col.push_back(j);
        }
        // The end of this row is the start of the next one; an added diagonal entry is already
        // counted.
        p.row_start[i + 1] = p.size();
    }
    return p;
}

// Binary search within one row, which relies on the columns being sorted. With row_start 0, 1, 3
// and columns 1, 2 in row 2, entry (2, 2) is found at index 2 and returned as 3.
std::int64_t PRE_HEAT_SLOT(const HeatPattern& pattern, std::int32_t i, std::int32_t j)
{
    const auto first = pattern.col.begin() + pattern.row_start[static_cast<std::size_t>(i - 1)];
    const auto last = pattern.col.begin() + pattern.row_start[static_cast<std::size_t>(i)];
    const auto it = std::lower_bound(first, last, j);
    return it != last && *it == j ? (it - pattern.col.begin()) + 1 : 0;
}

// Uses the temperatures of the previous step both for the diffusivity and for the right side, so
// each step is a linear system without iteration.
std::int32_t PRE_HEAT_ELEM(std::int32_t e, const elements::ElementTypeTable& rule7, const contour::Grid2D& grid,
                           const std::vector<double>& T, const elements::MaterialLaw& law, double dt, double* EM,
                           double* FE)
{
    // Cleared here and not in PRE_HEAT_EDGE, which adds to the same arrays; the element terms
    // therefore have to be computed first.
    std::fill(EM, EM + tri6 * tri6, 0.0);
    std::fill(FE, FE + tri6, 0.0);
    const Thermal th(law);
    double x[tri6], y[tri6], t[tri6], dx[tri6], dy[tri6];
    for (std::int32_t j = 1; j <= tri6; ++j) {
        const std::int32_t n = grid_node(grid, j, e);
        x[j - 1] = grid.xy(n).x;
        y[j - 1] = grid.xy(n).y;
        t[j - 1] = T[static_cast<std::size_t>(n - 1)];
    }
    for (std::int32_t p = 1; p <= rule7.point_count; ++p) {
        double jac[4], inv[4], det = 0.0;
        elements::JACOBIAN_2D(jac, inv, p, rule7.point_count, tri6, rule7.dshape_1.data(), rule7.dshape_2.data(), x,
                              y, det);
        double tp = 0.0;
        for (std::int32_t j = 1; j <= tri6; ++j) {
            const double d1 = rule7.dshape_1(j, p), d2 = rule7.dshape_2(j, p);
            // inv is stored by columns, so the x derivative takes entries 0 and 2 and the y
            // derivative 1 and 3. The factor 1000 turns 1/mm into 1/m.
            dx[j - 1] = (inv[0] * d1 + inv[2] * d2) * 1000.0;
            dy[j - 1] = (inv[1] * d1 + inv[3] * d2) * 1000.0;
            tp += rule7.shape(j, p) * t[j - 1];
        }
        // The absolute value makes the area positive for either sense of rotation of the triangle;
        // 1e-6 turns mm2 into m2.
        const double dv = std::abs(det) * rule7.weights(p) * f32(1.0e-6);
        const double a = th.diffusivity(tp);
        for (std::int32_t i = 1; i <= tri6; ++i) {
            const double ni = rule7.shape(i, p);
            for (std::int32_t j = 1; j <= tri6; ++j) {
                at6(EM, i, j) += (dx[i - 1] * dx[j - 1] + dy[i - 1] * dy[j - 1]) * a * dv;
                // The shape function products are kept as a full matrix, not lumped on the
                // diagonal. The right side below uses the same weights with the old temperature
                // tp, so old and new heat content are measured alike.
                at6(EM, i, j) += ni * rule7.shape(j, p) * dv / dt;
            }
            FE[i - 1] += tp * ni * dv / dt;
        }
    }
    return 0;
}

// Adds the exchange h T to the matrix and h T_t + q to the right side, both divided by rho c like
// the element terms. A positive q therefore heats the billet.
std::int32_t PRE_HEAT_EDGE(std::int32_t e, const elements::ElementTypeTable& rule15, const contour::Grid2D& grid,
                           const GridExtent& extent, double h, double t_tool, const elements::MaterialLaw& law,
                           double* EM, double* FE, const std::vector<double>& T, double q)
{
    const Thermal th(law);
    double x[tri6], y[tri6], t[tri6];
    std::uint8_t kind[tri6];
    for (std::int32_t j = 1; j <= tri6; ++j) {
        const std::int32_t n = grid_node(grid, j, e);
        x[j - 1] = grid.xy(n).x;
        y[j - 1] = grid.xy(n).y;
        t[j - 1] = T[static_cast<std::size_t>(n - 1)];
        kind[j - 1] = grid.node_kind(n);
    }
    // Length of the edge a-b through its mid-side node m (local numbers).
    const auto length = [&](int a, int m, int b) {
        // Two straight chords through the mid-side node, which follow a curved edge more closely
        // than the line between the corners.
        return std::hypot(x[a - 1] - x[m - 1], y[a - 1] - y[m - 1]) +
               std::hypot(x[m - 1] - x[b - 1], y[m - 1] - y[b - 1]);
    };
    const bool edge12 = kind[0] == 65 && kind[1] == 65;
    const bool edge23 = kind[1] == 65 && kind[2] == 65;
    const bool edge13 = kind[0] == 65 && kind[2] == 65;
    double len = 0.0;
    if (edge12)
        len = length(1, 5, 2);
    if (edge23)
        len = length(3, 6, 2);
    if (edge13)
        len = length(1, 4, 3);
    // The start picks a block of five points: with only edge 1-3 on the boundary it is 6 and the
    // loop below runs over points 6 to 10.
    std::int32_t first_point = 0;
    if (edge23)
        first_point = 1;
    if (edge13)
        first_point = 6;
    if (edge12)
        first_point = 11;
    // Also the way out for an element without a boundary edge: its length is still 0, and
    // first_point 0 would not be a valid point number.
    if (len < f32(0.01))
        return 0;

    // Each of the five points stands for a fifth of the edge, in metres: an edge of 10 mm gives dl
    // = 0.002.
    const double dl = len * f32(0.001) / 5.0;
    const double tol = f32(1.0e-5);
    bool takes[tri6];
    // The y_max and x_max tests bring back the nodes where the outer boundary meets an axis: a
    // node at x = 0 fails the first test but counts when its y is the grid's largest.
    for (int i = 0; i < tri6; ++i)
        takes[i] = ((x[i] > tol && y[i] >= tol) || x[i] >= extent.x_max - tol || y[i] >= extent.y_max - tol) &&
                   boundary_kind(kind[i]);
    for (std::int32_t p = first_point; p < first_point + 5; ++p) {
        double tp = 0.0;
        for (std::int32_t j = 1; j <= tri6; ++j)
            tp += rule15.shape(j, p) * t[j - 1];
        // The heat capacity is taken at the point's temperature from the previous step, as in
        // PRE_HEAT_ELEM, so that both parts of the equation are divided by the same kind of value.
        const double cp = th.c0 + th.c1 * tp;
        for (std::int32_t i = 1; i <= tri6; ++i) {
            if (!takes[i - 1])
                continue;
            const double ni = rule15.shape(i, p);
            for (std::int32_t j = 1; j <= tri6; ++j)
                if (boundary_kind(kind[j - 1]))
                    at6(EM, i, j) += ni * rule15.shape(j, p) * h * dl / (cp * th.rho);
            FE[i - 1] += (h * t_tool + q) * ni * dl / (cp * th.rho);
        }
    }
    return 0;
}

// Works in four stages: grid extent and pattern, step length, solver set-up, then the time loop. T
// is overwritten in every step, so a caller who needs the start field must keep a copy.
PreheatSteps PRE_HEAT_SOLVE(const contour::Grid2D& grid, double t, double h, double t_tool, std::vector<double>& T,
                            std::vector<double>& X, const elements::ElementTypeTable& rule7,
                            const elements::ElementTypeTable& rule15, const elements::MaterialLaw& law, double q)
{
    const std::int32_t nn = grid.node_count;
    GridExtent extent;
    for (std::int32_t n = 1; n <= nn; ++n) {
        extent.x_max = std::max(extent.x_max, grid.xy(n).x);
        extent.y_max = std::max(extent.y_max, grid.xy(n).y);
    }
    const HeatPattern pattern = PRE_HEAT_PATTERN(grid);

    // The time step from the mesh size and the diffusivity at the mean temperature.
    double mean = 0.0;
    for (std::int32_t n = 0; n < nn; ++n)
        mean += T[static_cast<std::size_t>(n)];
    mean /= nn;
    const double a = Thermal(law).diffusivity(mean);
    // A mean node spacing in metres, as the ratio of the radii of two circles with areas |area|
    // and N. An area of 5000 mm2 with 2000 nodes gives 39.89 / 25.24 = 1.58 mm, so d = 0.00158.
    const double d =
        std::sqrt(std::abs(grid.area) / f32(3.1415)) / std::sqrt(std::abs(static_cast<double>(nn)) / f32(3.14)) *
        f32(0.001);
    double dt0 = d * d * 10.0 / (a * 2.0);
    if (d <= f32(1.0e-4))
        dt0 /= 10.0;
    // With t = 10.1 s and dt0 = 0.25 s, n is 40: 41 steps of 10.1 / 42 = 0.24 s are run. A stage
    // shorter than dt0 gives n = 0 and still runs one step, of t / 2.
    const auto n = static_cast<std::int64_t>(t / dt0);
    PreheatSteps steps{n + 1, t / static_cast<double>(n + 2)};

    HeatSolver solver(pattern, nn);
    double* value = solver.values();
    double* rhs = solver.rhs();
    double EM[tri6 * tri6], FE[tri6];
    for (std::int64_t step = 1; step <= steps.count; ++step) {
        // Assembly only adds, so the matrix and right side of the previous step must be wiped
        // first. The matrix is rebuilt each time because the diffusivity and heat capacity follow
        // the temperature.
        std::fill(value, value + pattern.size(), 0.0);
        std::fill(rhs, rhs + nn, 0.0);
        for (std::int32_t e = 1; e <= grid.element_count; ++e) {
            PRE_HEAT_ELEM(e, rule7, grid, T, law, steps.step, EM, FE);
            PRE_HEAT_EDGE(e, rule15, grid, extent, h, t_tool, law, EM, FE, T, q);
            for (std::int32_t i = 1; i <= tri6; ++i) {
                const std::int32_t gi = grid_node(grid, i, e);
                rhs[gi - 1] += FE[i - 1];
                for (std::int32_t j = 1; j <= tri6; ++j) {
                    const std::int32_t gj = grid_node(grid, j, e);
                    // Only the lower triangle has storage. The slot cannot be 0 here, since the
                    // pattern was built from the same element lists; a 0 would write in front of
                    // the array.
                    if (gj <= gi)
                        value[PRE_HEAT_SLOT(pattern, gi, gj) - 1] += at6(EM, i, j);
                }
            }
        }
        solver.solve(X, step);
        // The solution is the start field of the next step, so T and X are equal when the loop
        // ends.
        T = X;
    }
    return steps;
}

// Finds the element by comparing areas. Inside a triangle the three part areas add up to the
// whole; outside they exceed it. For corners (0,0), (1,0), (0,1) and the point (1,1) the parts
// give 1.5 against 0.5, a mismatch of 1.
std::int32_t GRID2D_VALUE_AT(double x, double y, const contour::Grid2D& grid, const std::vector<double>& values,
                             double& result)
{
    std::int32_t best = 0;
    double smallest = 1.0e10;
    for (std::int32_t e = 1; e <= grid.element_count; ++e) {
        const contour::Point2& c1 = grid.xy(grid_node(grid, 1, e));
        const contour::Point2& c2 = grid.xy(grid_node(grid, 2, e));
        const contour::Point2& c3 = grid.xy(grid_node(grid, 3, e));
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        contour::HERON_AREA(c1.x, c1.y, c2.x, c2.y, c3.x, c3.y, a0);
        contour::HERON_AREA(x, y, c2.x, c2.y, c3.x, c3.y, a1);
        contour::HERON_AREA(c1.x, c1.y, x, y, c3.x, c3.y, a2);
        contour::HERON_AREA(c1.x, c1.y, c2.x, c2.y, x, y, a3);
        const double d = std::abs(std::abs(a1 + a2 + a3) - std::abs(a0));
        // A point outside the whole grid is not refused: it gets the element with the smallest
        // mismatch, whose quadratic is then extrapolated to it.
        if (d <= smallest) {
            best = e;
            smallest = d;
            if (d <= f32(1.0e-4))
                break;
        }
    }
    if (best == 0)
        platform::fatal_stop("GRID2D_VALUE_AT: the grid has no element");

    // The quadratic through the element's six nodes.
    double m[36], c[6], det = 0.0;
    std::int32_t pivots[6];
    for (std::int32_t j = 1; j <= tri6; ++j) {
        const std::int32_t n = grid_node(grid, j, best);
        const double xj = grid.xy(n).x, yj = grid.xy(n).y;
        const double row[6] = {1.0, xj, yj, xj * xj, xj * yj, yj * yj};
        // Row j of the system states that the polynomial takes the nodal value at node j; the
        // matrix is stored by columns, hence the stride of 6 over k.
        for (int k = 0; k < 6; ++k)
            m[k * 6 + (j - 1)] = row[k];
        c[j - 1] = values[static_cast<std::size_t>(n - 1)];
    }
    solvers::LU_DECOMP(tri6, tri6, m, pivots, det);
    if (det == 0.0)
        platform::fatal_stop("GRID2D_VALUE_AT: the six nodes of element " + std::to_string(best) +
                             " determine no quadratic");
    // Solves in place: c goes in as the six nodal values and comes out as the coefficients of 1,
    // x, y, x2, xy, y2.
    solvers::lu_solve(tri6, tri6, m, pivots, c);
    result = c[0] + c[1] * x + c[2] * y + c[3] * x * x + c[4] * x * y + c[5] * y * y;
    return 0;
}

std::int32_t PRE_HEAT_TO_SECTION(const contour::Grid2D& grid, const std::vector<double>& X, contour::Grid2D& section)
{
    // Grows the array when needed but never shrinks it, so it may be longer than the node count.
    if (section.value.size() < section.node_count)
        section.value.resize(section.node_count);
    for (std::int32_t k = 1; k <= section.node_count; ++k)
        GRID2D_VALUE_AT(section.xy(k).x, section.xy(k).y, grid, X, section.value(k));
    return 0;
}

// z is not compared, so all mesh nodes in line along z over a section node get the same
// temperature. Each mesh node searches the section nodes from the first, so the cost grows with
// the product of both counts.
std::int32_t SECTION_TEMP_TO_MESH(const contour::Grid2D& section, const std::vector<double>& values,
                                  model::Mesh3D& mesh)
{
    const double reach = f32(0.01);
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        const model::Point3& p = mesh.grid.coord(n);
        for (std::int32_t k = 1; k <= section.node_count; ++k) {
            const contour::Point2& s = section.xy(k);
            if (std::sqrt((p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y)) <= reach) {
                mesh.result(n).temperature = static_cast<float>(values[static_cast<std::size_t>(k - 1)]);
                break;
            }
        }
    }
    return 0;
}

std::int32_t PRE_HEAT_MAIN(model::Mesh3D& mesh, elements::ExtrusionTask& task,
                           const elements::ElementTypeTable& rule7, const elements::ElementTypeTable& rule15)
{
    return platform::guarded_entry("PRE_HEAT_MAIN", [&] {
        const std::int32_t s = task.section_count != 0 ? task.section_count : task.zone_count;
        if (task.preheat_grid.empty() || task.preheat_grid(1).element_count < 1)
            platform::fatal_stop("PRE_HEAT_MAIN: the task holds no pre-heating grid");
        if (s < 1 || s > task.sections.size())
            platform::fatal_stop("PRE_HEAT_MAIN: section grid " + std::to_string(s) +
                                 " does not exist (the task holds " + std::to_string(task.sections.size()) + ")");
        const contour::Grid2D& grid = task.preheat_grid(1);
        const double tw = task.temp_billet, tt = task.temp_tool, v = task.extrusion_velocity;
        const double h = task.temp_third / 2.0;
        const double length = task.heat_length - task.top_zone_length;

        // The speed is tested before it divides. The negated comparison also catches a quotient
        // that is not a number.
        if (v == 0.0 || !(length / v > 0.0)) {
            // What the host asked, and why it gives the stage no time: the
            // stage lasts while the ram travels the heat length less the
            // billet zone.
            const std::string asked = "the heat length " + platform::c_number(task.heat_length) +
                                      " mm (argument 9) less the billet zone " +
                                      platform::c_number(task.top_zone_length) + " mm (argument 12)";
            std::string why;
            if (!(length > 0.0))
                why = "the heat length is no longer than the billet zone: the stage, which lasts while the ram "
                      "travels " + asked + ", has no time";
            else
                why = "the ram speed is " + platform::c_number(v) + " mm/s (argument 6): the stage, which lasts "
                      "while the ram travels " + asked + ", has no time";
            solvers::write_solver_log(" PRE_HEAT_MAIN: no pre-heating step: " + why + "; the temperatures stay");
            // The explicit type matches the other return, as a lambda with a deduced result needs
            // the same type in both.
            return std::int32_t{0};
        }
        const double t = length / v;
        const elements::MaterialLaw& law = task.law;
        const double k = law.law_KT * std::exp(-law.law_beta * tw);
        // 0.001 turns mm/s into m/s and 1e6 turns MPa into Pa, so the flux comes out in W/m2.
        double q = v * f32(0.001) * task.friction(1) * law.law_A * k * 1.0e6;
        // The part of the friction heat that goes into the billet: with 450 for the tool and 480
        // for the billet it is 0.9 * 450 / 930 = 0.435.
        q = q * f32(0.9) * tt / (tt + tw);

        const auto nn = static_cast<std::size_t>(grid.node_count);
        std::vector<double> T(nn, tw), X(nn, 0.0);
        PRE_HEAT_SOLVE(grid, t, h, tt, T, X, rule7, rule15, law, q);
        // The order matters: the section's value array must hold the new field before it is passed
        // on to the mesh.
        contour::Grid2D& section = task.sections(s);
        PRE_HEAT_TO_SECTION(grid, X, section);
        SECTION_TEMP_TO_MESH(section, section.value.vec(), mesh);
        return std::int32_t{0};
    });
}

}  // namespace kalvix::step
