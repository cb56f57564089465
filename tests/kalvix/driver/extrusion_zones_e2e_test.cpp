// The whole extrusion calculation of the layouts beyond a single die: the
// two-stage die of the three-zone process types (a middle zone between the
// billet and the profile) and separate sections (profile strands side by
// side in one container).
//
// As in extrusion_e2e_test.cpp: a plain C host loads libkalvix and runs the
// prepare call and the calculate call in fresh processes, friction 0, ram
// speed 10 mm/s, a host table of the constant shear flow stress k = 57.735
// MPa (sigma0 = 100 MPa), heat off; this test restores both stores and
// measures the prepared grid and the calculated flow with its own rules
// (extrusion_checks.hpp).  Every run checks:
// - the prepared grid: no wedge with a vertical edge of no height, no two
//   nodes in one place, no wedge whose Jacobian is not positive;
// - the flux through whole sections of the body at 1/6, 1/2 and 5/6 of every
//   zone (profile, middle zone, billet) against the ram's v A, within 1 %,
//   and for the strands each one's share, the same for strands that are
//   mirror images of one another;
// - the ram pressure from the plastic power between the ideal work sigma0 ln
//   R and an upper estimate (below).
// The two-stage dies are the largest models of the suite (6376 to 11054
// wedges, against the round bar's 3360): four runs show every middle length,
// both middle radii and a container of a square section, whose model keeps
// the square's area (with the shortest middle zone, whose wedges cost
// least).  Their billet zones are of 5 mm (two layers, the fewest) but for
// the die of the narrow middle zone, whose wide die face needs one of 20 mm:
// at 5 mm the flux just above that face strays by 2.1 % (at 10 mm by 1.14 %;
// one of 15 mm holds it, but on 7464 wedges; 20 mm holds it within 0.31 %
// on 6376, 12 mm on 5818 not: 1.34 %).  The
// strands' runs take process lengths of 10, 5 and 3.1 mm: two strands 2160
// wedges, three in a row 4796 (with the container's circle of 40 points;
// of 48, 3864 and 5276, and 6048 from 10 mm or 15 mm), three close strands
// 4264.
#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using testing_support::ScratchDir;

using driver_testing::ram_speed;
using driver_testing::sigma0;

// The prepared and the calculated store of one host run, and the field a
// host reads: the finished store's mesh, the one its node results were solved
// on, with those results.
struct Extrusion {
    std::unique_ptr<driver_testing::Restored> prepared, solved;
    Mesh3D field;
    std::string calculate_output;  // what the library and the host wrote
};

Extrusion extrude(const std::string& contours, const std::string& options)
{
    testing_support::write_contour_file("bar.crs", contours);
    Extrusion run;
    const driver_testing::HostRun calculate = driver_testing::prepare_and_calculate(options);
    run.calculate_output = calculate.output;
    if (calculate.state != 1000)
        return run;
    run.prepared = driver_testing::restore("prepared");
    run.solved = driver_testing::restore("bar");
    EXPECT_EQ(run.solved->task.level, 1000);
    EXPECT_TRUE(driver_testing::all_finite(run.solved->mesh));
    if (run.solved->mesh.grid.nodeCount == run.prepared->mesh.grid.nodeCount) {
        run.field = run.solved->mesh;
    } else {
        ADD_FAILURE() << "the calculated store holds another mesh than the prepared one";
    }
    return run;
}

// No wedge of no height and no two nodes in one place (the check the
// prepare call makes before it stores a model, on the model as it loads),
// and the Jacobian of every wedge positive at every point of the checker's
// rule.
void expect_a_sound_grid(const Mesh3D& mesh)
{
    std::printf("  prepared grid: %d wedges, %d nodes\n", mesh.grid.elemCount, mesh.grid.nodeCount);
    EXPECT_EQ(kalvix::model::grid3d_shape_fault(mesh.grid), "");
    EXPECT_EQ(driver_testing::inverted_wedges(mesh.grid), 0);
}

// The flux through the body's whole sections at 1/6, 1/2 and 5/6 of every
// zone between the profile's end, the die planes and the ram face, each
// within `margin` of `flux`; printed with their deviations.
void expect_the_ram_flux_in_every_zone(const Mesh3D& field, const ExtrusionTask& task, double flux, double margin)
{
    std::vector<double> planes{task.zone_base};
    for (std::int32_t k = 1; k <= task.zone_count; ++k)
        planes.push_back(task.zone_plane(k));
    for (std::size_t zone = 0; zone + 1 < planes.size(); ++zone) {
        std::printf("  zone %.2f .. %.2f:", planes[zone], planes[zone + 1]);
        for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0}) {
            const double z = planes[zone] + f * (planes[zone + 1] - planes[zone]);
            const double through = driver_testing::plane_flux(field, z).flux;
            std::printf(" z %.2f %+.2f %%;", z, 100.0 * (through - flux) / flux);
            EXPECT_NEAR(through, flux, margin * flux) << "section at z " << z;
        }
        std::printf("\n");
    }
}

// The flux through each strand's part of the sections at 1/6, 1/2 and 5/6
// of the strands' zone (the wedges nearer its centre than any other's),
// printed against an even share of `flux`: strands that are mirror images
// of one another (the pairs of `mirrored`, by their place in `centres`)
// carry shares within `margin` of each other's.
void expect_mirrored_strands_alike(const Mesh3D& field, const ExtrusionTask& task,
                                   const std::vector<std::pair<double, double>>& centres,
                                   const std::vector<std::pair<std::size_t, std::size_t>>& mirrored, double flux,
                                   double margin)
{
    const driver_testing::ZoneSpan strands = driver_testing::zone_spans(field.grid, task).front();
    const double even = flux / static_cast<double>(centres.size());
    for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0}) {
        const double z = strands.lower + f * (strands.upper - strands.lower);
        std::vector<double> through;
        std::printf("  each strand against an even share at z %.2f:", z);
        for (const std::pair<double, double>& centre : centres) {
            const auto nearest = [&](double x, double y) {
                const double d = std::hypot(x - centre.first, y - centre.second);
                return std::all_of(centres.begin(), centres.end(), [&](const std::pair<double, double>& c) {
                    return d <= std::hypot(x - c.first, y - c.second);
                });
            };
            through.push_back(driver_testing::plane_flux(field, z, nearest).flux);
            std::printf(" %+.2f %%", 100.0 * (through.back() - even) / even);
        }
        std::printf("\n");
        for (const auto& [a, b] : mirrored)
            EXPECT_NEAR(through[a], through[b], margin * through[a]) << "strands " << a + 1 << " and " << b + 1
                                                                     << " at z " << z;
    }
}

// Each strand's share of `flux` in points (of 100): the flux through its part
// of the section half-way down the strands' zone (the wedges nearer its
// centre than any other's).
std::vector<double> strand_points(const Mesh3D& field, const ExtrusionTask& task,
                                  const std::vector<std::pair<double, double>>& centres, double flux)
{
    const driver_testing::ZoneSpan strands = driver_testing::zone_spans(field.grid, task).front();
    const double z = 0.5 * (strands.lower + strands.upper);
    std::vector<double> points;
    for (const std::pair<double, double>& centre : centres) {
        const auto nearest = [&](double x, double y) {
            const double d = std::hypot(x - centre.first, y - centre.second);
            return std::all_of(centres.begin(), centres.end(), [&](const std::pair<double, double>& c) {
                return d <= std::hypot(x - c.first, y - c.second);
            });
        };
        points.push_back(100.0 * driver_testing::plane_flux(field, z, nearest).flux / flux);
    }
    return points;
}

// The ram pressure from the plastic power, between sigma0 ln R and `upper`.
void expect_the_ram_pressure_within(const Mesh3D& field, double flux, double area_ratio, double upper)
{
    const double power = driver_testing::plastic_power(field) / flux;
    const double ideal = sigma0 * std::log(area_ratio);
    std::printf("  ram pressure from the plastic power %.1f; bounds %.1f .. %.1f (R %.3f)\n", power, ideal, upper,
                area_ratio);
    EXPECT_GE(power, ideal);
    EXPECT_LE(power, upper);
}

// The area of the body's section at the ram face, checked against the
// container's contour, and the ram's flux v A.
double ram_flux(const Extrusion& run, double billet_area)
{
    const ExtrusionTask& task = run.prepared->task;
    const double area = driver_testing::plane_flux(run.field, task.zone_plane(task.zone_count)).area;
    EXPECT_NEAR(area, billet_area, 1e-3 * billet_area);
    return ram_speed * area;
}

// A two-stage die: the billet in a container of radius 10 mm, or of a square
// section 20 x 20 mm, a middle zone of radius r and length L, the profile of
// radius 5 mm, all about (50, 50).  The profile's circle has 48 points, the
// middle zone's and the container's 40: their section grids hold 5 to 13 %
// fewer wedges than those of 48 points each (r 7.5 of 20 mm 11054 against
// 11744, of 4 mm in the square container 8766 against 9192; r 5.5 6376
// against 7360), each section's flux within 0.01 points of theirs, in as
// many passes.  A profile of 40 points gives fewer wedges still, but takes
// more passes and lets the flux just above the upper die after the middle
// zone of 20 mm stray by 0.98 % (0.94 % here).  The square
// container's run passes the tool lengths a host passes where it has no tool
// (0.003 to 0.006), which the model takes as none; the others pass 0.
struct TwoStageDie {
    double middle_radius;
    double middle_length;
    bool square_container = false;
    double billet_zone = 5.0;  // the process length (mm)
};

// The test list names the die by its figures, not by its bytes.
void PrintTo(const TwoStageDie& die, std::ostream* out)
{
    *out << "middle zone r " << die.middle_radius << " mm, " << die.middle_length << " mm long"
         << (die.square_container ? ", square container" : "");
}

class TwoStageDieTest : public ::testing::TestWithParam<TwoStageDie> {};

// The upper bound of the pressure through two dies one after the other: the
// sum of the flat-die estimates of the two stages, sigma0 (0.8 + 1.5 ln R1) +
// sigma0 (0.8 + 1.5 ln R2) = sigma0 (1.6 + 1.5 ln R) for R = R1 R2.
TEST_P(TwoStageDieTest, HoldsTheFluxInEveryZoneAndAPressureBetweenTheBounds)
{
    const TwoStageDie die = GetParam();
    ScratchDir dir;
    const std::string contours = "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\ncircle 50 50 " +
                                 std::to_string(die.middle_radius) + " 40\ncontour TOOL2\n" +
                                 (die.square_container ? "square 40 40 60 60\n" : "circle 50 50 10 40\n");
    Extrusion run = extrude(contours, "type=3 v=10 friction=0 top=" + std::to_string(die.billet_zone) +
                                          " k=57.735 middle=" +
                                          std::to_string(die.middle_length) +
                                          (die.square_container ? " tool1=0.003 tool2=0.004 tool3=0.005 tool4=0.006" : ""));
    ASSERT_FALSE(HasFailure());
    std::printf("two-stage die, middle zone r %.1f, %.0f mm%s:\n", die.middle_radius, die.middle_length,
                die.square_container ? ", square container" : "");
    const ExtrusionTask& task = run.prepared->task;
    ASSERT_EQ(task.zone_count, 3);
    expect_a_sound_grid(run.prepared->mesh);

    // The billet's section (ram_flux: within 0.1 %) is the container
    // contour's, a square's sides kept, not bulged onto the circle through
    // its corners.
    const double billet = die.square_container ? 400.0 : 100.0 * std::numbers::pi;
    std::printf("  billet section %.3f (its grid of straight-sided triangles %.3f) of the container's %.3f\n",
                driver_testing::plane_flux(run.prepared->mesh, task.zone_plane(3)).area, task.section_area(3), billet);
    const double flux = ram_flux(run, billet);
    expect_the_ram_flux_in_every_zone(run.field, task, flux, 0.01);
    const double area_ratio = billet / (25.0 * std::numbers::pi);
    expect_the_ram_pressure_within(run.field, flux, area_ratio, sigma0 * (1.6 + 1.5 * std::log(area_ratio)));
}

// Every middle length, both middle radii and both containers, in three runs.
// The shortest middle zone runs in the square container only: in the round
// one it took the same path through the middle zone (its fluxes there within
// 0.01 points of the square's, in as many passes), and each fault of the
// grid that failed it failed the square container's run too.
INSTANTIATE_TEST_SUITE_P(MiddleZones, TwoStageDieTest,
                         ::testing::Values(TwoStageDie{5.5, 10.0, false, 20.0}, TwoStageDie{7.5, 4.0, true},
                                           TwoStageDie{7.5, 20.0}),
                         [](const ::testing::TestParamInfo<TwoStageDie>& info) {
                             return "Radius" + std::to_string(static_cast<int>(10 * info.param.middle_radius)) +
                                    "Length" + std::to_string(static_cast<int>(info.param.middle_length)) +
                                    (info.param.square_container ? "SquareContainer" : "");
                         });

// The offset and twist of each strand's end (the first two section grids,
// "integral.ex3" of the finished store).  Every section node of both strands
// finds its partner at the end: the calculate call writes no "error in sub
// END_PROF".  The strands are mirror images about x = 50, and so are their
// grids, node for node (the layout is meshed on one side of its mirror lines
// and reflected), so their ends drift alike: the two offsets agree within
// 0.1 %.  Each stays small: the end drifts less than a thousandth of the
// traced length (offset below 1).  The twist is the spin of the strand's
// flow in the settled zone (the lower half of the free profile) per 1000
// length units of travel, the same as the rigid spin of each level of the
// strand's nodes about its centroid, from the stored velocities (within 10 %
// and 0.5 degrees a metre).  Each strand is symmetric about y = 50, and so
// is its grid, and cannot turn: its figure stays below 0.5 (0.00; grids of
// one hand, neither symmetric nor mirror images, gave -12.3 and -11.8).
void expect_each_strand_its_offset_and_twist(const Extrusion& run)
{
    const std::string unpaired = "error in sub END_PROF";
    std::size_t lines = 0;
    for (std::size_t at = run.calculate_output.find(unpaired); at != std::string::npos;
         at = run.calculate_output.find(unpaired, at + 1))
        ++lines;
    EXPECT_EQ(lines, 0u) << run.calculate_output;

    const ExtrusionTask& task = run.solved->task;
    ASSERT_EQ(task.section_count, 3);  // two strands and the container
    // The middle of each strand's section grid; a node belongs to the
    // strand whose middle is nearer.
    double middle[2][2] = {};
    for (int s = 0; s < 2; ++s) {
        const kalvix::contour::Grid2D& grid = task.sections(s + 1);
        for (std::int32_t j = 1; j <= grid.node_count; ++j) {
            middle[s][0] += grid.xy(j).x / grid.node_count;
            middle[s][1] += grid.xy(j).y / grid.node_count;
        }
    }
    double offset[2];
    for (int s = 0; s < 2; ++s) {
        offset[s] = task.profile_result(2 * s + 1);
        const double twist = task.profile_result(2 * s + 2);
        const auto nearer = [&](double x, double y) {
            return std::hypot(x - middle[s][0], y - middle[s][1]) <
                   std::hypot(x - middle[1 - s][0], y - middle[1 - s][1]);
        };
        double free_low = HUGE_VAL, free_high = -HUGE_VAL;
        for (std::int32_t n = 1; n <= run.field.grid.nodeCount; ++n)
            if (run.field.grid.nodeCode(n) == 1 || run.field.grid.nodeCode(n) == 65) {
                free_low = std::min(free_low, run.field.grid.coord(n).z);
                free_high = std::max(free_high, run.field.grid.coord(n).z);
            }
        const double turn =
            driver_testing::profile_spin(run.field, free_low, free_low + 0.5 * (free_high - free_low), nearer);
        std::printf("  strand %d at x %.1f: offset %.4f, twist %.3f; the settled flow's spin %.3f\n", s + 1,
                    middle[s][0], offset[s], twist, turn);
        EXPECT_TRUE(std::isfinite(offset[s]) && std::isfinite(twist)) << "strand " << s + 1;
        EXPECT_GT(offset[s], 0.0) << "strand " << s + 1;
        EXPECT_LT(offset[s], 1.0) << "strand " << s + 1;
        EXPECT_LT(std::abs(twist), 0.5) << "strand " << s + 1;
        EXPECT_NEAR(twist, turn, 0.1 * std::abs(turn) + 0.5) << "strand " << s + 1;
    }
    EXPECT_NEAR(offset[0], offset[1], 1e-3 * std::max(offset[0], offset[1]));
}

// The contour file of strands of radius r about the given centres in the
// container of radius 10 mm about (50, 50), the strands in the slots of
// contours 1, 2, 4, 5; the strands' circles of 32 points, the container's
// of `container_points` (48: a turn of a quarter and of a third of a circle
// takes it onto itself).
std::string strand_contours(double r, const std::vector<std::pair<double, double>>& centres,
                            int container_points = 48)
{
    const char* names[] = {"WPIECE", "TOOL1", "TOOL3", "TOOL4"};
    std::string text;
    for (std::size_t k = 0; k < centres.size(); ++k) {
        text += std::string("contour ") + names[k] + "\ncircle " + std::to_string(centres[k].first) + " " +
                std::to_string(centres[k].second) + " " + std::to_string(r) + " 32\n";
        if (k == 1)
            text += "contour TOOL2\ncircle 50 50 10 " + std::to_string(container_points) + "\n";
    }
    return text;
}

// The tool lengths a host passes where it has no tool (arguments 13, 18,
// 19, 20), which the model takes as none.
const std::string host_tool_lengths = " tool1=0.003 tool2=0.004 tool3=0.005 tool4=0.006";

// Two strands of radius 2.5 mm at (45.5, 50) and (54.5, 50) in a container
// of radius 10 mm about (50, 50) (R = 8), 4 mm apart and 3 mm from the
// wall, with the tool lengths a host passes: the strands' walls below the
// die and their free ends are released as with lengths 0.  The container's
// circle of 40 points: 2160 wedges against 3864 with one of 48, the
// sections' flux within 0.18 % against 0.07 %.  A billet zone of 10 mm,
// which takes the strands down to F / 2 (8.75 mm) and the billet's layers
// the level's count.  The flux through the whole sections of the strands and
// of the billet and through each strand (the two strands, mirror images,
// carry shares within 1e-4 of each other's: 0.3 points of 100 with grids of
// one hand), the pressure within the flat-die estimate of the area ratio,
// and the offset and twist of each strand.  Until the strands' die held its
// rims as a single die holds its opening, every section of the strands
// carried 1.3 % less than the ram.  Then the same layout with an edge
// radius of 0.02 mm on the first strand's die (argument 14), a twenty-fifth
// of its contour's segments of 0.49 mm, far below what its elements resolve:
// each strand's share of the ram's flux moves by less than 0.3 points (-0.11
// and -0.02; +0.09 and -0.12 in the container of 48 points).  Held normal to
// flux weights that so small a rounding turns across the axis, the die face
// beside it moved them by 0.71 and 0.46 (0.70 and 0.56 in the container of
// 48 points; there 0.29 and 0.16 at 0.007 mm).
TEST(SeparateSections, TwoStrandsHoldTheFluxAndAPressureBetweenTheBounds)
{
    ScratchDir dir;
    const std::vector<std::pair<double, double>> centres = {{45.5, 50.0}, {54.5, 50.0}};
    Extrusion run =
        extrude(strand_contours(2.5, centres, 40), "type=7 v=10 friction=0 top=10 k=57.735" + host_tool_lengths);
    ASSERT_FALSE(HasFailure());
    std::printf("two strands:\n");
    const ExtrusionTask& task = run.prepared->task;
    expect_a_sound_grid(run.prepared->mesh);
    const double billet = 100.0 * std::numbers::pi;
    const double flux = ram_flux(run, billet);
    expect_the_ram_flux_in_every_zone(run.field, task, flux, 0.01);
    expect_mirrored_strands_alike(run.field, task, centres, {{0, 1}}, flux, 1e-4);
    const double area_ratio = billet / (2.0 * 6.25 * std::numbers::pi);
    expect_the_ram_pressure_within(run.field, flux, area_ratio, sigma0 * (0.8 + 1.5 * std::log(area_ratio)));
    expect_each_strand_its_offset_and_twist(run);

    const std::vector<double> sharp = strand_points(run.field, task, centres, flux);
    std::filesystem::remove("prepared");
    const Extrusion rounded =
        extrude(strand_contours(2.5, centres, 40), "type=7 v=10 friction=0 top=10 k=57.735 r14=0.02" + host_tool_lengths);
    ASSERT_FALSE(HasFailure());
    const std::vector<double> points =
        strand_points(rounded.field, rounded.prepared->task, centres, ram_flux(rounded, billet));
    for (std::size_t s = 0; s < centres.size(); ++s) {
        std::printf("  strand %zu: %.3f points of the ram's flux, %.3f with an edge radius of 0.02 mm on strand 1\n",
                    s + 1, sharp[s], points[s]);
        EXPECT_NEAR(points[s], sharp[s], 0.3) << "strand " << s + 1;
    }
}

// Three strands of radius 2.5 mm in a row, 1.5 mm apart and 1 mm from the
// container's wall (R = 5.33), the row turned by 37 degrees about the axis,
// from a billet zone of 5 mm, under F / 2 (strand_billet_layers): the flux
// through the whole sections of the strands and of the billet, the outer
// strands' shares alike (within 1e-4), the pressure, and an offset and a
// twist for each of the three strands (the fourth pair of results 0).  No
// flow can turn a strand of this layout: the twists measure 0.030 on the
// outer strands and 0.010 on the middle one in the container's circle of 40
// points (4796 wedges; 0.125 and 0.021 in one of 48 on 5276, 0.107 and
// 0.003 there from a billet zone of 15 mm), here held to 0.3.  A grid of one
// hand about the turned row gives twists of 21 to 96 and outer shares
// 0.55 % of a third apart.
TEST(SeparateSections, ThreeStrandsInARowHoldTheFluxAndAPressureBetweenTheBounds)
{
    ScratchDir dir;
    std::vector<std::pair<double, double>> centres = {{43.5, 50.0}, {50.0, 50.0}, {56.5, 50.0}};
    const double turn = 37.0 * std::numbers::pi / 180.0;
    for (auto& [x, y] : centres) {
        const double dx = x - 50.0, dy = y - 50.0;
        x = 50.0 + std::cos(turn) * dx - std::sin(turn) * dy;
        y = 50.0 + std::sin(turn) * dx + std::cos(turn) * dy;
    }
    Extrusion run = extrude(strand_contours(2.5, centres, 40), "type=7 v=10 friction=0 top=5 k=57.735");
    ASSERT_FALSE(HasFailure());
    std::printf("three strands in a row:\n");
    const ExtrusionTask& task = run.prepared->task;
    ASSERT_EQ(task.section_count, 4);
    expect_a_sound_grid(run.prepared->mesh);
    const double billet = 100.0 * std::numbers::pi;
    const double flux = ram_flux(run, billet);
    expect_the_ram_flux_in_every_zone(run.field, task, flux, 0.01);
    expect_mirrored_strands_alike(run.field, task, centres, {{0, 2}}, flux, 1e-4);
    const double area_ratio = billet / (3.0 * 6.25 * std::numbers::pi);
    expect_the_ram_pressure_within(run.field, flux, area_ratio, sigma0 * (0.8 + 1.5 * std::log(area_ratio)));

    EXPECT_EQ(run.calculate_output.find("error in sub END_PROF"), std::string::npos) << run.calculate_output;
    const ExtrusionTask& solved = run.solved->task;
    for (int s = 1; s <= 3; ++s) {
        const double offset = solved.profile_result(2 * s - 1), twist = solved.profile_result(2 * s);
        std::printf("  strand %d: offset %.4f, twist %.3f\n", s, offset, twist);
        EXPECT_GT(offset, 0.0) << "strand " << s;
        EXPECT_LT(offset, 1.0) << "strand " << s;
        EXPECT_LT(std::abs(twist), 0.3) << "strand " << s;
    }
    EXPECT_EQ(solved.profile_result(7), 0.0);
    EXPECT_EQ(solved.profile_result(8), 0.0);
}

// Three strands r 1.6 mm in a row, 1 mm apart (F 13 mm), from a billet
// zone of 3.1 mm, a quarter of F: billet_layers gives so short a zone two
// layers, and graded towards the die the first of them was 0.83 mm high,
// where the zone of F / 2 starts with 0.24 mm.  The flow turns into the
// strands within that layer, and the section at 1/6 of the zone, half-way
// up it, carried 2 % more than the ram.  With the first layer held to the
// height of the zone of F / 2 (four layers) every section holds within 1 %.
TEST(SeparateSections, CloseStrandsFromAShortBilletZoneCarryTheRamFluxThroughEverySection)
{
    ScratchDir dir;
    const std::vector<std::pair<double, double>> centres = {{45.8, 50.0}, {50.0, 50.0}, {54.2, 50.0}};
    Extrusion run = extrude(strand_contours(1.6, centres), "type=7 v=10 friction=0 top=3.1 k=57.735");
    ASSERT_FALSE(HasFailure());
    std::printf("three close strands from a short billet zone:\n");
    expect_a_sound_grid(run.prepared->mesh);
    const double flux = ram_flux(run, 100.0 * std::numbers::pi);
    expect_the_ram_flux_in_every_zone(run.field, run.prepared->task, flux, 0.01);
}

// Three strands r 2 at 5 mm from the axis, turns of one another by 120
// degrees, the layout turned by an odd angle (7, 127 and 247 degrees): every
// strand meets the same flow and no flow can turn one.  Each carries a third
// of the strands' flux, within 0.05 points, and reports a twist below 0.5:
// measured here 33.332 to 33.335 points and twists up to 0.07 (with 48-point
// circles 33.33 to 33.34 and 0.20), where a grid of one hand gave 32.93 to
// 33.60 points and twists up to 11.7 (with 48-point circles 32.70 to 34.22
// and 25.9).
TEST(SeparateSections, ThreeStrandsTurnedAboutTheAxisShareTheFlowEvenlyAndDoNotTurn)
{
    ScratchDir dir;
    std::vector<std::pair<double, double>> centres;
    for (const double degrees : {127.0, 247.0, 7.0}) {
        const double a = degrees * std::numbers::pi / 180.0;
        centres.emplace_back(50.0 + 5.0 * std::cos(a), 50.0 + 5.0 * std::sin(a));
    }
    Extrusion run = extrude(strand_contours(2.0, centres), "type=7 v=10 friction=0 top=10 k=57.735");
    ASSERT_FALSE(HasFailure());
    std::printf("three strands at 120 degrees:\n");
    const ExtrusionTask& task = run.prepared->task;
    ASSERT_EQ(task.section_count, 4);
    expect_a_sound_grid(run.prepared->mesh);
    const double flux = ram_flux(run, 100.0 * std::numbers::pi);
    expect_the_ram_flux_in_every_zone(run.field, task, flux, 0.01);
    const std::vector<double> points = strand_points(run.field, task, centres, flux);
    const double strands = points[0] + points[1] + points[2];
    const ExtrusionTask& solved = run.solved->task;
    for (int s = 1; s <= 3; ++s) {
        const double share = 100.0 * points[static_cast<std::size_t>(s - 1)] / strands;
        const double twist = solved.profile_result(2 * s);
        std::printf("  strand %d: %.3f points of the strands' flux, twist %.3f\n", s, share, twist);
        EXPECT_NEAR(share, 100.0 / 3.0, 0.05) << "strand " << s;
        EXPECT_LT(std::abs(twist), 0.5) << "strand " << s;
    }
}

// Two to four strands, in a row or around the centre, 1 mm or more apart
// and from the container's wall: the prepare call builds a model without a
// wedge of no height, two nodes in one place or a wedge whose Jacobian is not
// positive (its own check before the store; here again on the model as it
// loads), with a working section for each strand.  With the tool lengths a
// host passes where it has none, it builds the same model of two strands and
// of three in a row, node for node and code for code, as with lengths 0: the
// calculations of the tests above stand for both.
TEST(SeparateSections, StrandLayoutsPrepareSoundModelsAndTakeTinyToolLengthsAsNone)
{
    struct Layout {
        const char* what;
        double radius;
        std::vector<std::pair<double, double>> centres;
        bool compare_tool_lengths = false;
        int container_points = 48;
    };
    const Layout layouts[] = {
        {"two strands", 2.5, {{45.5, 50.0}, {54.5, 50.0}}, true, 40},
        {"three in a row", 2.5, {{43.5, 50.0}, {50.0, 50.0}, {56.5, 50.0}}, true, 40},
        {"three around the centre", 2.5, {{50.0, 54.5}, {46.1029, 47.75}, {53.8971, 47.75}}},
        {"four around the centre", 2.5,
         {{53.8891, 53.8891}, {46.1109, 53.8891}, {46.1109, 46.1109}, {53.8891, 46.1109}}},
        {"four in a row", 1.5, {{43.0, 50.0}, {47.6667, 50.0}, {52.3333, 50.0}, {57.0, 50.0}}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        ScratchDir dir;
        testing_support::write_contour_file("bar.crs", strand_contours(l.radius, l.centres, l.container_points));
        std::unique_ptr<driver_testing::Restored> prepared[2];
        const std::string lengths[2] = {"", host_tool_lengths};
        for (int k = 0; k < (l.compare_tool_lengths ? 2 : 1); ++k) {
            const driver_testing::HostRun run =
                driver_testing::run_host(0, "type=7 v=10 friction=0 top=30 k=57.735" + lengths[k]);
            ASSERT_EQ(run.state, 100) << run.output << testing_support::read_bytes("host.err");
            prepared[k] = driver_testing::restore("bar");
        }
        const Mesh3D& mesh = prepared[0]->mesh;
        std::printf("%s: ", l.what);
        expect_a_sound_grid(mesh);
        EXPECT_EQ(prepared[0]->task.section_count, static_cast<std::int32_t>(l.centres.size() + 1));
        if (!l.compare_tool_lengths)
            continue;
        const Mesh3D& other = prepared[1]->mesh;
        ASSERT_EQ(other.grid.nodeCount, mesh.grid.nodeCount);
        ASSERT_EQ(other.grid.elemCount, mesh.grid.elemCount);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            ASSERT_EQ(other.grid.nodeCode(i), mesh.grid.nodeCode(i)) << "node " << i;
            ASSERT_EQ(other.grid.coord(i).x, mesh.grid.coord(i).x) << "node " << i;
            ASSERT_EQ(other.grid.coord(i).y, mesh.grid.coord(i).y) << "node " << i;
            ASSERT_EQ(other.grid.coord(i).z, mesh.grid.coord(i).z) << "node " << i;
        }
        for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e)
            for (std::int32_t k = 1; k <= 15; ++k)
                ASSERT_EQ(other.grid.conn(k, e), mesh.grid.conn(k, e)) << "element " << e;
    }
}

}  // namespace
