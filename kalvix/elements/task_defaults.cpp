/*
 * Sizes and fills the six element and face tables, then overwrites selected task fields with fixed
 * start values. INIELEM runs both halves inside guarded_entry, and each half can also be called
 * alone. The ElementTables overload forwards its members to the six-argument one. The tables go by
 * position and several share a type, so a swapped pair would still compile.
 */
#include "kalvix/elements/task_defaults.hpp"

#include "kalvix/elements/integration_rules.hpp"
#include "kalvix/exports.hpp"

namespace kalvix::elements {

void build_element_tables(ElementTypeTable& wedge, ElementTypeTable& tri7, ElementTypeTable& tri15,
                          ElementTypeTable& tetra, FaceRuleTable& faces_tetra, FaceRuleTable& faces_wedge)
{
    // Must come first: it sizes the arrays and zeroes them, so running it after a TAB_ routine
    // would lose the filled values.
    ELEMENT_DATA_INI(wedge, tri7, tri15, tetra, faces_tetra, faces_wedge);
    TAB_TRI6(tri7, tri15);
    TAB_TETRA10(tetra);
    TAB_WEDGE15(wedge);
    // Takes the wedge faces first, the reverse of ELEMENT_DATA_INI.
    TAB_FACES(faces_wedge, faces_tetra);
}

void build_element_tables(ElementTables& t)
{
    build_element_tables(t.ET_WEDGE15, t.ET_TRI6_7, t.ET_TRI6_15, t.ET_TETRA10, t.FR_TETRA10, t.FR_WEDGE15);
}

void set_task_defaults(ExtrusionTask& task)
{
    task.grid3d_mode = 1;
    task.mesh_level = 5;
    task.section_option = 0.0;
    task.section_factor = 0.0;
    task.tool_length.fill(0.0);
    // Element 1 alone is cleared here; the others keep their values.
    task.tool_plane(1) = 0.0;
    task.host_len14 = 0.0;
    task.host_len21 = 0.0;
    task.host_len22 = 0.0;
    task.host_len23 = 0.0;
    task.grid3d_option = 0;
    task.max_steps = 30;
    task.surface_value = 50.0;
    task.step = 1;
    task.integrate_flag = 1;
    task.plane_codes = 0;
    task.host_storage = 1;
    task.band_scale = 1.0;
    task.band_memory = 512000000;
    task.temp_max = 0.0;
    task.temp_min = 0.0;
    task.law.law_temp_limit = 1200.0;
    task.temp_change = 0.0;
    task.solver_type = 2;
    task.edge_scale = 1.0;
}

void INIELEM(ElementTypeTable& wedge, ElementTypeTable& tri7, ElementTypeTable& tri15, ElementTypeTable& tetra,
             FaceRuleTable& faces_tetra, FaceRuleTable& faces_wedge, ExtrusionTask& task)
{
    platform::guarded_entry("INIELEM", [&] {
        build_element_tables(wedge, tri7, tri15, tetra, faces_tetra, faces_wedge);
        set_task_defaults(task);
    });
}

}  // namespace kalvix::elements
