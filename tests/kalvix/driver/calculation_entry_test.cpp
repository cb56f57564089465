// The calculation entry with recording fakes in the driver's seam: where each
// argument lands, the texts and the working directory, the material choice,
// the order of the prepare phase, and the calculate calls that must not run.
#include "kalvix/driver/calculation_entry.hpp"
#include "kalvix/elements/material.hpp"

#include "host_call.hpp"
#include "recording_seam.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using driver_testing::HostCall;
using driver_testing::Recorder;
using kalvix::driver::driver_state;
using kalvix::elements::ExtrusionTask;
using testing_support::ScratchDir;

class RunCall : public testing::Test {
protected:
    Recorder rec;
    ExtrusionTask& task = kalvix::elements::task_record();

    void SetUp() override
    {
        driver_state().reset();
        driver_state().seam = rec.seam();
    }
    void TearDown() override { driver_state().reset(); }
};

TEST_F(RunCall, EachRealArgumentLandsInItsField)
{
    HostCall call;
    for (int k = 6; k <= 23; ++k)
        call.real[k] = k + 0.25;
    call.run();

    const struct {
        int position;
        std::function<double(const ExtrusionTask&)> field;
        const char* name;
    } rows[] = {
        {6, [](const ExtrusionTask& t) { return t.extrusion_velocity; }, "extrusion_velocity"},
        {7, [](const ExtrusionTask& t) { return t.temp_billet; }, "temp_billet"},
        {8, [](const ExtrusionTask& t) { return t.temp_tool; }, "temp_tool"},
        {9, [](const ExtrusionTask& t) { return t.heat_length; }, "heat_length"},
        {10, [](const ExtrusionTask& t) { return t.temp_third; }, "temp_third"},
        {11, [](const ExtrusionTask& t) { return t.friction(1); }, "friction(1)"},
        {11, [](const ExtrusionTask& t) { return t.friction(2); }, "friction(2)"},
        {11, [](const ExtrusionTask& t) { return t.friction(3); }, "friction(3)"},
        {12, [](const ExtrusionTask& t) { return t.top_zone_length; }, "top_zone_length"},
        {13, [](const ExtrusionTask& t) { return t.tool_length(1); }, "tool_length(1)"},
        {14, [](const ExtrusionTask& t) { return t.host_len14; }, "host_len14"},
        {15, [](const ExtrusionTask& t) { return t.middle_zone_length; }, "middle_zone_length"},
        {16, [](const ExtrusionTask& t) { return t.host_len16; }, "host_len16"},
        {17, [](const ExtrusionTask& t) { return t.sigma_switch; }, "sigma_switch"},
        {18, [](const ExtrusionTask& t) { return t.tool_length(2); }, "tool_length(2)"},
        {19, [](const ExtrusionTask& t) { return t.tool_length(3); }, "tool_length(3)"},
        {20, [](const ExtrusionTask& t) { return t.tool_length(4); }, "tool_length(4)"},
        {21, [](const ExtrusionTask& t) { return t.host_len21; }, "host_len21"},
        {22, [](const ExtrusionTask& t) { return t.host_len22; }, "host_len22"},
        {23, [](const ExtrusionTask& t) { return t.host_len23; }, "host_len23"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.field(task), row.position + 0.25) << row.name;
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.state, 100);
}

TEST_F(RunCall, TextsAreCutOrPaddedToSixtyCharacters)
{
    const std::string long_name(60, 'n');
    const struct {
        std::string given;
        std::string field;
    } rows[] = {
        {"bar", "bar" + std::string(57, ' ')},
        {"", std::string(60, ' ')},
        {long_name, long_name},
        {long_name + "0123456789", long_name},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("a text of " + std::to_string(row.given.size()) + " characters");
        HostCall call;
        call.task_name = row.given;
        call.contour_file = row.given;
        call.run();
        EXPECT_EQ(task.task_name.view(), row.field);
        EXPECT_EQ(task.title.view(), row.field);
        EXPECT_EQ(task.contour_file.view(), row.field);
    }
}

TEST_F(RunCall, WorkDirIsTheDirectoryWithItsSeparatorOrBlankWhenThatDoesNotFit)
{
    const std::string dir59 = "/" + std::string(58, 'd');
    const struct {
        std::string directory;
        std::string work_dir;  // trimmed
    } rows[] = {
        {"/calc", "/calc/"},
        {dir59, dir59 + "/"},
        {dir59 + "e", ""},
        {dir59 + "efgh", ""},
        {"", ""},  // the directory could not be had
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("directory of " + std::to_string(row.directory.size()) + " characters");
        rec.directory = row.directory;
        driver_state().seam = rec.seam();
        HostCall call;
        call.run();
        EXPECT_EQ(task.work_dir.trimmed(), row.work_dir);
    }
}

TEST_F(RunCall, SetUpClearsTheHostFlagsAndSetsTheFixedModes)
{
    const struct {
        std::int32_t process_type;
        std::int32_t heat;  // the 32-bit value whose first byte is the flag
        std::int8_t heat_task;
        std::int8_t grid3d_mode;
    } rows[] = {
        {1, 1, 1, 4},
        {2, 255, -1, 4},  // an all-ones logical: not on (only 1 is)
        {7, 256, 0, 4},
        {9, 0, 0, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("process type " + std::to_string(row.process_type));
        task.host_messages = 1;
        task.stop_code = 1;
        task.mesh_level = 2;
        driver_state().tool.body = 2;
        kalvix::driver::CallArguments args;
        args.process_type = row.process_type;
        args.state = 57;
        args.heat_byte = *reinterpret_cast<const std::int8_t*>(&row.heat);
        std::int32_t result = 0;
        kalvix::driver::SET_UP_CALL(driver_state(), args, result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(task.level, 57);
        EXPECT_EQ(task.process_type, row.process_type);
        EXPECT_EQ(task.heat_task, row.heat_task);
        EXPECT_EQ(task.grid3d_mode, row.grid3d_mode);
        EXPECT_EQ(task.mesh_level, 5);
        EXPECT_EQ(task.host_messages, 0);
        EXPECT_EQ(task.stop_code, 0);
        EXPECT_EQ(task.viewer_handover, 0);
        EXPECT_EQ(driver_state().tool.body, 0);
        EXPECT_EQ(task.preheat_grid.size(), 1);
    }
}

TEST_F(RunCall, PrepareRunsItsStepsInOrderAndHandsTheViewerOnlyTheLastStore)
{
    for (std::int32_t state : {0, 99, -5}) {
        SCOPED_TRACE("state " + std::to_string(state));
        rec.calls.clear();
        HostCall call;
        call.state = state;
        EXPECT_EQ(call.run(), 0);
        const std::vector<std::string> expected = {
            "INIELEM",         "material",        "GEN_2D_MECH", "READ_FILE_2D_EXP",
            "DATA_INPUT_CALC", "GEN_GR3D body 1", "WRITE_TK3 level 100 handover 1",
        };
        EXPECT_EQ(rec.calls, expected);
        EXPECT_EQ(call.result, 0);
        EXPECT_EQ(call.state, 100);
        EXPECT_EQ(driver_state().workpiece.body, 1);
    }
}

TEST_F(RunCall, CalculateRunsTheStepsOfTheStoredTaskAndStoresItFinished)
{
    rec.stored = [](ExtrusionTask& t) {
        t.level = 200;
        t.surface_value = 12.5;
    };
    rec.speed_changes = {1.0, 0.0};
    HostCall call;
    call.state = 100;
    EXPECT_EQ(call.run(), 0);
    const std::vector<std::string> expected = {
        "INIELEM",     "material", "READ_TK3",
        "REOLOG_AVER", "PNORM",    "SOLVER",   "REOLOG", "WRITE_TK3 level 200 handover 0",
        "REOLOG_AVER", "PNORM",    "SOLVER",   "REOLOG", "WRITE_TK3 level 200 handover 0",
        "PNORM",       "INT_MAIN", "WRITE_TK3 level 1000 handover 0",
    };
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.state, 1000);
    EXPECT_EQ(task.step, 3);
    // The start values of the loop.
    EXPECT_EQ(task.slide_frac, 0.05000000074505806);
    EXPECT_EQ(task.slide_rest, 1.0 - 0.05000000074505806);
    for (std::int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(driver_state().workpiece.surfNode(k).surfValue, 12.5f);
}

TEST_F(RunCall, ACalculateCallWithoutAStoredTaskRunsNoStep)
{
    const struct {
        kalvix::taskfile::TaskLoad load;
        bool workpiece;
        const char* message;
    } rows[] = {
        {kalvix::taskfile::TaskLoad::no_store, true, "RUNCPP: the task store \"bar\" cannot be read"},
        {kalvix::taskfile::TaskLoad::loaded, false, "RUNCPP: the task store \"bar\" holds no workpiece"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        rec.calls.clear();
        rec.load = row.load;
        rec.load_workpiece = row.workpiece;
        // What an earlier prepare call left in memory is no task to run.
        Recorder::small_workpiece(driver_state().workpiece);
        driver_state().seam = rec.seam();
        HostCall call;
        call.state = 150;
        testing::internal::CaptureStderr();
        call.run();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(row.message), std::string::npos) << err;
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.state, 150);
        const std::vector<std::string> expected = {"INIELEM", "material", "READ_TK3"};
        EXPECT_EQ(rec.calls, expected);
    }
}

// The material choice with the library's own routines: entry 1 of the table
// that "material.reo" extends, or the host's table.
TEST(RunCallMaterial, BuiltInEntryOneOrTheHostTable)
{
    ScratchDir dir;
    std::filesystem::copy_file(testing_support::data_file("kalvix/material-two.reo"), "material.reo");
    ExtrusionTask& task = kalvix::elements::task_record();
    for (std::int32_t length : {0, -3, 14}) {
        SCOPED_TRACE("table length " + std::to_string(length));
        driver_state().reset();
        Recorder rec;
        kalvix::driver::DriverSeam fakes = rec.seam();
        fakes.inielem = kalvix::driver::library_seam().inielem;
        fakes.material = kalvix::driver::library_seam().material;
        driver_state().seam = fakes;
        task.material_source = 7;
        task.law.law_A = 3.5;

        HostCall call;
        call.table_length = length;
        call.heat1 = 31.5;
        call.heat3 = 32.5;
        call.heat2 = 33.5;
        if (length > 0) {
            call.header[4] = call.header[5] = call.header[6] = 2;
            call.table = {0.0, 1.0, 0.01, 100.0, 20.0, 600.0, 57.0, 57.0, 57.0, 57.0, 57.0, 57.0, 57.0, 57.0};
        }
        call.run();
        const kalvix::elements::MaterialLaw& law = task.law;
        EXPECT_EQ(law.law_temp_limit, 1200.0);
        if (length <= 0) {
            EXPECT_EQ(task.material_source, 1);
            EXPECT_EQ(law.law_name.view(), "ALUMINIUM, 99%           ");
            EXPECT_EQ(law.law_model, 1);
            EXPECT_EQ(law.law_A, 43.0);
        } else {
            EXPECT_EQ(task.material_source, 7);
            EXPECT_EQ(law.law_name.view(), "Brevola material db      ");
            EXPECT_EQ(law.law_model, 2);
            EXPECT_EQ(law.law_therm(1), 31.5);
            EXPECT_EQ(law.law_therm(3), 32.5);
            EXPECT_EQ(law.law_therm(2), 33.5);
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(law.law_therm_aux(k), 0.0);
            EXPECT_EQ(law.law_A, 3.5);
            EXPECT_EQ(law.law_node_count, 8);
        }
    }
    driver_state().reset();
}

}  // namespace
