#include "kalvix/driver/calculation_entry.hpp"

#include "kalvix/driver/step_loop.hpp"
#include "kalvix/exports.hpp"
#include "platform/export.hpp"
#include "platform/trace.hpp"

namespace kalvix::driver {

namespace {

constexpr std::int32_t msg_data_stored = 1;
constexpr std::int32_t msg_preparing = 6;

void gated_message(const DriverState& d, std::int32_t code)
{
    if (d.task().host_messages == 1)
        d.seam.async_msg(code);
}

void store_task(DriverState& d)
{
    gated_message(d, msg_data_stored);
    d.seam.write_tk3(d.task(), d.workpiece, d.tables().FR_WEDGE15);
}

// The store a load reads, for messages.
std::string store_name(const ExtrusionTask& task)
{
    if (task.host_storage == 1)
        return "\"" + task.task_name.str() + "\"";
    return "\"" + task.work_dir.str() + task.task_name.str() + "\" (task file)";
}

// The calculate phase; false when the call ends with argument 1 at 1 and
// argument 3 unchanged.
bool CALCULATE(DriverState& d, std::int32_t& result)
{
    ExtrusionTask& task = d.task();
    const ElementTables& t = d.tables();
    d.seam.read_tk3(task, d.workpiece, t.FR_WEDGE15, t.FR_TETRA10);
    if (d.seam.last_load() != taskfile::TaskLoad::loaded) {
        platform::trace("RUNCPP: the task store " + store_name(task) +
                        " cannot be read (missing or unreadable): nothing is calculated");
        return false;
    }
    if (d.workpiece.grid.elemCount < 1 || d.workpiece.grid.nodeCount < 1) {
        platform::trace("RUNCPP: the task store " + store_name(task) +
                        " holds no workpiece (no prepare call stored one): nothing is calculated");
        return false;
    }
    const StepsEnd end = RUN_STEPS(d);
    if (end == StepsEnd::unsettled)
        return false;
    result = 0;
    if (task.host_messages == 1)
        task.stop_code = d.seam.exit_code();
    if (end == StepsEnd::host_stop || task.stop_code == 1) {
        result = 1;
        return false;
    }
    task.level = elements::level_finished;
    store_task(d);
    return true;
}

}  // namespace

std::string_view text_argument(const char* text, std::int32_t length)
{
    if (text == nullptr || length < 1)
        return {};
    return {text, static_cast<std::size_t>(length)};
}

std::string work_dir_text(const std::string& directory)
{
    if (directory.empty() || directory.size() + 1 > elements::TaskText::length)
        return {};
    return directory + "/";
}

void SET_UP_CALL(DriverState& d, const CallArguments& args, std::int32_t& result)
{
    ExtrusionTask& task = d.task();
    d.seam.inielem(d.tables(), task);
    result = 1;
    task.viewer_handover = 0;
    task.stop_code = 0;
    task.host_messages = 0;
    task.grid3d_mode = layer_level;
    task.mesh_level = 5;
    d.tool.body = 0;

    task.level = args.state;
    task.process_type = args.process_type;
    task.heat_task = args.heat_byte;

    const double* a = args.real;
    task.extrusion_velocity = a[6];
    task.temp_billet = a[7];
    task.temp_tool = a[8];
    task.heat_length = a[9];
    task.temp_third = a[10];
    task.friction.fill(a[11]);
    task.top_zone_length = a[12];
    task.tool_length(1) = a[13];
    task.host_len14 = a[14];
    task.middle_zone_length = a[15];
    task.host_len16 = a[16];
    task.sigma_switch = a[17];
    task.tool_length(2) = a[18];
    task.tool_length(3) = a[19];
    task.tool_length(4) = a[20];
    task.host_len21 = a[21];
    task.host_len22 = a[22];
    task.host_len23 = a[23];

    task.contour_file = args.contour_file;
    task.task_name = args.task_name;
    task.title = args.task_name;
    task.work_dir = work_dir_text(d.seam.current_directory());
    task.preheat_grid.assign(1);

    d.seam.material(task, d.materials, args.material_header, args.table_length, args.material_table, args.heat1,
                    args.heat3, args.heat2);
}

void RUN_PREPARE_2D(DriverState& d)
{
    ExtrusionTask& task = d.task();
    double box[4] = {0.0, 0.0, 0.0, 0.0};  // the box of the sections, not used further
    d.seam.gen_2d_mech(task, box);
    d.seam.read_file_2d_exp(task);
    d.seam.data_input_calc(task);
}

void RUN_PREPARE_3D(DriverState& d)
{
    d.workpiece.body = 1;
    d.seam.gen_gr3d(d.workpiece, d.task(), d.tables());
}

void RUN_CALL(DriverState& d, const CallArguments& args, std::int32_t& result, std::int32_t& state)
{
    SET_UP_CALL(d, args, result);
    ExtrusionTask& task = d.task();
    if (args.state < elements::level_prepared) {
        gated_message(d, msg_preparing);
        RUN_PREPARE_2D(d);
        RUN_PREPARE_3D(d);
        task.level = elements::level_prepared;
        task.viewer_handover = 1;
        store_task(d);
        result = 0;
    } else if (!CALCULATE(d, result)) {
        return;
    }
    state = task.level;
    if (task.host_messages == 1)
        d.seam.calc_exit();
}

std::int32_t RUNCPP(std::int32_t& result, const std::int32_t& process_type, std::int32_t& state, const void*,
                    const std::int8_t& heat_task, const double& a6, const double& a7, const double& a8,
                    const double& a9, const double& a10, const double& a11, const double& a12, const double& a13,
                    const double& a14, const double& a15, const double& a16, const double& a17, const double& a18,
                    const double& a19, const double& a20, const double& a21, const double& a22, const double& a23,
                    const char* task_name, std::int32_t task_name_length, const char* contour_file,
                    std::int32_t contour_file_length, const std::int32_t* material_header,
                    const std::int32_t& table_length, const double* material_table, const double& heat1,
                    const double& heat3, const double& heat2)
{
    return platform::guarded_entry("RUNCPP", [&]() -> std::int32_t {
        CallArguments args;
        args.process_type = process_type;
        args.state = state;
        args.heat_byte = heat_task;
        const double* reals[] = {&a6,  &a7,  &a8,  &a9,  &a10, &a11, &a12, &a13, &a14,
                                 &a15, &a16, &a17, &a18, &a19, &a20, &a21, &a22, &a23};
        for (int k = 6; k <= 23; ++k)
            args.real[k] = *reals[k - 6];
        args.task_name = text_argument(task_name, task_name_length);
        args.contour_file = text_argument(contour_file, contour_file_length);
        args.table_length = table_length;
        if (table_length > 0) {
            args.material_header = material_header;
            args.material_table = material_table;
            args.heat1 = heat1;
            args.heat3 = heat3;
            args.heat2 = heat2;
        }
        RUN_CALL(driver_state(), args, result, state);
        return 0;
    });
}

}  // namespace kalvix::driver
