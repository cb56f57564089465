// The element heat matrix of the iterative heat step: conduction and
// advection, the heat of plastic work, the contact-face classes, the fixed
// temperatures and the thermal properties.
#include "kalvix/step/element_heat.hpp"
#include "platform/f32.hpp"
#include "step_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace step_fixtures;
using kalvix::model::Mesh3D;
using platform::f32;

// Unit heat capacity (A = B = 1) and kappa = C x 1e6.
ExtrusionTask heat_task(double conduct = 1.0e-6)
{
    auto task = solid_fixtures::mises_task();
    task.law.law_therm(1) = 1.0;
    task.law.law_therm(2) = 1.0;
    task.law.law_therm(3) = conduct;
    task.law.law_therm_aux = {};
    task.zone_plane(2) = 1.0e6;  // no node fixed
    return task;
}

// The distorted wedge at rest, temperatures 300 + node, plastic work switched
// off (flow stress 0).
Mesh3D warm_wedge()
{
    Mesh3D mesh = solid_fixtures::single_element(testing_support::distorted_wedge());
    for (std::int32_t k = 1; k <= 15; ++k) {
        mesh.result(k).temperature = static_cast<float>(300 + k);
        mesh.result(k).flowStress = 0.0f;
        mesh.result(k).rateDivisor = 1.0f;
    }
    return mesh;
}

TEST(StepElementHeat, ConductionAtRestIsSymmetricWithRowsSummingToZero)
{
    const ElementSystem H = heat_matrix(heat_data(warm_wedge(), heat_task()), 1);
    double diagonal = 0.0;
    for (std::int32_t a = 1; a <= 15; ++a) {
        double row = 0.0;
        for (std::int32_t b = 1; b <= 15; ++b) {
            EXPECT_NEAR(H(a, b), H(b, a), 1e-14 * std::abs(H(a, a)));
            row += H(a, b);
        }
        EXPECT_NEAR(row, 0.0, 1e-13 * std::abs(H(a, a)));
        EXPECT_EQ(H.rhs[static_cast<std::size_t>(a - 1)], 0.0);
        diagonal += H(a, a);
    }
    // The volume counts negative whichever way the nodes are numbered, as the
    // face terms are subtracted: a negative conduction diagonal, and the same
    // one for the mirrored element, whose det J has the other sign.
    EXPECT_LT(diagonal, 0.0);
    Mesh3D mirrored_mesh = solid_fixtures::single_element(mirrored(testing_support::distorted_wedge()));
    const ElementSystem Hm = heat_matrix(heat_data(mirrored_mesh, heat_task()), 1);
    for (std::int32_t a = 1; a <= 15; ++a)
        EXPECT_NEAR(Hm(a, a), H(a, a), 1e-12 * std::abs(H(a, a)));
}

// Advection: with v = (0, 0, 2) every row sums (over its columns) to 0 too,
// and v . grad of a linear field T = z is 2: sum_b H(a, b) z_b is minus the
// weighted integral of N_a times 2 (the volume counts negative) plus nothing
// from conduction along z.
TEST(StepElementHeat, AdvectionCarriesTheFieldAlongTheVelocity)
{
    Mesh3D mesh = warm_wedge();
    for (std::int32_t k = 1; k <= 15; ++k)
        mesh.result(k).vz = 2.0f;
    const auto task = heat_task(0.0);  // no conduction
    const HeatData& h = heat_data(mesh, task);
    const ElementSystem H = heat_matrix(h, 1);
    double total = 0.0;
    for (std::int32_t a = 1; a <= 15; ++a)
        for (std::int32_t b = 1; b <= 15; ++b)
            total += H(a, b) * h.htCoord(h.htVrtxMap(b, 1)).z;
    EXPECT_NEAR(total, -2.0 * testing_support::distorted_wedge_volume, 1e-6 * 26.25);  // single-precision rule
}

TEST(StepElementHeat, HeatOfPlasticWork)
{
    Mesh3D mesh = warm_wedge();
    for (std::int32_t k = 1; k <= 15; ++k) {
        mesh.result(k).flowStress = 3.0f;
        mesh.result(k).rateDivisor = 2.0f;  // rate 1.5
    }
    // The heat of plastic work over the volume, with the sign of the element
    // system (the heat balance times -1).
    const double expected = -f32(0.8) * 3.0 * 1.5 * 1.0e6 * testing_support::distorted_wedge_volume;
    struct Case {
        std::string name;
        std::int8_t code;   // of node 9
        float divisor;      // of every node
        double total;       // of the right-hand side
    };
    for (const Case& c : std::vector<Case>{{"work heat", 0, 2.0f, expected},
                                            {"a free-surface node", 1, 2.0f, 0.0},
                                            {"its vertex form", 65, 2.0f, 0.0},
                                            {"a rate below the threshold", 0, 40000.0f, 0.0}}) {
        SCOPED_TRACE(c.name);
        Mesh3D m = mesh;
        m.grid.nodeCode(9) = c.code;
        for (std::int32_t k = 1; k <= 15; ++k)
            m.result(k).rateDivisor = c.divisor;
        const ElementSystem H = heat_matrix(heat_data(m, heat_task()), 1);
        double total = 0.0;
        for (double v : H.rhs)
            total += v;
        EXPECT_NEAR(total, c.total, 1e-6 * std::abs(expected));
    }
}

struct FaceCase {
    std::string name;
    std::vector<std::int8_t> codes;  // of the face's nodes, face order; the others 0
    double alpha;                    // expected coefficient; 0: nothing
    double outside;                  // expected outside temperature
    std::vector<bool> exchanges;     // face nodes that get terms
};

// Face 2 (z = +1) of the reference wedge, measure 2 at every point, the task's
// tool at 400 with the coefficient 0.003, friction heat off (no surface
// friction).
TEST(StepElementHeat, ContactFaceClasses)
{
    const std::vector<std::int32_t> face2 = {4, 5, 6, 13, 14, 15};
    const std::vector<FaceCase> cases = {
        {"tool contact", {9, 9, 73, 4, 7, 8}, 0.003, 400.0, {true, true, true, true, true, true}},
        {"some nodes without exchange", {9, 2, 10, 3, 74, 0}, 0.003, 400.0, {true, false, true, false, true, false}},
        {"free surface: air", {1, 9, 9, 9, 9, 9}, 150.0, 50.0, {false, true, true, true, true, true}},
        {"65 as 1", {9, 65, 9, 9, 9, 9}, 150.0, 50.0, {true, false, true, true, true, true}},
        {"closed by 5", {9, 9, 5, 9, 9, 9}, 0.0, 0.0, {}},
        {"closed by 70", {1, 9, 9, 9, 70, 9}, 0.0, 0.0, {}},
    };
    const auto& rule = tables().FR_WEDGE15(2);
    double weights = 0.0;
    for (std::int32_t p = 1; p <= 7; ++p)
        weights += rule.weights(p);
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh3D mesh = solid_fixtures::single_element(testing_support::reference_wedge());
        for (std::int32_t k = 1; k <= 15; ++k)
            mesh.result(k).temperature = 300.0f;
        for (std::size_t r = 0; r < face2.size(); ++r)
            mesh.grid.nodeCode(face2[r]) = c.codes[r];
        solid_fixtures::add_contact_face(mesh, 1, 2, 7, {2.0f, 1.0f, 0.0f});
        auto task = heat_task();
        task.temp_tool = 400.0;
        task.temp_third = 0.003;
        const HeatData& h = heat_data(mesh, task);
        ElementSystem F(15);
        kalvix::step::ELEM_HEAT_3D_FACES(h, 1, F.em.data(), F.rhs.data(), 15);

        double matrix_total = 0.0, rhs_total = 0.0;
        for (std::int32_t a = 1; a <= 15; ++a) {
            rhs_total += F.rhs[static_cast<std::size_t>(a - 1)];
            for (std::int32_t b = 1; b <= 15; ++b)
                matrix_total += F(a, b);
        }
        if (c.alpha == 0.0) {
            EXPECT_EQ(matrix_total, 0.0);
            EXPECT_EQ(rhs_total, 0.0);
            continue;
        }
        // Node rows and columns outside the exchanging set stay empty.
        for (std::size_t r = 0; r < face2.size(); ++r)
            for (std::int32_t b = 1; b <= 15; ++b)
                if (!c.exchanges[r]) {
                    EXPECT_EQ(F(face2[r], b), 0.0);
                    EXPECT_EQ(F(b, face2[r]), 0.0);
                }
        // All face nodes exchanging: sum_ab N_a N_b = 1 at every point.
        const double h_coeff = c.alpha * 1000.0;
        if (std::all_of(c.exchanges.begin(), c.exchanges.end(), [](bool e) { return e; })) {
            EXPECT_NEAR(matrix_total, -h_coeff * 2.0 * weights, 1e-6 * h_coeff);
            EXPECT_NEAR(rhs_total, -c.outside * h_coeff * 2.0 * weights, 1e-6 * c.outside * h_coeff);
        }
    }
}

// The friction heat: q = (m sigma u 1e6 / (A B)) 0.9 T_e / (T + T_e) on the
// right-hand side, with A B = 1.
TEST(StepElementHeat, FrictionHeatOfTheContactFace)
{
    Mesh3D mesh = solid_fixtures::single_element(testing_support::reference_wedge());
    for (std::int32_t k = 1; k <= 15; ++k) {
        mesh.result(k).temperature = 100.0f;
        mesh.result(k).flowStress = 40.0f;
        mesh.grid.nodeCode(k) = 9;
        auto& s = solid_fixtures::make_surface_node(mesh, k);
        s.friction = 0.25f;
        s.dvp = 8.0f;
    }
    solid_fixtures::add_contact_face(mesh, 1, 3, 9, {1.0f, 0.0f, 0.0f});
    auto task = heat_task();
    task.temp_tool = 300.0;
    task.temp_third = 0.0;  // no exchange: the friction heat alone
    const HeatData& h = heat_data(mesh, task);
    ElementSystem F(15);
    kalvix::step::ELEM_HEAT_3D_FACES(h, 1, F.em.data(), F.rhs.data(), 15);
    double weights = 0.0;
    for (std::int32_t p = 1; p <= 9; ++p)
        weights += tables().FR_WEDGE15(3).weights(p);
    double total = 0.0;
    for (double v : F.rhs)
        total += v;
    const double q = (0.25 * 40.0 * 8.0 * 1.0e6) * f32(0.9) * 300.0 / (100.0 + 300.0);
    EXPECT_NEAR(total, -q * weights, 1e-6 * q);
}

TEST(StepElementHeat, NodesAtTheFixingPlaneKeepTheirTemperature)
{
    Mesh3D mesh = warm_wedge();  // z from 1 to 4
    auto task = heat_task();
    task.zone_plane(2) = 4.0 + 0.005;  // the top nodes lie 0.005 below it
    task.zone_plane(3) = 0.0;
    const ElementSystem K = heat_matrix(heat_data(mesh, heat_task()), 1);
    const ElementSystem F = heat_matrix(heat_data(mesh, task), 1);
    for (std::int32_t a = 1; a <= 15; ++a) {
        const bool fixed = mesh.grid.coord(a).z == 4.0;
        for (std::int32_t b = 1; b <= 15; ++b)
            if (fixed && b != a) {
                EXPECT_EQ(F(a, b), 0.0);
                EXPECT_EQ(F(b, a), 0.0);
            }
        if (fixed) {
            EXPECT_EQ(F.rhs[static_cast<std::size_t>(a - 1)], K(a, a) * mesh.result(a).temperature);
        }
    }
}

TEST(StepElementHeat, ThermalValuesJumpAtTheLimit)
{
    HeatData h;
    h.htPropA = 900.0;
    h.htPropAT = 0.5;
    h.htPropALimit = 1200.0;
    h.htPropB = 2.0;
    h.htPropBT = 0.001;
    h.htConduct = 70.0;
    h.htConductT = 0.01;
    const auto below = kalvix::step::thermal_values(h, 1199.0);
    EXPECT_EQ(below.A, 900.0 + 0.5 * 1199.0);
    EXPECT_EQ(below.B, 2.0 + 0.001 * 1199.0);
    EXPECT_DOUBLE_EQ(below.kappa, (70.0 + 0.01 * 1199.0) / (below.A * below.B) * 1.0e6);
    EXPECT_EQ(kalvix::step::thermal_values(h, 1200.0).A, 900.0);
    EXPECT_EQ(kalvix::step::thermal_values(h, 1203.0).A, 900.0 + 81.0);
}

}  // namespace
