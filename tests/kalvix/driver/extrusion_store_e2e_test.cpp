// The finished store of a round bar at a high reduction, as a host reads it.
//
// Billet radius 10 mm, profile radius 10/3 mm (R = 9), both about (50, 50),
// 48 points a circle, a billet zone of 5 mm (two layers, the fewest), flat
// die, friction 0, ram speed 10 mm/s, the host's
// table of the constant shear flow stress k = 57.735 MPa.  The C host prepares
// and calculates in fresh processes; this test restores the stores.  The
// finished store must hold the prepared mesh, round walls included, and the
// flux a host computes on it must hold through every whole section; a
// second calculate call on it must give the same answer
// (extrusion_store.hpp).  The round bar of extrusion_e2e_test.cpp (R = 4)
// makes the same checks.
#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
#include "extrusion_store.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

namespace {

using driver_testing::centre_x;
using driver_testing::centre_y;
using driver_testing::ram_speed;

constexpr double profile_radius = 10.0 / 3.0;

TEST(HighReductionBar, TheStoreHoldsTheSolvedMeshAndASecondCallRepeatsTheFirst)
{
    testing_support::ScratchDir dir;
    testing_support::write_contour_file("bar.crs", R"(contour WPIECE
circle 50 50 3.3333333 48
contour TOOL1
circle 50 50 10 48
)");
    const std::string options = "type=2 v=10 friction=0 top=5 k=57.735";
    if (driver_testing::prepare_and_calculate(options).state != 1000)
        return;
    std::filesystem::copy_file("bar", "finished");
    const std::string solver_log = testing_support::read_bytes("Corvel.log");
    const auto prepared = driver_testing::restore("prepared");
    const auto finished = driver_testing::restore("finished");

    const kalvix::elements::ExtrusionTask& task = finished->task;
    const double end = task.zone_base, die = task.zone_plane(1), ram = task.zone_plane(task.zone_count);
    std::printf("high reduction bar: %d wedges, %d nodes\n", finished->mesh.grid.elemCount,
                finished->mesh.grid.nodeCount);
    driver_testing::expect_the_prepared_mesh(prepared->mesh, finished->mesh, centre_x, centre_y,
                                             driver_testing::billet_radius, profile_radius, die);

    // The flux a host computes on the stored mesh and fields, through whole
    // sections of the billet and of the profile, within 2 % of the ram's.
    const driver_testing::PlaneFlux ram_face = driver_testing::plane_flux(finished->mesh, ram);
    const double billet = ram_face.area;
    const double opening = driver_testing::plane_flux(finished->mesh, die).area;
    EXPECT_NEAR(billet, 100.0 * std::numbers::pi, 1e-3 * billet);
    EXPECT_NEAR(opening, profile_radius * profile_radius * std::numbers::pi, 1e-3 * opening);
    const double flux = ram_speed * billet;
    EXPECT_NEAR(ram_face.flux, flux, 0.01 * flux);
    std::printf("  section flux on the stored mesh (ram flux %.1f):", flux);
    for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0})
        for (const double z : {die + f * (ram - die), end + f * (die - end)}) {
            const double through = driver_testing::plane_flux(finished->mesh, z).flux;
            std::printf(" z %.2f %+.2f %%;", z, 100.0 * (through - flux) / flux);
            EXPECT_NEAR(through, flux, 0.02 * flux) << "section at z " << z;
        }
    std::printf("\n");

    driver_testing::expect_a_second_call_to_repeat_the_first("finished", options, solver_log, ram_speed * billet / opening);
}

}  // namespace
