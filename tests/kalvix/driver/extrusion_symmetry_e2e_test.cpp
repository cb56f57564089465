// Models cut by their symmetry planes: the round bar of extrusion_e2e_test.cpp
// (billet radius 10 mm, profile radius 5 mm, R = 4, flat die, friction 0, ram
// speed 10 mm/s, the host's table of the constant shear flow stress k =
// 57.735 MPa, sigma0 = 100 MPa) as a quarter (x, y >= 0) and as a half
// (x >= 0, the axis at (0, 50)), process type 5, and the two-stage die of
// extrusion_zones_e2e_test.cpp (a middle zone of radius 7.5 mm, 4 mm long,
// the shortest) as a quarter, process type 6, each from a billet zone of 5 mm
// (two layers, the fewest).  The C host prepares each in one fresh
// process and calculates it in another; this test restores and measures the
// stores.  The sections of a cut model run along the planes, so the region
// between two contours is one piece, not a ring: the sections keep their true
// areas, the model holds together, the flux through every section is the
// ram's, and the ram pressure lies within the whole bar's bounds.  Where the
// middle zone's wall meets a symmetry plane it keeps the wall's hold: with
// the plane's code alone the wall's normal velocity was free along that line,
// and the profile lost 5 % of the flux.
#include "kalvix/exports.hpp"

#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
#include "support/compound_check.hpp"
#include "support/contour_file_writer.hpp"
#include "support/grid3d_checks.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kalvix::contour::Point2;
using kalvix::model::Mesh3D;
using testing_support::CrsContour;
using testing_support::ScratchDir;
using driver_testing::restore;

using driver_testing::ram_speed;
using driver_testing::sigma0;

constexpr double pi = std::numbers::pi;

// The part of the circle of radius r about (0, cy) from angle a0 to a1
// (degrees) in `segments` segments, then back to the start along the planes,
// each straight stretch in `axis_segments` segments: a closed contour of
// 3-point segments, counter-clockwise, its corners on the planes exact.
std::vector<Point2> cut_disc(double r, double cy, double a0, double a1, int segments, int axis_segments)
{
    std::vector<Point2> p;
    for (int k = 0; k <= 2 * segments; ++k) {
        const double t = (a0 + (a1 - a0) * k / (2.0 * segments)) * pi / 180.0;
        p.push_back({k == 0 || k == 2 * segments ? 0.0 : r * std::cos(t), cy + r * std::sin(t)});
    }
    if (a0 == 0.0)
        p.front() = {r, cy};
    // Straight back along the planes: through the origin for a quarter.
    const std::vector<Point2> corners =
        a0 == 0.0 ? std::vector<Point2>{{0.0, r}, {0.0, 0.0}, {r, 0.0}} : std::vector<Point2>{{0.0, cy + r}, {0.0, cy - r}};
    p.pop_back();
    for (std::size_t c = 0; c + 1 < corners.size(); ++c)
        for (int k = 0; k < 2 * axis_segments; ++k) {
            const double f = static_cast<double>(k) / (2 * axis_segments);
            p.push_back({corners[c].x + f * (corners[c + 1].x - corners[c].x),
                         corners[c].y + f * (corners[c + 1].y - corners[c].y)});
        }
    return p;
}

struct CutModel {
    const char* name;
    double share;  // of the whole round bar
    double a0, a1, cy;
    double middle_radius = 0.0;  // of a two-stage die's middle zone; 0: one die
    const char* options = "type=5 v=10 friction=0 top=5 k=57.735";
    double flux_margin = 0.02;  // of the section fluxes against the ram's
};

// The contour file of the workpiece (profile), the middle zone's die of two
// and the die, the billet's container: 6 segments on a quarter circle each,
// as the round bar's 48 points.
void write_cut_bar(const CutModel& m)
{
    const int quarters = static_cast<int>(std::lround((m.a1 - m.a0) / 90.0));
    testing_support::CrsFile file;
    file.contours.push_back(CrsContour{"WPIECE", cut_disc(5.0, m.cy, m.a0, m.a1, 6 * quarters, 2), {}, {}});
    if (m.middle_radius > 0.0)
        file.contours.push_back(
            CrsContour{"TOOL1", cut_disc(m.middle_radius, m.cy, m.a0, m.a1, 6 * quarters, 3), {}, {}});
    file.contours.push_back(CrsContour{m.middle_radius > 0.0 ? "TOOL2" : "TOOL1",
                                       cut_disc(10.0, m.cy, m.a0, m.a1, 6 * quarters, 4), {}, {}});
    std::ofstream("bar.crs", std::ios::binary) << testing_support::contour_file_bytes(file);
}

// The three process types of two dies (3, 4 and 6) prepare one model of a
// given section, but for the type itself: of the whole round bar, where no
// node lies on a symmetry plane, and of its quarter, whose sections, running
// along both planes, give a type 3 model the planes' codes as well.  The
// calculated runs of type 3 (extrusion_zones_e2e_test.cpp) and of the type 6
// quarter below thus speak for every type.  Prepare calls only.
TEST(CutModels, TheTypesOfTwoDiesPrepareOneModelOfASection)
{
    const CutModel sections[] = {
        {"whole bar", 1.0, 0.0, 0.0, 0.0, 7.5},
        {"quarter", 0.25, 0.0, 90.0, 0.0, 7.5},
    };
    for (const CutModel& m : sections) {
        SCOPED_TRACE(m.name);
        ScratchDir dir;
        if (m.a1 > m.a0)
            write_cut_bar(m);
        else
            testing_support::write_contour_file("bar.crs", "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\n"
                                                           "circle 50 50 7.5 48\ncontour TOOL2\ncircle 50 50 10 48\n");
        std::unique_ptr<driver_testing::Restored> first;
        for (const int type : {3, 4, 6}) {
            SCOPED_TRACE("type " + std::to_string(type));
            const driver_testing::HostRun run =
                driver_testing::run_host(0, "type=" + std::to_string(type) + " v=10 friction=0 top=30 k=57.735 middle=10");
            ASSERT_EQ(run.state, 100) << testing_support::read_bytes("host.err");
            auto prepared = restore("bar");
            const kalvix::model::Grid3D& g = prepared->mesh.grid;
            EXPECT_EQ(prepared->task.process_type, type);
            EXPECT_EQ(prepared->task.zone_count, 3);
            // The quarter's planes hold their normal velocities (codes 2
            // and 3, 66 and 67); the whole bar has no such node.
            std::int32_t on_planes = 0;
            for (std::int32_t i = 1; i <= g.nodeCount; ++i)
                on_planes += g.nodeCode(i) % 64 == 2 || g.nodeCode(i) % 64 == 3;
            EXPECT_EQ(on_planes > 0, m.a1 > m.a0) << on_planes;
            if (!first) {
                first = std::move(prepared);
                continue;
            }
            const kalvix::model::Grid3D& f = first->mesh.grid;
            ASSERT_EQ(g.nodeCount, f.nodeCount);
            ASSERT_EQ(g.elemCount, f.elemCount);
            std::int32_t moved = 0, recoded = 0;
            for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
                moved += g.coord(i).x != f.coord(i).x || g.coord(i).y != f.coord(i).y || g.coord(i).z != f.coord(i).z;
                recoded += g.nodeCode(i) != f.nodeCode(i);
            }
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(recoded, 0);
        }
    }
}

// The test list names the model, not its bytes.
void PrintTo(const CutModel& m, std::ostream* out) { *out << m.name; }

// A quarter and a half of the round bar and a quarter of the two-stage die,
// one entry each.
class CutBar : public testing::TestWithParam<CutModel> {};

TEST_P(CutBar, HoldsTheFluxAndThePressureOfTheWholeBar)
{
    const CutModel& m = GetParam();
    ScratchDir dir;
    write_cut_bar(m);
    if (driver_testing::prepare_and_calculate(m.options).state != 1000)
        return;
    const auto prepared = restore("prepared");
    const auto solved = restore("bar");
    ASSERT_EQ(solved->task.level, 1000);
    ASSERT_EQ(solved->mesh.grid.nodeCount, prepared->mesh.grid.nodeCount);
    Mesh3D field = solved->mesh;
    EXPECT_TRUE(driver_testing::all_finite(solved->mesh));

    // The sections: the profile, the middle zone and the billet's share
    // of the whole circles, the straight-sided triangles of the grids
    // within 1 %.
    const kalvix::elements::ExtrusionTask& task = prepared->task;
    const bool two_dies = m.middle_radius > 0.0;
    ASSERT_EQ(task.zone_count, two_dies ? 3 : 2);
    const double profile = m.share * 25.0 * pi, billet = m.share * 100.0 * pi;
    const double middle = m.share * m.middle_radius * m.middle_radius * pi;
    EXPECT_NEAR(task.section_area(1), profile, 0.01 * profile);
    if (two_dies) {
        EXPECT_NEAR(task.section_area(2), middle, 0.01 * middle);
    }
    EXPECT_NEAR(task.section_area(task.zone_count), billet, 0.01 * billet);
    const kalvix::model::Grid3D& grid = prepared->mesh.grid;
    const double closest = testing_support::closest_node_distance(grid);
    EXPECT_EQ(kalvix::model::grid3d_shape_fault(grid), "");
    EXPECT_EQ(driver_testing::inverted_wedges(grid), 0);
    EXPECT_GT(closest, 0.01);

    // The flux through whole sections of every zone, at 1/6, 1/2 and 5/6
    // of each, within the model's margin of the ram's over the model's
    // own ram face.
    const double ram = task.zone_plane(task.zone_count);
    const driver_testing::PlaneFlux ram_face = driver_testing::plane_flux(field, ram);
    const double opening = driver_testing::plane_flux(prepared->mesh, task.zone_plane(1)).area;
    EXPECT_NEAR(ram_face.area, billet, 0.01 * billet);
    const double flux = ram_speed * ram_face.area;
    EXPECT_NEAR(ram_face.flux, flux, 0.01 * flux);
    // Nothing leaves through the surface (the symmetry planes included)
    // but what the profile carries out.
    double surface_flow = 1.0;
    kalvix::driver::POTOK_CONTR(field, kalvix::elements::element_tables().FR_WEDGE15, surface_flow);
    EXPECT_LT(std::fabs(surface_flow), 0.01 * flux);
    std::printf("%s bar: %d wedges, %d nodes, closest nodes %.4f; sections %.3f, %.3f, %.3f (of "
                "%.3f, %.3f, %.3f)\n  flow through the surface %.3f; section flux (ram flux %.2f):",
                m.name, grid.elemCount, grid.nodeCount, closest, task.section_area(1),
                two_dies ? task.section_area(2) : 0.0, task.section_area(task.zone_count), profile, middle,
                billet, surface_flow, flux);
    std::vector<double> planes{task.zone_base};
    for (std::int32_t k = 1; k <= task.zone_count; ++k)
        planes.push_back(task.zone_plane(k));
    for (std::size_t zone = 0; zone + 1 < planes.size(); ++zone)
        for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0}) {
            const double z = planes[zone] + f * (planes[zone + 1] - planes[zone]);
            const double through = driver_testing::plane_flux(field, z).flux;
            std::printf(" z %.2f %+.2f %%;", z, 100.0 * (through - flux) / flux);
            EXPECT_NEAR(through, flux, m.flux_margin * flux) << "section at z " << z;
        }

    // The twist is the spin of the profile's flow in its settled zone (the
    // lower half of the free profile), per 1000 length units of travel: the
    // same as the rigid spin of each level of the part about its centroid,
    // from the stored velocities, within 10 % and 0.5.  A cut model cannot
    // turn about its axis, which lies in its symmetry planes: both stay
    // within the model's noise, 3.  A spin of 0.1 rad/s about the axis laid
    // over the flow must show in the figure as in the spin of the velocities.
    double free_low = HUGE_VAL, free_high = -HUGE_VAL;
    for (std::int32_t n = 1; n <= field.grid.nodeCount; ++n)
        if (field.grid.nodeCode(n) == 1 || field.grid.nodeCode(n) == 65) {
            free_low = std::min(free_low, field.grid.coord(n).z);
            free_high = std::max(free_high, field.grid.coord(n).z);
        }
    const auto whole = [](double, double) { return true; };
    const double settled = free_low + 0.5 * (free_high - free_low);
    const double twist = solved->task.profile_result(2);
    const double spin = driver_testing::profile_spin(field, free_low, settled, whole);
    const double turn = driver_testing::profile_turn(field, task.zone_base, task.zone_plane(1), whole);
    Mesh3D spun = solved->mesh;
    for (std::int32_t n = 1; n <= spun.grid.nodeCount; ++n) {
        const kalvix::model::Point3& p = spun.grid.coord(n);
        spun.result(n).vx = static_cast<float>(spun.result(n).vx - 0.1 * (p.y - m.cy));
        spun.result(n).vy = static_cast<float>(spun.result(n).vy + 0.1 * p.x);
    }
    kalvix::elements::ExtrusionTask spun_task = solved->task;
    const double spun_spin = driver_testing::profile_spin(spun, free_low, settled, whole);
    kalvix::driver::INT_MAIN(spun_task, spun);
    const double spun_twist = spun_task.profile_result(2);
    std::printf("\n  offset %.4f, twist %.3f; the settled zone's spin %.3f, the flow's turn over the part %.3f; "
                "spun: twist %.3f, spin %.3f",
                solved->task.profile_result(1), twist, spin, turn, spun_twist, spun_spin);
    EXPECT_NEAR(twist, spin, 0.1 * std::abs(spin) + 0.5);
    EXPECT_LT(std::abs(twist), 3.0);
    EXPECT_GT(std::abs(spun_spin - spin), 50.0);
    EXPECT_NEAR(spun_twist, spun_spin, 0.1 * std::abs(spun_spin - spin) + 0.5);

    // The ram pressure from the power of the flow, between the ideal work
    // and the flat-die estimate of the area ratio (for two dies the sum of
    // both stages' estimates, as in extrusion_zones_e2e_test.cpp).
    const double ratio = ram_face.area / opening;
    const double power = driver_testing::plastic_power(field) / flux;
    const double ideal = sigma0 * std::log(ratio);
    const double flat_die = sigma0 * ((two_dies ? 1.6 : 0.8) + 1.5 * std::log(ratio));
    kalvix::step::PNORM(field, kalvix::elements::element_tables().FR_WEDGE15, solved->task);
    const double contact = -solved->task.axial_pressure;
    std::printf("\n  ram pressure: plastic power %.1f, contact (PNORM) %.1f; bounds %.1f .. %.1f (R %.3f)\n",
                power, contact, ideal, flat_die, ratio);
    EXPECT_GE(power, ideal);
    EXPECT_LE(power, flat_die);
    EXPECT_GE(contact, ideal);
    EXPECT_LE(contact, flat_die);
    EXPECT_NEAR(contact, power, 0.2 * power);
}

const CutModel cut_bars[] = {
    {"quarter", 0.25, 0.0, 90.0, 0.0},
    {"half", 0.5, -90.0, 90.0, 50.0},
    // With the tool lengths a host passes where it has no tool, which the
    // model takes as none.
    {"quarter of two dies", 0.25, 0.0, 90.0, 0.0, 7.5,
     "type=6 v=10 friction=0 top=5 k=57.735 middle=4 tool1=0.003 tool2=0.004 tool3=0.005 tool4=0.006", 0.01},
};

// The entry's name: the model's, every word capitalised ("QuarterOfTwoDies").
std::string cut_bar_name(const testing::TestParamInfo<CutModel>& info)
{
    std::string name;
    bool word = true;
    for (const char* c = info.param.name; *c; ++c) {
        if (*c == ' ')
            word = true;
        else
            name += word ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        word = word && *c == ' ';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(QuartersAndAHalf, CutBar, testing::ValuesIn(cut_bars), cut_bar_name);

}  // namespace
