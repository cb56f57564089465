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
// length E, takes the level's layer count when E lies between half the full
// profile length F (elements/process_geometry.hpp) and F, and otherwise as
// many layers, at least 2, as keep their mean height between F over twice
// that count and F over that count: on the round bar of radius 5 mm (F = 30 mm) at
// layer level 4, 2 layers at 5 mm, 4 from 15 to 30 mm, 6 at 40 mm.  A zone
// whose layers grow with it loses the die region (with 4 layers the ram
// pressure rises above the flat-die estimate at 40 mm, to 305 MPa at 60 mm),
// and one whose layers shrink with it lets the flux through the die stray
// (by 1.9 % at 5 mm).  At most most_billet_layers.  Above separate sections
// a zone shorter than F / 2 takes more layers, up to the level's count, until
// its first layer at the die is no higher than that of the zone of F / 2.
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

// The billet zones whose layers the model resolves, as shares of the full
// profile length F: from a tenth of F to ten times F (3 to 300 mm on the round
// bar of radius 5 mm, F = 30 mm), which the calculation entry holds the process
// length to.  Shorter, even two layers are too thin to carry the flow to the
// die (the flux through it strays by 1.3 % at 2 mm, 9 % at 0.5 mm, a third at
// 0.06 mm); at ten times F the model has nearly eight times the wedges of one
// at F, and its calculation takes minutes.
inline constexpr double shortest_billet_share = 0.1;
inline constexpr double longest_billet_share = 10.0;
// The most layers the zone above the die plane takes, far above what the
// longest billet zone needs at any layer level.
inline constexpr std::int32_t most_billet_layers = 1000;
// The first layer of the workpiece's billet zone above a single die is no
// higher than this share of the thinnest wall of the die's opening: the flow
// turns into a thin wall within about its thickness above the die, and
// layers higher than that let the flux through the billet's sections stray
// (by 2.2 % on an angle of 2 mm walls with a first layer of 1 mm, 0.1 % with
// one of 0.7 mm).  Bars, whose opening is some millimetres across, keep the
// layers of billet_layers.  Above the upper of two dies the width that counts
// is that of the die's face, the ring between the middle contour and the
// container, which the flow leaves inward over about its width.
inline constexpr double billet_first_layer_share = 0.4;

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
