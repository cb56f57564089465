// The 3D grid builders.
//
// A builder cuts the model along the extrusion axis into zones (the profile
// below the die plane, the die land, the billet above), gives each zone a
// LayerGrid of its section grid with a z range, a layer count and a grading,
// sweeps it into 15-node wedges and grades it, and joins the zones into the
// grid of the Mesh3D.  With the coarsening flag of the task (grid3d_option)
// set, a piece of tetrahedra coarsened by the split (tet_split.hpp) and a
// swept piece on its top plane are added above the last zone and fitted to the
// third contour.  Last, every node gets its initial results (temperature 20.0,
// rate divisor 1.0, flow stress 1.0) and every element an empty face list;
// surface data of an earlier build are dropped.
//
// BUILD_GR3D_A serves tasks of fewer than three working sections, BUILD_GR3D_B
// those of three or more.  Task values read (short names of the zone tables):
//   A0 zone_base           D1..D3 zone_plane(1..3)     P top_zone_length
//   Q  tool_plane(1), inside when A0 < Q < D1; the axial positions after it are
//      tool_plane(2..4) and the tool lengths tool_length(1..4)
//   layer level grid3d_mode (N1 = 0..4 for a level of 1..5 or more)
//   coarsening flag grid3d_option; C3 contours(3)
//   sections: section_count, or zone_count when that is 0 (builder A)
//   zone byte of section i (builder B): contour_used(i + 1)
// Both write the extension length E (10.0; P / 2 when P <= 10; P when the
// coarsening flag is 0) into builder_value.  The zone above the die plane, of
// length E, takes the level's layer count up to the full profile length F
// (elements/process_geometry.hpp) and, when longer, as many layers as keep
// their mean height at F over that count: a billet zone of 40 mm on the round
// bar of 10 mm gets 6 layers where one of 30 mm gets 4, and the layer next to
// the die stays about as fine as at 30 mm (with 4 layers at 40 mm the ram
// pressure rises above the flat-die estimate, at 60 mm to 305 MPa).  At most
// most_billet_layers.
//
// Fatal stops: a section count the builder cannot take, fewer section grids
// in the task than sections, coarsening without a third contour.
#pragma once

#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/model/sweep.hpp"
#include "platform/array1.hpp"

#include <cstdint>

namespace kalvix::model {

// The most layers the zone above the die plane takes, a bound the calculation
// entry's longest process length keeps well clear of.
inline constexpr std::int32_t most_billet_layers = 1000;

std::int32_t BUILD_GR3D_A(Mesh3D& mesh, elements::ExtrusionTask& task);
std::int32_t BUILD_GR3D_B(Mesh3D& mesh, elements::ExtrusionTask& task);

// The zone set-ups: z0, z1, grading and layers of the zone LayerGrids (whose
// grids the builder has filled, the lower zones for an inside Q included) and
// of the two extension LayerGrids (ext1 gets a copy of the last zone's grid).
void SETUP_GR3D_A(const elements::ExtrusionTask& task, const Mesh3D& mesh, LayerGrid& ext1, LayerGrid& ext2,
                  platform::Array1<LayerGrid>& zones);
void SETUP_GR3D_B(const elements::ExtrusionTask& task, const Mesh3D& mesh, LayerGrid& ext1, LayerGrid& ext2,
                  platform::Array1<LayerGrid>& zones);

}  // namespace kalvix::model
