#include "kalvix/driver/calculation_entry.hpp"

#include "kalvix/driver/step_loop.hpp"
#include "kalvix/elements/material.hpp"
#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/grid_builder.hpp"
#include "kalvix/model/grid_join.hpp"
#include "kalvix/model/section_field.hpp"
#include "kalvix/model/section_mesh.hpp"
#include "kalvix/taskfile/held_files.hpp"
#include "kalvix/taskfile/result_storage.hpp"
#include "platform/c_text.hpp"
#include "platform/export.hpp"
#include "platform/trace.hpp"
#include "ulmaxa/exports.hpp"

#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

namespace kalvix::driver {

namespace {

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

// The two grids hold the same nodes, at the same places bit for bit, with the
// same codes, and the same elements.
bool same_grid(const model::Grid3D& a, const model::Grid3D& b)
{
    if (a.nodeCount != b.nodeCount || a.elemCount != b.elemCount || a.elemNodes != b.elemNodes)
        return false;
    for (std::int32_t i = 1; i <= a.nodeCount; ++i) {
        const model::Point3 &p = a.coord(i), &q = b.coord(i);
        if (p.x != q.x || p.y != q.y || p.z != q.z || a.nodeCode(i) != b.nodeCode(i))
            return false;
    }
    for (std::int32_t e = 1; e <= a.elemCount; ++e)
        for (std::int32_t k = 1; k <= a.elemNodes; ++k)
            if (a.node(k, e) != b.node(k, e))
                return false;
    return true;
}

}  // namespace

bool RESTORE_PREPARED_START(DriverState& d)
{
    ExtrusionTask task = d.task();
    Mesh3D prepared;
    prepared.body = 1;
    d.seam.gen_gr3d(prepared, task, d.tables());
    if (!same_grid(prepared.grid, d.workpiece.grid)) {
        platform::trace("RUNCPP: the model rebuilt from the task store " + store_name(d.task()) +
                        " is not the stored one: the calculation starts from the stored solution");
        return false;
    }
    // Through the store's own codec, so that the values are those a load of
    // the prepared store gives.
    for (std::int32_t f = 1; f <= static_cast<std::int32_t>(taskfile::node_field_names.size()); ++f) {
        const taskfile::ByteSink field = taskfile::encode_node_field(prepared, f);
        taskfile::ByteSource in(field.bytes().data(), field.bytes().size(), "the prepared model's node values");
        taskfile::decode_node_field(in, d.workpiece, f);
    }
    return true;
}

namespace {

const std::string refusal = "RUNCPP refuses the call: ";

// The refusal: on standard error and to the host's document.
void refuse(DriverState& d, const std::string& problem)
{
    const std::string text = refusal + problem;
    platform::trace(text);
    d.seam.sync_msg(text);
}

// The text of a stop that threw.
std::string stop_text(const std::exception& e)
{
    return *e.what() != '\0' ? e.what() : "a stop without a message";
}

// The files beside the store that could not replace their targets after it
// committed, named on standard error and to the host's document: the store
// has changed all the same, and the call is not refused for them.
void report_unreplaced(DriverState& d, const std::string& store)
{
    const std::vector<std::string>& unreplaced = taskfile::held_files_state().unreplaced;
    if (unreplaced.empty())
        return;
    // The files first: the host's document takes the first 156 characters.
    std::string text = unreplaced.size() == 1 ? "RUNCPP: a file beside the store keeps its earlier contents: "
                                              : "RUNCPP: files beside the store keep their earlier contents: ";
    for (const std::string& file : unreplaced)
        text += file + "; ";
    text += "the store \"" + store + "\" is written";
    platform::trace(text);
    d.seam.sync_msg(text);
}

// The end of a call that held the files beside its store: those it could not
// put in place are named, and the holding ends.
void end_holding(DriverState& d, const std::string& store)
{
    report_unreplaced(d, store);
    taskfile::discard_held_files();
}

// The refusal of a call that a stop ended: every module state the stop may
// have left half-set goes back to its state at library load first.
void refuse_after_stop(DriverState& d, std::int32_t& result, const std::string& problem)
{
    reset_after_stop(d);
    result = 1;
    refuse(d, problem);
}

// The load of the calculate phase and, on a finished task, the prepared
// start; false when there is nothing to calculate.  Both run under stops that
// throw: a store damaged past what its load checks stops them before any step
// has run or anything is written, and the call is refused like a prepare call
// that stops (every module state rebuilt, the stop's message to the host).
bool LOAD_CALCULATION(DriverState& d, std::int32_t& result)
{
    try {
        const platform::StopsThrow stops_throw;
        ExtrusionTask& task = d.task();
        const ElementTables& t = d.tables();
        d.seam.read_tk3(task, d.workpiece, t.FR_WEDGE15, t.FR_TETRA10);
        // Refused as the check of the call refuses: the load of a store it
        // could not open left the task and the mesh as they were.
        if (d.seam.last_load() != taskfile::TaskLoad::loaded) {
            refuse(d, "the task store " + store_name(task) +
                          " cannot be read (missing or unreadable): nothing is calculated");
            return false;
        }
        if (d.workpiece.grid.elemCount < 1 || d.workpiece.grid.nodeCount < 1) {
            refuse(d, "the task store " + store_name(task) +
                          " holds no workpiece (no prepare call stored one): nothing is calculated");
            return false;
        }
        // The model check of the prepare call: a damaged or edited store may
        // hold a wedge that the prepare call would never have stored.
        if (const std::string fault = d.seam.stored_model_fault(d.workpiece); !fault.empty()) {
            const std::string store = store_name(task);
            refuse_after_stop(d, result,
                              "the stored task cannot be calculated: the store " + store +
                                  " holds a model that cannot be solved: " + fault);
            return false;
        }
        if (task.level >= elements::level_finished)
            RESTORE_PREPARED_START(d);
        return true;
    } catch (const std::exception& e) {
        refuse_after_stop(d, result, "the stored task cannot be calculated: " + stop_text(e));
    }
    return false;
}

// The calculate phase; false when the call ends with argument 1 at 1 and
// without CalcExit.  Argument 3 (`state`) becomes the level of the store
// once the steps have stored the task: 200 from the loop's end, 1000 when the
// finished task is stored.
bool CALCULATE(DriverState& d, std::int32_t& result, std::int32_t& state)
{
    if (!LOAD_CALCULATION(d, result))
        return false;
    ExtrusionTask& task = d.task();
    const StepsEnd end = RUN_STEPS(d);
    // Every step ends with its store: whatever ends the call from here, the
    // store holds the last step.
    state = elements::level_step_stored;
    if (end == StepsEnd::unsettled)
        return false;
    if (end == StepsEnd::pass_limit) {
        result = 1;
        return true;
    }
    result = 0;
    if (task.host_messages == 1)
        task.stop_code = d.seam.exit_code();
    if (end == StepsEnd::host_stop || task.stop_code == 1) {
        result = 1;
        return false;
    }
    task.level = elements::level_finished;
    store_task(d);
    state = task.level;
    return true;
}

// The rule a real argument of the prepare call is held to.
enum class Rule { finite, not_negative, positive, above_absent, above_join, factor };

// Lengths of 0.01 mm or less count as absent in the model (a tool length, say).
constexpr double absent_length = 0.01;
// The process length makes the billet's zone of the 3D build, whose layers
// the build's join would fold onto each other when the zone is no longer than
// the distance within which it merges nodes.
constexpr double shortest_process_length = model::join_match_distance;

struct RealArgument {
    int position;
    const char* meaning;
    Rule rule;
};

constexpr RealArgument real_arguments[] = {
    {6, "extrusion velocity", Rule::positive},
    {7, "billet temperature", Rule::finite},
    {8, "tool temperature", Rule::finite},
    {9, "heat length", Rule::not_negative},
    {10, "heat-transfer coefficient of the contact faces", Rule::not_negative},
    {11, "friction", Rule::factor},
    {12, "process length", Rule::above_join},
    {13, "tool length 1", Rule::not_negative},
    {14, "first edge radius", Rule::not_negative},
    {15, "middle zone length", Rule::not_negative},
    {16, "second edge radius", Rule::not_negative},
    {17, "section-field depth", Rule::finite},
    {18, "tool length 2", Rule::not_negative},
    {19, "tool length 3", Rule::not_negative},
    {20, "tool length 4", Rule::not_negative},
    {21, "shift of contour 2", Rule::not_negative},
    {22, "shift of contour 4", Rule::not_negative},
    {23, "shift of contour 5", Rule::not_negative},
};

std::string argument(int position, const std::string& meaning)
{
    return "argument " + std::to_string(position) + ", " + meaning;
}

std::string real_fault(int position, const std::string& meaning, double v, Rule rule)
{
    const std::string what = argument(position, meaning) + " = " + platform::c_number(v) + ", ";
    if (!std::isfinite(v))
        return what + "must be a number";
    switch (rule) {
    case Rule::finite: return {};
    case Rule::not_negative: return v >= 0.0 ? std::string() : what + "must be at least 0";
    case Rule::positive: return v > 0.0 ? std::string() : what + "must be > 0";
    case Rule::above_absent:
        return v > absent_length ? std::string()
                                 : what + "must be > " + platform::c_number(absent_length) +
                                       " (a length of 0.01 mm or less counts as absent)";
    case Rule::factor: return v >= 0.0 && v <= 1.0 ? std::string() : what + "must be from 0 to 1";
    case Rule::above_join:
        return v > shortest_process_length
                   ? std::string()
                   : what + "must be > " + platform::c_number(shortest_process_length) +
                         " (the 3D build merges nodes closer than that)";
    }
    return {};
}

// A text argument: its length within 0 .. 60, an address behind a length
// above 0, no control character.
std::string text_fault(int position, const char* meaning, std::string_view text, std::int32_t length)
{
    const std::string what = argument(position, meaning);
    if (length < 0 || length > static_cast<std::int32_t>(elements::TaskText::length))
        return argument(position + 1, std::string("length of the ") + meaning) + " = " + std::to_string(length) +
               ", must be from 0 to " + std::to_string(elements::TaskText::length);
    if (length > 0 && text.data() == nullptr)
        return what + ": no characters at the address passed for " + std::to_string(length);
    for (std::size_t k = 0; k < text.size(); ++k)
        if (static_cast<unsigned char>(text[k]) < 0x20)
            return what + ": character " + std::to_string(k + 1) + " is a control character (code " +
                   std::to_string(static_cast<unsigned char>(text[k])) + ")";
    return {};
}

std::string trimmed(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// The task name names the result storage of the task.
std::string task_name_fault(const CallArguments& args, bool prepare)
{
    const std::string name = trimmed(args.task_name);
    const std::string what = argument(24, "task name") + " \"" + name + "\"";
    if (name.empty())
        return argument(24, "task name") + " is blank; it names the task's store";
    if (name.size() >= taskfile::storage_name_field)
        return what + " has " + std::to_string(name.size()) + " characters; a store's name takes at most " +
               std::to_string(taskfile::storage_name_field - 1);
    if (!prepare)
        return {};
    // The prepare call writes the store at its end: its folder must be there.
    std::error_code ec;
    const std::filesystem::path store(name);
    if (std::filesystem::is_directory(store, ec))
        return what + " names a folder, not a store";
    const std::filesystem::path folder = store.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        return what + ": its folder \"" + folder.string() + "\" does not exist";
    return {};
}

// The material: the host's table, or "material.reo" when it passes none.
std::string material_fault(const DriverState& d, const CallArguments& args)
{
    if (args.table_length <= 0) {
        const std::string fault = d.seam.material_file_fault();
        return fault.empty() ? fault
                             : fault + " (read because argument 29, the host table length, is " +
                                   std::to_string(args.table_length) + ")";
    }
    if (args.material_header == nullptr)
        return argument(28, "host material header") + ": no header at the address passed";
    if (args.material_table == nullptr)
        return argument(30, "host flow-stress table") + ": no table at the address passed";
    static constexpr const char* axis_name[3] = {"strain", "strain-rate", "temperature"};
    for (int k = 5; k <= 7; ++k)
        if (const std::int32_t count = args.material_header[k - 1]; count < 2)
            return argument(28, "host material header") + ", item " + std::to_string(k) + " (the number of " +
                   axis_name[k - 5] + " values of the table) = " + std::to_string(count) + ", must be at least 2";
    if (const std::string fault = elements::host_table_fault(args.material_header, args.table_length,
                                                             args.material_table, elements::HostTableRules::values);
        !fault.empty())
        return argument(30, "host flow-stress table") + " (header argument 28, length argument 29): " + fault;
    const std::pair<int, double> heat[] = {{31, args.heat1}, {32, args.heat3}, {33, args.heat2}};
    for (const auto& [position, value] : heat)
        if (const std::string fault = real_fault(position, "heat constant", value, Rule::finite); !fault.empty())
            return fault;
    return {};
}

// The process length makes the billet zone, whose layers the model builder
// keeps at about the height they have at the full profile length F of the
// contour file's profile: the model resolves billet zones from a share
// shortest_billet_share of F to longest_billet_share of it.
std::string process_length_fault(double length, double extent)
{
    const double full = elements::full_profile_length(extent);
    const double shortest = model::shortest_billet_share * full, longest = model::longest_billet_share * full;
    // The extent of a contour of single-precision points carries their
    // rounding: the limits hold to the six digits the message gives them.
    constexpr double digits = 1e-6;
    if (length >= shortest * (1.0 - digits) && length <= longest * (1.0 + digits))
        return {};
    return argument(12, "process length") + " = " + platform::c_number(length) + ", must be from " +
           platform::c_number(shortest) + " to " + platform::c_number(longest) +
           " for this profile: the model resolves a billet zone from " +
           platform::c_number(model::shortest_billet_share) + " to " +
           platform::c_number(model::longest_billet_share) + " times the length of the profile it models, " +
           platform::c_number(full) + " mm (2.5 times the profile's extent " + platform::c_number(extent) +
           " mm, plus 5 mm)";
}

// A section-field depth that switches the field on needs the contour that
// holds the field's 0 (section_field.hpp).
std::string section_field_fault(double depth, std::int32_t process_type, const std::string& contour_file,
                                std::int32_t contours)
{
    if (depth < model::section_field_on)
        return {};
    // Under two dies the field takes the middle contour for its 0 and sinks
    // the lower die's face: the profile then loses about a quarter of the
    // ram's flux (types 3, 4 and 6 measured at 24 to 26 %).
    if (process_type == 3 || process_type == 4 || process_type == 6)
        return argument(17, "section-field depth") + " = " + platform::c_number(depth) + ": a depth of " +
               platform::c_number(model::section_field_on) +
               " or more switches the section field on, which shapes a single die; with two dies (process type " +
               std::to_string(process_type) + ") it would sink the lower die's face and lose the profile's flow";
    if (contours >= model::section_field_floor)
        return {};
    return argument(17, "section-field depth") + " = " + platform::c_number(depth) +
           ": a depth of " + platform::c_number(model::section_field_on) +
           " or more switches the section field on, which needs a contour " +
           std::to_string(model::section_field_floor) + " to hold its 0, and the contour file \"" + contour_file +
           "\" holds " + std::to_string(contours) +
           ": the field would move the whole die face down by the depth, off the die plane that holds it";
}

// Under two dies the lower die's rounding (argument 14) holds the profile's
// flow within 1 % of the ram's up to a third of the profile's thinnest wall:
// a U channel of 1.5 mm walls through two dies lost 0.97 % through the
// profile at 0.55 mm and 1.14 % at 1 mm; the round bar 10 to 5 mm, of a wall
// (its diameter) of 10 mm, 0.61 % at 1 mm.
constexpr double two_die_edge_share = 1.0 / 3.0;

std::string edge_radius_fault(double radius, std::int32_t process_type, double wall)
{
    if (model::section_zone_count(process_type) != 3 || !(wall > 0.0))
        return {};
    const double most = two_die_edge_share * wall;
    // The wall of a contour of single-precision points carries their
    // rounding: the bound holds to the six digits the message gives it.
    if (radius <= most * (1.0 + 1e-6))
        return {};
    return argument(14, "first edge radius") + " = " + platform::c_number(radius) + ", must be from 0 to " +
           platform::c_number(most) + " for this profile under two dies (process type " +
           std::to_string(process_type) + "): the lower die's rounding holds the profile's flow up to a third of "
           "its thinnest wall, " + platform::c_number(wall) + " mm";
}

// The prepare phase of a prepare call, with the call's set-up, under stops
// that throw: a stop on its way (in the meshing, the 3D build, the store or
// anywhere else) comes back here, every module state is rebuilt
// (reset_after_stop) and the call is refused with the stop's message.  The
// files the call writes beside the store are held back and replace the
// earlier ones only once the store has committed (held_files.hpp), so that a
// refused call leaves the store and "extrud.tk2" of an earlier call as they
// were.  False when the call is refused.
bool PREPARE(DriverState& d, const CallArguments& args, std::int32_t& result)
{
    std::string stop;
    try {
        const platform::StopsThrow stops_throw;
        taskfile::hold_files();
        SET_UP_CALL(d, args, result);
        ExtrusionTask& task = d.task();
        gated_message(d, msg_preparing);
        RUN_PREPARE_2D(d);
        RUN_PREPARE_3D(d);
        task.level = elements::level_prepared;
        task.viewer_handover = 1;
        store_task(d);
        taskfile::publish_held_files();
        result = 0;
        end_holding(d, trimmed(args.task_name));
        return true;
    } catch (const std::exception& e) {
        stop = stop_text(e);
    }
    refuse_after_stop(d, result, "the prepare phase stopped: " + stop);
    return false;
}

// The calculate call, with its set-up, under stops that throw, as the prepare
// phase runs: a stop anywhere in it (the load, a step's solution, a store
// that cannot be written or committed, a file beside it that cannot be
// written) comes back here, every module state is rebuilt (reset_after_stop)
// and the call ends with argument 1 at 1 and the stop's message.  The files
// beside the store are held until each store has committed, so that the
// store and they stay as they were (argument 3 unchanged), or hold the task
// of the last step stored, which the message then says and argument 3 gives
// (200).  False when the call ends so.
bool CALCULATE_CALL(DriverState& d, const CallArguments& args, std::int32_t& result, std::int32_t& state)
{
    const std::string name = trimmed(args.task_name);
    std::string stop;
    try {
        const platform::StopsThrow stops_throw;
        taskfile::hold_files();
        SET_UP_CALL(d, args, result);
        const bool finished = CALCULATE(d, result, state);
        end_holding(d, name);
        return finished;
    } catch (const std::exception& e) {
        stop = stop_text(e);
    }
    const bool stored = taskfile::held_files_state().stores_committed > 0;
    report_unreplaced(d, name);
    reset_after_stop(d);
    result = 1;
    if (!stored) {
        refuse(d, "the calculation stopped: " + stop);
        return false;
    }
    state = elements::level_step_stored;
    const std::string text = "RUNCPP: the calculation stopped: " + stop + "; the store \"" + name +
                             "\" holds the task of its last step stored, at level " +
                             std::to_string(elements::level_step_stored);
    platform::trace(text);
    d.seam.sync_msg(text);
    return false;
}

// The process-wide lock of RUNCPP: set while a call runs.
std::atomic<bool> call_running{false};

// Takes the lock for the life of the object, when it is free.
class CallLock {
public:
    CallLock() : held_(!call_running.exchange(true, std::memory_order_acquire)) {}
    ~CallLock()
    {
        if (held_)
            call_running.store(false, std::memory_order_release);
    }
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

}  // namespace

std::string CHECK_CALL(const DriverState& d, const CallArguments& args)
{
    const bool prepare = args.state < elements::level_prepared;
    if (prepare) {
        if (args.process_type < first_process_type || args.process_type > last_process_type)
            return argument(2, "process type") + " = " + std::to_string(args.process_type) + ", must be from " +
                   std::to_string(first_process_type) + " to " + std::to_string(last_process_type);
        for (const RealArgument& a : real_arguments) {
            Rule rule = a.rule;
            // Three zones: the middle zone must be there.
            if (a.position == 15 && model::section_zone_count(args.process_type) == 3)
                rule = Rule::above_absent;
            if (const std::string fault = real_fault(a.position, a.meaning, args.real[a.position], rule);
                !fault.empty())
                return fault;
        }
    }
    if (std::string fault = text_fault(24, "task name", args.task_name, args.task_name_length); !fault.empty())
        return fault;
    if (std::string fault = text_fault(26, "contour file name", args.contour_file, args.contour_file_length);
        !fault.empty())
        return fault;
    if (std::string fault = task_name_fault(args, prepare); !fault.empty())
        return fault;
    if (std::string fault = material_fault(d, args); !fault.empty())
        return fault;
    if (!prepare)
        return {};
    const std::string contour_file = trimmed(args.contour_file);
    if (contour_file.empty())
        return argument(26, "contour file name") + " is blank";
    if (const std::string fault = d.seam.section_file_fault(contour_file, args.process_type); !fault.empty())
        return argument(26, "contour file") + ": " + fault;
    if (const std::string fault = section_field_fault(args.real[17], args.process_type, contour_file,
                                                      d.seam.section_contour_count(contour_file));
        !fault.empty())
        return fault;
    if (const std::string fault =
            edge_radius_fault(args.real[14], args.process_type, d.seam.section_wall(contour_file));
        !fault.empty())
        return fault;
    return process_length_fault(args.real[12], d.seam.section_extent(contour_file));
}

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
    task.mesh_level = model::entry_mesh_level;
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
    if (const std::string problem = CHECK_CALL(d, args); !problem.empty()) {
        result = 1;
        refuse(d, problem);
        return;
    }
    if (args.state < elements::level_prepared) {
        if (!PREPARE(d, args, result))
            return;
    } else {
        if (!CALCULATE_CALL(d, args, result, state))
            return;
    }
    ExtrusionTask& task = d.task();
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
        // The library keeps the state of one calculation: a call made while
        // another runs touches nothing of it.
        const CallLock lock;
        if (!lock.held()) {
            result = 1;
            const std::string text = refusal + "another calculation is running in this process";
            platform::trace(text);
            const auto count = static_cast<std::int32_t>(text.size());
            CalcSyncMsg(text.data(), &count);
            return 0;
        }
        CallArguments args;
        args.process_type = process_type;
        args.state = state;
        args.heat_byte = heat_task;
        const double* reals[] = {&a6,  &a7,  &a8,  &a9,  &a10, &a11, &a12, &a13, &a14,
                                 &a15, &a16, &a17, &a18, &a19, &a20, &a21, &a22, &a23};
        for (int k = 6; k <= 23; ++k)
            args.real[k] = *reals[k - 6];
        args.task_name = text_argument(task_name, task_name_length);
        args.task_name_length = task_name_length;
        args.contour_file = text_argument(contour_file, contour_file_length);
        args.contour_file_length = contour_file_length;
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
