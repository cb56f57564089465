#include "kalvix/step/nodal_stress.hpp"

#include "kalvix/elements/solid_point.hpp"
#include "platform/f32.hpp"

#include <cmath>
#include <cstdlib>

namespace kalvix::step {

using platform::f32;

std::int32_t LEVY_MISES(StressTensor& stress, const RateTensor& rate, double viscosity)
{
    const double mean_rate = rate(8);
    for (int i = 1; i <= 3; ++i)
        stress(i) = static_cast<float>(2.0 * viscosity * (rate(i) - mean_rate) + stress(8));
    for (int i = 4; i <= 6; ++i)
        stress(i) = static_cast<float>(2.0 * viscosity * rate(i));
    return 0;
}

double normal_stress(const std::array<double, 6>& s, double nx, double ny, double nz)
{
    return s[0] * nx * nx + s[1] * ny * ny + s[2] * nz * nz + 2.0 * s[3] * nx * ny + 2.0 * s[4] * ny * nz +
           2.0 * s[5] * nz * nx;
}

std::vector<RateTensor> nodal_strain_rates(const model::Mesh3D& mesh, const elements::ElementTypeTable& wedge_type,
                                           const elements::ElementTypeTable& tetra_type)
{
    const model::Grid3D& grid = mesh.grid;
    const auto nn = static_cast<std::size_t>(grid.nodeCount);
    std::vector<float> weight(nn, 0.0f);
    std::vector<RateTensor> sum(nn);

    double tetra_weights = 0.0;
    for (std::int32_t p = 1; p <= tetra_type.point_count; ++p)
        tetra_weights += tetra_type.weights(p);

    elements::SolidNodeData nodes;
    for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
        const bool wedge = grid.is_wedge(e);
        const elements::ElementTypeTable& type = wedge ? wedge_type : tetra_type;
        const std::int32_t k = type.node_count;
        elements::gather_solid_nodes(mesh, e, k, nodes);
        RateTensor rates;
        double volume = 0.0;
        elements::DivRecord div;
        elements::ELEM_REOLOG(nodes.x.data(), nodes.y.data(), nodes.z.data(), type, nodes.vx.data(), nodes.vy.data(),
                              nodes.vz.data(), rates, volume, div);
        if (!wedge)
            for (int c = 1; c <= 8; ++c)
                rates(c) = static_cast<float>(rates(c) / tetra_weights);
        const double v = std::abs(volume);
        for (std::int32_t j = 0; j < k; ++j) {
            const auto n = static_cast<std::size_t>(nodes.node[static_cast<std::size_t>(j)] - 1);
            weight[n] = static_cast<float>(weight[n] + v);
            for (int c = 1; c <= 8; ++c)
                sum[n](c) = static_cast<float>(sum[n](c) + v * rates(c));
        }
    }
    for (std::size_t n = 0; n < nn; ++n) {
        if (weight[n] == 0.0f) {  // a node in no element
            sum[n].fill(0.0f);
            continue;
        }
        for (int c = 1; c <= 8; ++c)
            sum[n](c) = sum[n](c) / weight[n];
    }
    return sum;
}

std::int32_t ELEM_STRESS(model::Mesh3D& mesh, const elements::ElementTypeTable& wedge_type,
                         const elements::ElementTypeTable& tetra_type, elements::ExtrusionTask& task)
{
    const model::Grid3D& grid = mesh.grid;
    const std::vector<RateTensor> rates = nodal_strain_rates(mesh, wedge_type, tetra_type);

    for (std::int32_t n = 1; n <= grid.nodeCount; ++n) {
        const model::NodeResult& r = mesh.result(n);
        StressTensor s;
        s(8) = r.meanStress;
        LEVY_MISES(s, rates[static_cast<std::size_t>(n - 1)], r.rateDivisor);
        const std::int32_t k = grid.surfIndex(n);
        if (k == 0)
            continue;
        model::SurfaceNode& sn = mesh.surfNode(k);
        sn.normalStress = static_cast<float>(normal_stress({s(1), s(2), s(3), s(4), s(5), s(6)}, sn.nx, sn.ny, sn.nz));
    }

    // The ram face: the nodes whose velocity components are all prescribed.
    double sum = 0.0, count = 0.0;
    for (std::int32_t n = 1; n <= grid.nodeCount; ++n) {
        const std::int8_t code = grid.nodeCode(n);
        const std::int32_t k = grid.surfIndex(n);
        if ((code == 10 || code == 74) && k != 0) {
            sum += mesh.surfNode(k).normalStress;
            count += 1.0;
        }
    }
    const double mean = count > f32(1.0e-4) ? sum / count : 0.0;

    double area = 0.0;
    for (int k = 1; k <= 3; ++k)
        if (task.section_area(k) > f32(1.0e-5))
            area = task.section_area(k);
    task.axial_force = area * mean;
    task.axial_pressure = mean;
    return 0;
}

}  // namespace kalvix::step
