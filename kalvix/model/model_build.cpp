// The build of a complete 3D model: GEN_GR3D.
#include "kalvix/model/model_build.hpp"

#include "kalvix/elements/die_zones.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/die_shaping.hpp"
#include "kalvix/model/elem_order.hpp"
#include "kalvix/model/grid_builder.hpp"
#include "kalvix/model/section_field.hpp"
#include "kalvix/model/topology.hpp"
#include "kalvix/model/zone_codes.hpp"
#include "kalvix/step/preheat.hpp"
#include "platform/fatal.hpp"

#include <string>

namespace kalvix::model {

namespace {

// Builds a complete 3D model by running the grid, zone, topology, shaping and boundary stages in
// sequence on one Mesh3D and one task, both changed in place. Each stage works on what the earlier
// ones left in the model, so calls cannot be reordered freely. The surface quantities are computed
// twice, before and after the die edge is shaped. GEN_GR3D wraps the sequence in a guarded entry,
// and the finished grid must pass two checks before the model is handed on.
void surface_data(Mesh3D& model, const elements::ExtrusionTask& task, const elements::FaceRuleTable& wedgeFaces,
                  const elements::FaceRuleTable& tetFaces)
{
    elements::CALC_KON_EL(model, wedgeFaces, tetFaces);
    elements::EXTRUD_PAR(model, wedgeFaces, tetFaces);
    NORM_NDS(model, task);
}

void build(Mesh3D& model, elements::ExtrusionTask& task, const elements::FaceRuleTable& wedgeFaces,
           const elements::FaceRuleTable& tetFaces, const elements::ElementTypeTable& triElements)
{
    // One flag picks the grid builder, the zone marking and the edge shaping, so the three always
    // belong together: section_count 2 takes the _A routines, 3 the others.
    const bool strands = task.section_count >= 3;
    if (strands)
        BUILD_GR3D_B(model, task);
    else
        BUILD_GR3D_A(model, task);
    std::int32_t min_width = 0, max_width = 0;
    ELEM_NEIGHBOURS(model.grid, min_width, max_width);
    if (strands)
        MARK_ZONES_3D(model, task);
    else
        MARK_ZONES_3D_A(model, task);
    // A section_count of 0 is below 3, so this stage only meets grids from BUILD_GR3D_A.
    if (task.contour_count == 4 && task.section_count == 0)
        CONT4_CONTACT_CODES(model, task);
    TOPOL_3D(model);
    surface_data(model, task, wedgeFaces, tetFaces);
    AXIS_PLANE_CODES(model, task);
    elements::REOLOG_FIRST(model, task);
    if (strands)
        SHIFT_SECTION_NODES(model, task);
    else
        MARK_PLANE_NODES(model, task, 0);
    // Runs after either branch above, so a task with three sections and zone_count 3 gets
    // SHIFT_SECTION_NODES and then this call.
    if (task.zone_count == 3)
        MARK_PLANE_NODES(model, task, 1);
    if (task.sigma_switch >= section_field_on)
        SIGMA_INIT(model, task, triElements, wedgeFaces);
    surface_data(model, task, wedgeFaces, tetFaces);
    elements::ZONE_BOUND_VAL(model, task);
    elements::DIE_PLANE_GAP(model, task);
    ZONE_PLANE_CODES(model, task);
    // Types 5 and 6 override the caller's plane_codes, and the new value stays in the task after
    // the call. Other types keep theirs, so with 0 the second AXIS_PLANE_CODES is skipped.
    if (task.process_type == 5 || task.process_type == 6)
        task.plane_codes = 1;
    if (task.plane_codes == 1)
        AXIS_PLANE_CODES(model, task);
    step::SET_NODE_TEMP(model, task);
    elements::dVp0(model, task);
    contour::REGULAR_3D(model.grid);
    // The load of a stored model refuses a grid that does not hold together;
    // such a model is stopped here, before anyone stores it.
    if (const std::string fault = grid3d_fault(model.grid); !fault.empty())
        platform::fatal_stop("GEN_GR3D: the model's grid does not hold together, and a calculate call could not "
                             "load it: " + fault);
    // A model with a wedge of no height or two nodes in one place cannot be
    // solved (the step's equations have no unique solution there): it is
    // never handed on.
    if (const std::string fault = grid3d_shape_fault(model.grid); !fault.empty())
        platform::fatal_stop("GEN_GR3D: the model of process type " + std::to_string(task.process_type) +
                             " cannot be solved: " + fault);
}

}  // namespace

std::int32_t GEN_GR3D(Mesh3D& model, elements::ExtrusionTask& task, const elements::FaceRuleTable& wedgeFaces,
                      const elements::FaceRuleTable& tetFaces, const elements::ElementTypeTable& triElements,
                      const elements::ElementTypeTable& wedgeElements, const elements::ElementTypeTable& tetElements)
{
    (void)wedgeElements;
    (void)tetElements;
    // The stages hand back no status: 0 is returned once build has run to its end, and a failed
    // grid check leaves through fatal_stop instead.
    return platform::guarded_entry("GEN_GR3D", [&] {
        build(model, task, wedgeFaces, tetFaces, triElements);
        return std::int32_t{0};
    });
}

}  // namespace kalvix::model
