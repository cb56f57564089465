// The 3D grid builders.
#include "kalvix/model/grid_builder.hpp"

#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/model/grid_join.hpp"
#include "kalvix/model/section_contours.hpp"
#include "kalvix/model/section_mesh.hpp"
#include "kalvix/model/tet_split.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace kalvix::model {

using elements::ExtrusionTask;
using platform::f32;

namespace {

enum class Builder { a, b };

const char* builder_name(Builder which) { return which == Builder::a ? "BUILD_GR3D_A" : "BUILD_GR3D_B"; }

// Q lies inside when A0 < Q < D1.
bool q_inside(const ExtrusionTask& task)
{
    const double q = task.tool_plane(1);
    return task.zone_base < q && q < task.zone_plane(1);
}

// N1 = 0, 1, 2, 3, 4 for a layer level of 1, 2, 3, 4, 5 or more.
std::int32_t layer_index(const ExtrusionTask& task) { return std::clamp<std::int32_t>(task.grid3d_mode - 1, 0, 4); }

double extension_length(const ExtrusionTask& task)
{
    double e = 10.0;
    if (task.top_zone_length <= e)
        e = task.top_zone_length / 2.0;
    if (task.grid3d_option == 0)
        e = task.top_zone_length;
    return e;
}

// The layers of the billet zone of length `length`: the level's `count` from
// half the full profile length F up to F, so that their mean height stays
// between F / (2 count) and F / count; beyond those lengths as many layers as
// keep it there, at least 2.  Sections without a measured extent (none
// meshed) give no F, and the zone keeps the level's count.
std::int32_t billet_layers(const ExtrusionTask& task, std::int32_t count, double length)
{
    const double full = elements::full_profile_length(task);
    if (!(task.section_extent > 0.0))
        return count;
    const double layers = count * length / full;  // of the height at F
    if (layers > count)
        return static_cast<std::int32_t>(std::min(std::ceil(layers), double{most_billet_layers}));
    if (2.0 * layers < count)
        return std::max(std::int32_t{2}, static_cast<std::int32_t>(std::floor(2.0 * layers)));
    return count;
}

// From the layer level 4 on (N1 >= 3), the workpiece's billet zone above a
// single die (builder A, two zones) takes one layer more than the level's 1 +
// N1: with the walls of the profile and the die's edge held by the rules of a
// single die (elements::single_die_wall_top: the normals of NORM_NDS, the
// size-scaled normal penalty), four layers in the billet of a round bar (R =
// 4) put its ram pressure at the flat-die estimate and a square bar's above
// it (318.9 MPa against 318.7); five bring them to 277 and 307 MPa.  Two dies
// keep their layers (and so their middle zone's).
std::int32_t held_wall_layer(std::int32_t n1, bool tool, bool single_die)
{
    return single_die && !tool && n1 >= 3 ? 1 : 0;
}

std::int32_t section_count(const ExtrusionTask& task, Builder which)
{
    const std::int32_t n =
        which == Builder::a && task.section_count == 0 ? task.zone_count : static_cast<std::int32_t>(task.section_count);
    const std::int32_t most = which == Builder::a ? 3 : 5;
    if (n < 1 || n > most)
        platform::fatal_stop(std::string(builder_name(which)) + ": " + std::to_string(n) +
                             " sections; the builder takes 1 to " + std::to_string(most));
    if (task.sections.size() < n)
        platform::fatal_stop(std::string(builder_name(which)) + ": the task holds " +
                             std::to_string(task.sections.size()) + " section grids for " + std::to_string(n) +
                             " sections");
    return n;
}

// Sections and lower zones of an inside Q.
std::int32_t lower_zone_count(std::int32_t n, bool inside, Builder which)
{
    if (!inside)
        return 0;
    return which == Builder::a ? 1 : n - 1;
}

// The grading g of a zone of `layers` layers as GRADE_GR3D can take it.  Its
// quadratic map z(t) = t + g (1 - t^2) of the zone's span t in [-1, 1] rises
// all the way only for |g| <= 1/2; past that it turns back before the end of
// the zone, and the last layer there (the first for g < 0), of height
// s (1 - 2|g| + |g| s) for s = 2 / layers, thins to nothing and then folds
// onto the one before it: with g = 0.6 and six layers the last level lands on
// the zone's end.  A grading that leaves that layer less than 1 % of an even
// layer becomes +-1/2; any other stays as it is.
double layer_grading(double g, std::int32_t layers)
{
    const double s = 2.0 / std::max(layers, 1);
    const double a = std::fabs(g);
    if (1.0 - 2.0 * a + a * s >= 0.01)
        return g;
    return g < 0.0 ? -0.5 : 0.5;
}

// The height of the last (top) or the first layer of a zone, graded by
// GRADE_GR3D's map z(t) = t + g (1 - t^2) over the zone's span t in [-1, 1].
double end_layer_height(const LayerGrid& zone, bool top)
{
    const double s = 2.0 / zone.layers;
    const double g = zone.grading;
    const double half = (zone.z1 - zone.z0) / 2.0;
    return half * s * (top ? 1.0 - 2.0 * g + g * s : 1.0 + 2.0 * g - g * s);
}

void set_zone(LayerGrid& zone, double z0, double z1, double grading, std::int32_t layers)
{
    zone.z0 = z0;
    zone.z1 = z1;
    zone.grading = layer_grading(grading, layers);
    zone.layers = layers;
}

// The thinnest wall of the opening of a single die: the workpiece's region
// (with its tool '3' as a hole); 0 when the task holds no such contour.
double opening_wall(const ExtrusionTask& task)
{
    const auto count = static_cast<std::int32_t>(task.contours.size());
    const auto has = [&](std::int32_t i) { return i <= count && task.contours(i).points >= 4; };
    const Contour2D* hole = task.contour_first == 2 && has(4) ? &task.contours(4) : nullptr;
    return has(1) ? thinnest_wall(task.contours(1), hole).thickness : 0.0;
}

// The narrowest width of the upper of two dies' face: the ring between the
// outlines of the model's last two nested section regions (section_mesh.hpp),
// the middle contour's and the container's, measured outward from the middle
// contour; 0 when the task holds no such pair.
double upper_die_face_wall(const ExtrusionTask& task)
{
    const auto outline = [&](std::int32_t region) { return region_outline_slot(region, task.contour_first); };
    const std::int32_t regions = nested_region_count(task.contour_count, task.contour_first);
    const auto count = static_cast<std::int32_t>(task.contours.size());
    if (regions < 3 || outline(regions) > count)
        return 0.0;
    const Contour2D& outer = task.contours(outline(regions));
    const Contour2D& inner = task.contours(outline(regions - 1));
    if (outer.points < 4 || inner.points < 4)
        return 0.0;
    return thinnest_wall(outer, &inner, WallRays::from_hole).thickness;
}

// The layers of a zone z0..z1 of grading g above a die: at least `layers`,
// and as many more as bring its first layer (at the die) down to the share
// billet_first_layer_share of `wall`, the width the flow turns within there.
std::int32_t wall_layers(double wall, double z0, double z1, double g, std::int32_t layers)
{
    if (!(wall > 0.0))
        return layers;
    LayerGrid zone;
    for (;; ++layers) {
        set_zone(zone, z0, z1, g, layers);
        if (end_layer_height(zone, false) <= billet_first_layer_share * wall || layers >= most_billet_layers)
            return layers;
    }
}

// The layers of the billet zone z0..z0 + length above separate sections,
// graded by g: billet_layers of the level's `count`, and for a zone shorter
// than half the full profile length F as many more as bring its first layer,
// at the die, down to the first layer of the zone of F / 2 in `count`
// layers, the shortest zone that takes the level's count.  Graded over the
// two or three layers that billet_layers leaves such a zone, the first layer
// grows to a quarter of the zone: three strands r 1.6 mm in a row, 1 mm
// apart (F 13.1 mm), from a billet zone of 3.1 mm had a first layer of
// 0.83 mm and a second of 2.3 mm where the zone of F / 2 starts with 0.24
// mm; the flow turns into the strands within that layer, and the flux
// through its sections strayed from -6.8 % to +2.3 % of the ram's, +0.9 %
// through the top face of the layer itself.  In four layers (the first 0.23
// mm) every section held within 0.35 %.  Zones of F / 2 and longer keep the
// layers of billet_layers.
std::int32_t strand_billet_layers(const ExtrusionTask& task, double z0, double length, double g,
                                  std::int32_t count)
{
    std::int32_t layers = billet_layers(task, count, length);
    const double full = elements::full_profile_length(task);
    if (!(task.section_extent > 0.0) || !(length < full / 2.0))
        return layers;
    LayerGrid shortest;
    set_zone(shortest, z0, z0 + full / 2.0, g, count);
    const double first = end_layer_height(shortest, false);
    LayerGrid zone;
    for (;; ++layers) {
        set_zone(zone, z0, z0 + length, g, layers);
        if (end_layer_height(zone, false) <= first || layers >= count)
            return layers;
    }
}

// ext1: a copy of the last zone's grid, from the zone's top E further up.
void set_extensions(const LayerGrid& last, double e, double g1, double top, double g2, std::int32_t layers2,
                    LayerGrid& ext1, LayerGrid& ext2)
{
    ext1 = last;
    set_zone(ext1, last.z1, last.z1 + e, g1, 1);
    set_zone(ext2, ext1.z1, top, g2, layers2);
}

Grid3D join(const Grid3D& a, const Grid3D& b)
{
    Grid3D c;
    JOIN_GR3D(a, b, c);
    return c;
}

// The swept zones joined into one grid.
Grid3D join_zones(platform::Array1<Grid3D>& grids, std::int32_t n, bool inside, Builder which)
{
    if (which == Builder::a) {
        if (n == 1)
            return inside ? join(grids(1), grids(2)) : std::move(grids(1));
        Grid3D r = inside ? join(grids(n + 1), grids(1)) : std::move(grids(1));
        for (std::int32_t i = 2; i <= n; ++i)
            r = join(r, grids(i));
        return r;
    }
    Grid3D r = std::move(grids(1));
    for (std::int32_t i = 2; i <= n; ++i)
        r = join(grids(i), r);
    if (inside)
        for (std::int32_t i = 1; i <= n - 1; ++i)
            r = join(grids(n + i), r);
    return r;
}

// The coarsened piece above the last zone: the tetrahedra of the split of
// ext1 and the sweep of their top plane, snapped to the third contour and
// joined onto the grid.
Grid3D add_coarsened_piece(Grid3D grid, const ExtrusionTask& task, const LayerGrid& ext1, LayerGrid& ext2,
                           Builder which)
{
    if (task.contours.size() < 3)
        platform::fatal_stop(std::string(builder_name(which)) + ": the coarsening needs contour 3; the task holds " +
                             std::to_string(task.contours.size()) + " contours");
    const contour::Contour2D& c3 = task.contours(3);
    Grid3D w;
    SWEEP_GR3D(ext1, w, sweep_wedges);
    Grid3D t;
    double limit = 0.0;
    double ratio = 0.0;
    double quality = 0.0;
    TET_SPLIT(w, limit, t, ratio, quality, ext2);
    Grid3D x;
    SWEEP_GR3D(ext2, x, sweep_wedges);
    SNAP_END_CONTOUR(t, c3, 1);
    SNAP_END_CONTOUR(x, c3, 0);
    Grid3D j1 = join(x, t);
    SNAP_END_CONTOUR(grid, c3, 1);
    SNAP_END_CONTOUR(j1, c3, 0);
    Grid3D j2 = join(grid, j1);
    SNAP_END_CONTOUR(j2, c3, 1);
    const double d1 = task.zone_plane(1);
    const double d2 = task.zone_plane(2);
    const double d3 = task.zone_plane(3);
    if (which == Builder::a && d3 > d2)
        FIT_ZONE_CONTOUR(j2, c3, d2, d3);
    else
        FIT_ZONE_CONTOUR(j2, c3, d1, d2);
    return j2;
}

std::int32_t build(Mesh3D& mesh, ExtrusionTask& task, Builder which)
{
    task.builder_value = extension_length(task);
    const std::int32_t n = section_count(task, which);
    const bool inside = q_inside(task);
    const std::int32_t count = n + lower_zone_count(n, inside, which);

    platform::Array1<LayerGrid> zones(count);
    for (std::int32_t i = 1; i <= n; ++i)
        zones(i) = layer_grid_of(task.sections(i));
    for (std::int32_t i = n + 1; i <= count; ++i)
        zones(i) = zones(i - n);
    LayerGrid ext1;
    LayerGrid ext2;
    if (which == Builder::a)
        SETUP_GR3D_A(task, mesh, ext1, ext2, zones);
    else
        SETUP_GR3D_B(task, mesh, ext1, ext2, zones);

    platform::Array1<Grid3D> grids(count);
    for (std::int32_t i = 1; i <= count; ++i) {
        SWEEP_GR3D(zones(i), grids(i), sweep_wedges);
        GRADE_GR3D(grids(i), zones(i).grading);
    }
    Grid3D grid = join_zones(grids, n, inside, which);
    grids.clear();
    // With a single section there is no zone above the die to extend: the
    // coarsening needs one, so such a grid stays of wedges.
    if (task.grid3d_option == 1 && n >= 2)
        grid = add_coarsened_piece(std::move(grid), task, ext1, ext2, which);
    else
        grid.elemShape.assign(grid.elemCount, shape_wedge);

    mesh.grid = std::move(grid);
    NodeResult initial;
    initial.temperature = 20.0f;
    initial.rateDivisor = 1.0f;
    initial.flowStress = 1.0f;
    mesh.result.assign(mesh.grid.nodeCount, initial);
    mesh.elemFaces.assign(mesh.grid.elemCount);
    // What an earlier build left belongs to another grid.
    mesh.elemRatio.clear();
    mesh.elemAspect.clear();
    mesh.contCount = 0;
    mesh.contElem.clear();
    mesh.surfCount = 0;
    mesh.surfNode.clear();
    return 0;
}

}  // namespace

void SETUP_GR3D_A(const ExtrusionTask& task, const Mesh3D& mesh, LayerGrid& ext1, LayerGrid& ext2,
                  platform::Array1<LayerGrid>& zones)
{
    const bool inside = q_inside(task);
    const auto n = static_cast<std::int32_t>(zones.size()) - (inside ? 1 : 0);
    const std::int32_t n1 = layer_index(task);
    const bool tool = mesh.body == 2;
    const double a0 = task.zone_base;
    const double q = task.tool_plane(1);
    const double d1 = task.zone_plane(1);
    const double d2 = task.zone_plane(2);
    const double d3 = task.zone_plane(3);
    const double e = task.builder_value;
    const std::int32_t a = tool ? n1 + 4 : n1 + 2;
    const std::int32_t level_layers = task.grid3d_option == 0 ? n1 + held_wall_layer(n1, tool, n == 2) : 0;
    std::int32_t b = billet_layers(task, (tool ? 4 : 1) + level_layers, e);
    const std::int32_t c = task.grid3d_mode <= 1 ? 1 : (tool ? 3 : 2);

    if (n == 1) {
        if (inside) {
            set_zone(zones(1), q, d1, f32(0.2), 5);
            set_zone(zones(2), a0, q, 0.5, 5);
        } else {
            set_zone(zones(1), a0, d1, 0.5, 5);
        }
        return;
    }
    if (n == 2) {
        if (inside)
            set_zone(zones(1), q, d1, f32(0.2), 2);
        else
            set_zone(zones(1), a0, d1, tool ? f32(0.55) : f32(0.6), a);
        if (!tool)
            b = wall_layers(opening_wall(task), d1, d1 + e, f32(-0.47), b);
        set_zone(zones(2), d1, d1 + e, f32(-0.47), b);
        set_extensions(zones(2), e, f32(-0.55), d2, f32(-0.55), n1 + 1, ext1, ext2);
        if (inside)
            set_zone(zones(3), a0, q, f32(0.55), a);
        return;
    }
    // The profile below the lower die is graded as a single die's: a thin
    // last layer under the die keeps the flow that the opening's edge lets
    // through the die face within that layer.  At 0.53 (a last layer of
    // 0.9 mm on the round bar against 0.24 mm) the profile carried 0.9 % more
    // than the middle zone above it.
    if (inside)
        set_zone(zones(1), q, d1, f32(0.2), 2);
    else
        set_zone(zones(1), a0, d1, tool ? f32(0.53) : f32(0.6), a);
    // The billet's first layer on the upper die, as a single die's on its
    // opening, no higher than 0.4 of the narrowest width of that die's face,
    // the ring the flow turns out of into the middle contour: a polygon's
    // two dies with a ring of 1.88 mm and a billet zone of 7.6 mm in two
    // layers (the first 2.0 mm high) let the flux through the billet's first
    // layer stray by 2.2 % and through the die's opening by 6 %; with a
    // first layer of 0.56 mm it held within 0.2 %.
    if (!tool)
        b = wall_layers(upper_die_face_wall(task), d2, d2 + e, f32(-0.47), b);
    set_zone(zones(3), d2, d2 + e, f32(-0.47), b);
    set_extensions(zones(3), e, inside ? f32(-0.47) : f32(-0.55), d3, f32(-0.55), n1 + 1, ext1, ext2);
    if (inside)
        set_zone(zones(4), a0, q, f32(0.53), a);
    // The middle zone, between two dies, in even layers about as high as the
    // layers it meets: the last one of the profile's zone below the lower die
    // and the first one of the billet's above the upper die (c at least).
    // Fewer and higher layers let the flow leave through the middle zone's
    // wall by tens of per cent.  A long middle zone, whose flow away from
    // the dies is the even flow of a bar, takes no more than twice the layers
    // of both other zones.  Its first layer, on the lower die, is no higher
    // than 0.4 of the thinnest wall of that die's opening, as the billet's
    // above a single die, in more even layers where it needs them: a channel
    // 12 x 8 x 1.5 mm through two dies (middle zone 6 mm) carried 2.2 % too
    // much through the middle zone's first millimetre in 0.97 mm layers and
    // held within 0.6 % in 0.6 mm ones.  A graded zone that thins its first
    // layer alone thickens its last, and the flow left the upper die's
    // corner by 4.3 % (r 5.5 mm, 10 mm long).
    const double meeting = (end_layer_height(zones(1), true) + end_layer_height(zones(3), false)) / 2.0;
    const double most = 2.0 * (zones(1).layers + zones(3).layers);
    const double layers = std::min(std::round((d2 - d1) / meeting), most);
    std::int32_t middle = layers > c ? static_cast<std::int32_t>(layers) : c;
    if (!tool)
        middle = wall_layers(opening_wall(task), d1, d2, 0.0, middle);
    set_zone(zones(2), d1, d2, 0.0, middle);
}

void SETUP_GR3D_B(const ExtrusionTask& task, const Mesh3D& mesh, LayerGrid& ext1, LayerGrid& ext2,
                  platform::Array1<LayerGrid>& zones)
{
    const bool inside = q_inside(task);
    const auto count = static_cast<std::int32_t>(zones.size());
    const std::int32_t n = inside ? (count + 1) / 2 : count;
    const std::int32_t n1 = layer_index(task);
    const bool tool = mesh.body == 2;
    const std::int32_t t = tool ? 2 : 0;
    const double a0 = task.zone_base;
    const double d1 = task.zone_plane(1);
    const double d2 = task.zone_plane(2);
    const double e = task.builder_value;
    // The billet above the strands, where the flow parts towards every
    // strand, in as many layers as a strand of the workpiece (N1 + 3) and
    // graded towards the die as the single die's billet: with fewer or
    // thinner layers at the die the flux through its sections strays by
    // up to 8 %.  A billet zone shorter or longer than the full profile
    // length keeps their height (billet_layers), a shorter one the height of
    // its first layer at the die (strand_billet_layers).
    const std::int32_t behind = strand_billet_layers(task, d1, e, f32(-0.47), task.grid3d_option == 0 ? n1 + 3 : 1);

    // Length and axial position of the tool of each section, by the contour
    // the section was meshed from (contours above 2 count one lower).
    double length[5] = {};
    double position[5] = {};
    for (std::int32_t i = 1; i <= 4; ++i) {
        const std::int32_t k = task.contour_used(i + 1);
        const std::int32_t slot = k > 2 ? k - 1 : k;
        if (slot >= 1 && slot <= 4 && elements::has_tool(task, slot)) {
            length[i] = task.tool_length(slot);
            position[i] = task.tool_plane(slot);
        } else {
            length[i] = 2.0;
            position[i] = d1 - 2.0;
        }
    }
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        if (inside) {
            set_zone(zones(i), position[i], d1, f32(0.32), length[i] >= 1.0 ? 2 : 1);
            set_zone(zones(n + i), a0, position[i], tool ? f32(0.53) : f32(0.6), t + n1 + 2);
        } else {
            set_zone(zones(i), a0, d1, tool ? f32(0.53) : f32(0.6), t + n1 + 3);
        }
    }
    set_zone(zones(n), d1, d1 + e, f32(-0.47), behind);
    set_extensions(zones(n), e, f32(-0.63), d2, f32(-0.63), n1 + 1, ext1, ext2);
}

std::int32_t BUILD_GR3D_A(Mesh3D& mesh, ExtrusionTask& task) { return build(mesh, task, Builder::a); }

std::int32_t BUILD_GR3D_B(Mesh3D& mesh, ExtrusionTask& task) { return build(mesh, task, Builder::b); }

}  // namespace kalvix::model
