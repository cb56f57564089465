// The step's working data set up from the mesh fixtures, and element systems
// to look at, for the tests of the iterative steps.
#pragma once

#include "kalvix/step/element_heat.hpp"
#include "kalvix/step/element_stiffness.hpp"
#include "kalvix/step/step_data.hpp"
#include "support/reference_elements.hpp"
#include "support/solid_fixtures.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace step_fixtures {

using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using kalvix::step::HeatData;
using kalvix::step::SolvData;

inline const kalvix::elements::ElementTables& tables() { return testing_support::built_element_tables(); }

// The mechanical data of `mesh` in the mixed or the penalty form, with the
// per-element arrays that the drivers create.
inline SolvData& mechanical_data(const Mesh3D& mesh, const ExtrusionTask& task, bool penalty = false)
{
    const auto& t = tables();
    if (penalty)
        kalvix::step::SOLVERPEN_SETUP(mesh, task, t.ET_WEDGE15, t.FR_WEDGE15);
    else
        kalvix::step::SOLVER_SETUP(mesh, task, t.ET_WEDGE15, t.FR_WEDGE15);
    SolvData& d = kalvix::step::modSolvData();
    d.feElemRatio.assign(mesh.grid.elemCount, 0.0);
    d.feElemAspect.assign(mesh.grid.elemCount, 0.0);
    return d;
}

inline HeatData& heat_data(const Mesh3D& mesh, const ExtrusionTask& task)
{
    const auto& t = tables();
    kalvix::step::SOLVERH_SETUP(mesh, task, t.ET_WEDGE15, t.FR_WEDGE15);
    return kalvix::step::modHeatData();
}

// An n x n element system by columns, entries from 1.
struct ElementSystem {
    std::int32_t n = 0;
    std::vector<double> em, rhs;

    explicit ElementSystem(std::int32_t order)
        : n(order), em(static_cast<std::size_t>(order) * static_cast<std::size_t>(order), 0.0),
          rhs(static_cast<std::size_t>(order), 0.0)
    {
    }
    double& operator()(std::int32_t i, std::int32_t j)
    {
        return em[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)];
    }
    double operator()(std::int32_t i, std::int32_t j) const { return const_cast<ElementSystem&>(*this)(i, j); }
    double& f(std::int32_t i) { return rhs[static_cast<std::size_t>(i - 1)]; }
    // sum over j of EM(i, j) v(j), v indexed from 1 (v[0] unused).
    double row_times(std::int32_t i, const std::vector<double>& v) const
    {
        double s = 0.0;
        for (std::int32_t j = 1; j < static_cast<std::int32_t>(v.size()); ++j)
            s += (*this)(i, j) * v[static_cast<std::size_t>(j)];
        return s;
    }
};

inline ElementSystem stiffness(SolvData& d, std::int32_t element, std::int32_t n)
{
    ElementSystem s(n);
    kalvix::step::ELEM_STIFF_3D(d, element, s.em.data(), s.rhs.data(), n);
    return s;
}

inline ElementSystem heat_matrix(const HeatData& h, std::int32_t element)
{
    ElementSystem s(h.htElemNodes);
    kalvix::step::ELEM_HEAT_3D(h, element, s.em.data(), s.rhs.data(), s.n);
    return s;
}

// The element mirrored in x: the orientation of its numbering turns, so its
// Jacobian determinant changes sign.
inline testing_support::ElementNodes mirrored(testing_support::ElementNodes n)
{
    for (double& x : n.x)
        x = -x;
    return n;
}

}  // namespace step_fixtures
