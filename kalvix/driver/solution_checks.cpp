/*
 * Checks a solved mesh in two ways: by integrating the velocity through its contact faces, and by
 * putting the stored solution back into the element equations and measuring what is left over.
 * Both entry points walk the elements, copy nodal values into local arrays, and accumulate into a
 * result that starts at zero. The flow check sums signed face contributions directly. The residual
 * check first collects them per global row in ResidualRows, because neighbouring elements must
 * cancel each other there before a ratio can be taken. The mesh is read and left unchanged.
 */
#include "kalvix/driver/solution_checks.hpp"

#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/exports.hpp"
#include "platform/export.hpp"
#include "platform/fatal.hpp"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kalvix::driver {

namespace {

using model::Mesh3D;

// Order of the element system of the check: the unknowns of a wedge.
constexpr std::int32_t order = 51;

// The global residual R and the largest element contribution S per row.
struct ResidualRows {
    std::vector<double> R, S;

    explicit ResidualRows(std::int32_t n) : R(static_cast<std::size_t>(n), 0.0), S(static_cast<std::size_t>(n), 0.0) {}

    // Rows are numbered from 1, as the nodes are, hence the shift by one. R keeps the sign so that
    // contributions can cancel, while S keeps magnitudes and so tells how large the cancelling
    // terms were. Contributions 4 and -3 to one row leave R = 1 and S = 4.
    void add(std::int32_t row, double value)
    {
        const auto i = static_cast<std::size_t>(row - 1);
        R[i] += value;
        if (std::abs(value) >= S[i])
            S[i] = std::abs(value);
    }
    // The two maxima are taken independently and may come from different rows, so the ratio is a
    // measure for the whole system and not the worst row's own ratio. With the single row R = 1, S
    // = 4 it is 0.25. The test on scale avoids 0 / 0 when nothing was added.
    double relative() const
    {
        double residual = 0.0, scale = 0.0;
        for (std::size_t i = 0; i < R.size(); ++i) {
            if (std::abs(R[i]) >= residual)
                residual = std::abs(R[i]);
            if (S[i] >= scale)
                scale = S[i];
        }
        return scale > 0.0 ? residual / scale : 0.0;
    }
};

}  // namespace

void POTOK_CONTR(const Mesh3D& mesh, const elements::FaceRuleTable& faces, double& flow)
{
    platform::guarded_entry("POTOK_CONTR", [&] {
        flow = 0.0;
        const model::Grid3D& g = mesh.grid;
        const std::int32_t n = g.elemNodes;
        double vx[15], vy[15], vz[15];
        assert(n <= 15);
        for (std::int32_t e = 1; e <= g.elemCount; ++e) {
            for (std::int32_t k = 1; k <= n; ++k) {
                // A tetrahedron in a grid of 15 nodes per element holds 0 in
                // its last five entries: no node, no velocity.
                const std::int32_t node = g.node(k, e);
                // A default result stands in for node 0, so that mesh.result is not called with a
                // number that names no node.
                const model::NodeResult zero;
                const model::NodeResult& r = node != 0 ? mesh.result(node) : zero;
                vx[k - 1] = r.vx;
                vy[k - 1] = r.vy;
                vz[k - 1] = r.vz;
            }
            const model::ElementContactList& list = mesh.elemFaces(e);
            for (std::int32_t f = 1; f <= list.faceCount; ++f) {
                const model::ContactFace& face = mesh.contElem(list.faceContElem(f));
                const std::int32_t local = list.faceLocal(f);
                const elements::FaceRule& rule = faces.integration_rule(local);
                // The count must suit both tables: the shape functions and weights come from the
                // face rule, the frame and area factor from the contact face, and both are read at
                // the same q.
                const std::int32_t points = local > 2 && g.is_wedge(e) ? 9 : 7;
                assert(points <= rule.point_count && points <= face.pointCount);
                for (std::int32_t q = 1; q <= points; ++q) {
                    double ux = 0.0, uy = 0.0, uz = 0.0;
                    for (std::int32_t k = 1; k <= n; ++k) {
                        // Besides skipping an absent node, this keeps its column of the shape
                        // table out of the sum.
                        if (g.conn(k, e) == 0)
                            continue;
                        const double s = rule.shape(k, q);
                        ux += s * vx[k - 1];
                        uy += s * vy[k - 1];
                        uz += s * vz[k - 1];
                    }
                    const double normal = ux * face.ptFrame(1)(q) + uy * face.ptFrame(2)(q) + uz * face.ptFrame(3)(q);
                    flow += static_cast<double>(face.ptMeasure(q)) * normal * rule.weights(q);
                }
            }
        }
    });
}

void SOLVE_CONTR(const Mesh3D& mesh, const elements::ElementTypeTable& type, const elements::FaceRuleTable& faces,
                 const elements::ExtrusionTask& task, double& residual)
{
    platform::guarded_entry("SOLVE_CONTR", [&] {
        // This test has to come before any sizing or indexing, since the row count and every row
        // number below are derived from the grid.
        if (const std::string fault = model::mesh3d_fault(mesh); !fault.empty())
            platform::fatal_stop("SOLVE_CONTR: the model cannot be checked: " + fault);
        const model::Grid3D& g = mesh.grid;
        const std::int32_t nn = g.nodeCount;
        // Pressure rows follow the three velocity blocks. With 100 nodes and 40 corners there are
        // 340 rows, and the pressure of corner node 7 lies in row 307.
        ResidualRows rows(3 * nn + g.cornerCount);

        std::vector<double> matrix(static_cast<std::size_t>(order * order)), rhs(order), u(order), r(order);
        std::vector<std::int32_t> equations(order);
        for (std::int32_t e = 1; e <= g.elemCount; ++e) {
            const bool wedge = g.is_wedge(e);
            const std::int32_t m = wedge ? type.node_count : 10;
            const std::int32_t c = wedge ? type.vertex_count : 4;
            assert(3 * m + c <= order);
            // The vectors are reused for each element. A wedge fills all 51 entries (3 * 15 + 6),
            // a tetrahedron 34 (3 * 10 + 4), so without the reset values of an earlier wedge would
            // enter the product below.
            std::fill(u.begin(), u.end(), 0.0);
            for (std::int32_t k = 1; k <= m; ++k) {
                const model::NodeResult& v = mesh.result(g.node(k, e));
                u[static_cast<std::size_t>(k - 1)] = v.vx;
                u[static_cast<std::size_t>(m + k - 1)] = v.vy;
                u[static_cast<std::size_t>(2 * m + k - 1)] = v.vz;
                if (k <= c)
                    u[static_cast<std::size_t>(3 * m + k - 1)] = v.meanStress;
            }
            elements::ELEM_MATRIX(order, e, equations.data(), elements::kind_flow, mesh, matrix.data(), rhs.data(),
                                  type, faces, task);
            for (std::int32_t i = 0; i < order; ++i) {
                double sum = 0.0;
                // The matrix is stored by columns: entry (i, j) is at j * order + i, so the inner
                // loop walks along one row.
                for (std::int32_t j = 0; j < order; ++j)
                    sum += matrix[static_cast<std::size_t>(j * order + i)] * u[static_cast<std::size_t>(j)];
                r[static_cast<std::size_t>(i)] = sum - rhs[static_cast<std::size_t>(i)];
            }
            // The scatter uses the same local layout as the gather above, so the two must be
            // changed together. Local entries past 3 * m + c are not added to any row.
            for (std::int32_t k = 1; k <= m; ++k) {
                const std::int32_t node = g.node(k, e);
                rows.add(node, r[static_cast<std::size_t>(k - 1)]);
                rows.add(nn + node, r[static_cast<std::size_t>(m + k - 1)]);
                rows.add(2 * nn + node, r[static_cast<std::size_t>(2 * m + k - 1)]);
                if (k <= c)
                    rows.add(3 * nn + node, r[static_cast<std::size_t>(3 * m + k - 1)]);
            }
        }
        residual = rows.relative();
    });
}

}  // namespace kalvix::driver
