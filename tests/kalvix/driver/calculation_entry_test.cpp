// The calculation entry with recording fakes in the driver's seam: where each
// argument lands, the texts and the working directory, the material choice,
// the order of the prepare phase, and the calculate calls that must not run.
#include "kalvix/driver/calculation_entry.hpp"
#include "kalvix/elements/material.hpp"
#include "platform/fatal.hpp"

#include "host_call.hpp"
#include "recording_seam.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using driver_testing::HostCall;
using driver_testing::Recorder;
using kalvix::driver::driver_state;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using testing_support::ScratchDir;

// Fixture for the calls through the driver. The driver state and the task record belong to the
// library and outlive a test, so the fixture resets the state on both sides of a test and puts the
// recorder's fakes in the seam. A test then takes a HostCall, which is accepted as it stands,
// changes a few arguments, runs it, and reads the outcome from the call, the task record, stderr
// and the list of recorded calls.
class RunCall : public testing::Test {
protected:
    // Tests that run several rows clear rec.calls before a row whose calls they compare, because
    // the list otherwise grows across the whole test.
    Recorder rec;
    // A reference to the record the driver itself fills, not a copy, so a test reads what the last
    // call wrote and can also plant old values before a call.
    ExtrusionTask& task = kalvix::elements::task_record();

    // The reset comes first and the seam after it, so the fakes are in place whatever the reset
    // does to the seam.
    void SetUp() override
    {
        driver_state().reset();
        driver_state().seam = rec.seam();
    }
    // Some tests put lambdas in the seam that refer to their own locals, and the state lives on
    // after the test, so nothing of this test may be left for the next one to run on.
    void TearDown() override { driver_state().reset(); }
};

// Distinct values make a swap of two arguments visible: argument 13 must arrive as 13.25 and
// argument 14 as 14.25. The values must also pass the checks of the call, which is why friction,
// position 11, gets 0.25 instead of 11.25, a value above its limit of 1.
TEST_F(RunCall, EachRealArgumentLandsInItsField)
{
    // Each argument its own value; the friction factor within 0 .. 1.
    auto value = [](int k) { return k == 11 ? 0.25 : k + 0.25; };
    rec.section_contour_count = 3;  // the section field that depth 17.25 switches on has its contour 3
    HostCall call;
    // The index of call.real is the argument's position in the host's list, so the loop covers the
    // real arguments 6 to 23 without a gap. Process length becomes 12.25, inside the 3 to 300
    // allowed for the fake profile.
    for (int k = 6; k <= 23; ++k)
        call.real[k] = value(k);
    call.run();

    // A row pairs a host position with a reader of the field it must reach. Position 11 has three
    // rows because the one friction factor is spread over friction(1) to friction(3). Readers are
    // functions since some targets are plain members and others are indexed.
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
    // Exact comparison is sound here: numbers ending in .25 of this size are held exactly in
    // binary, so a correct transfer cannot introduce rounding.
    for (const auto& row : rows)
        EXPECT_EQ(row.field(task), value(row.position)) << row.name;
    EXPECT_EQ(call.result, 0);
    // The host call starts as a prepare call, and 100 is the state a successful prepare hands
    // back.
    EXPECT_EQ(call.state, 100);
}

// SET_UP_CALL is called directly because the checks of a full call would refuse the blank text and
// the one of 70 characters before they reached the set-up.
TEST_F(RunCall, SetUpCutsOrPadsTheTextsToSixtyCharacters)
{
    // The rows sit around the field width of 60: 3 characters get 57 blanks, none get 60, exactly
    // 60 stay as they are, and 70 lose their last ten.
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
        kalvix::driver::CallArguments args;
        // The same text goes in as task name and as contour file, so one row checks three fields:
        // the task name is stored both as task_name and as title.
        args.task_name = row.given;
        args.contour_file = row.given;
        std::int32_t result = 0;
        kalvix::driver::SET_UP_CALL(driver_state(), args, result);
        // view() gives the field with its padding, so the blanks are compared too; trimmed() would
        // hide a field that was padded wrongly.
        EXPECT_EQ(task.task_name.view(), row.field);
        EXPECT_EQ(task.title.view(), row.field);
        EXPECT_EQ(task.contour_file.view(), row.field);
    }
}

// A refused call returns 1 with argument 3 as the host passed it, and calls
// nothing but the host's message: no set-up, no meshing, no store.
TEST_F(RunCall, ARefusedCallNamesTheArgumentAndCallsNothing)
{
    // The scratch directory comes before the relative path. "folder" must exist for the row that
    // names a folder, and "nowhere" must not exist for the row with a missing one.
    ScratchDir dir;
    std::filesystem::create_directory("folder");
    // Layout for axis counts 2, 2, 2: two strain values, two values of the second axis, two
    // temperatures, then 2 x 2 x 2 = 8 flow stresses, so 2 + 2 + 2 + 8 = 14 numbers. Indexes count
    // from 0 while the messages count from 1.
    const std::vector<double> constant_table = {0.0, 1.0, 0.01, 100.0, 20.0, 600.0, 57.0, 57.0,
                                                57.0, 57.0, 57.0, 57.0, 57.0, 57.0};
    // Makes a call with a valid host table, which a row then spoils in one place. The table is
    // taken by value, so the shared constant table stays intact for later rows, and the length is
    // read before the move empties the parameter.
    auto with_table = [&](HostCall& c, std::vector<double> table) {
        // header[4] to header[6] are the items 5 to 7 of the messages, the numbers of values on
        // the three axes.
        c.header[4] = c.header[5] = c.header[6] = 2;
        c.table_length = static_cast<std::int32_t>(table.size());
        c.table = std::move(table);
    };
    // NaN and infinity need rows of their own: a NaN makes an ordered comparison false, so a range
    // test can miss it, and infinity satisfies "must be > 0".
    const double nan = std::nan("");
    // A row holds a part of the expected message and the change that provokes it, starting from an
    // accepted call. The row with 0.05f passes 0.05000000074505806, slightly more than the double
    // 0.05, and must still be refused, so the limit that the message prints as 0.05 is not below
    // the float value.
    const struct {
        std::string message;
        std::function<void(HostCall&)> change;
    } rows[] = {
        {"argument 2, process type = 0, must be from 1 to 9", [](HostCall& c) { c.process_type = 0; }},
        {"argument 2, process type = 10, must be from 1 to 9", [](HostCall& c) { c.process_type = 10; }},
        {"argument 6, extrusion velocity = 0, must be > 0", [](HostCall& c) { c.real[6] = 0.0; }},
        {"argument 6, extrusion velocity = -1, must be > 0", [](HostCall& c) { c.real[6] = -1.0; }},
        {"argument 6, extrusion velocity = nan, must be a number", [&](HostCall& c) { c.real[6] = nan; }},
        {"argument 7, billet temperature = inf, must be a number", [](HostCall& c) { c.real[7] = HUGE_VAL; }},
        {"argument 10, heat-transfer coefficient of the contact faces = -1, must be at least 0",
         [](HostCall& c) { c.real[10] = -1.0; }},
        {"argument 11, friction = nan, must be a number", [&](HostCall& c) { c.real[11] = nan; }},
        {"argument 11, friction = -0.1, must be from 0 to 1", [](HostCall& c) { c.real[11] = -0.1; }},
        {"argument 11, friction = 1.5, must be from 0 to 1", [](HostCall& c) { c.real[11] = 1.5; }},
        {"argument 12, process length = 0.05, must be > 0.05", [](HostCall& c) { c.real[12] = 0.05f; }},
        {"argument 12, process length = 2.99, must be from 3 to 300 for this profile: the model resolves a billet "
         "zone from 0.1 to 10 times the length of the profile it models, 30 mm (2.5 times the profile's extent 10 "
         "mm, plus 5 mm)",
         [](HostCall& c) { c.real[12] = 2.99; }},
        {"argument 12, process length = 10000, must be from 3 to 300", [](HostCall& c) { c.real[12] = 1e4; }},
        {"argument 15, middle zone length = 0, must be > 0.01",
         [](HostCall& c) {
             // The middle zone is checked against its lower limit under two dies, so the row needs
             // process type 3 as well as the length 0; with process type 5 a length of 0 is taken.
             c.process_type = 3;
             c.real[15] = 0.0;
         }},
        {"argument 17, section-field depth = nan, must be a number", [&](HostCall& c) { c.real[17] = nan; }},
        {"argument 14, first edge radius = 3.34, must be from 0 to 3.33333 for this profile under two dies (process "
         "type 4): the lower die's rounding holds the profile's flow up to a third of its thinnest wall, 10 mm",
         [](HostCall& c) {
             // The middle zone must be valid here, or argument 15 could be the one refused. The
             // radius 3.34 lies just above the limit 10 / 3 = 3.33333 that follows from the wall
             // of 10 mm.
             c.process_type = 4;
             c.real[15] = 10.0;
             c.real[14] = 3.34;
         }},
        {"argument 23, shift of contour 5 = -2, must be at least 0", [](HostCall& c) { c.real[23] = -2.0; }},
        {"argument 25, length of the task name = 61, must be from 0 to 60",
         [](HostCall& c) { c.task_name = std::string(61, 't'); }},
        {"argument 27, length of the contour file name = 61, must be from 0 to 60",
         [](HostCall& c) { c.contour_file = std::string(61, 'c'); }},
        {"argument 24, task name is blank", [](HostCall& c) { c.task_name = "   "; }},
        {"argument 24, task name \"" + std::string(60, 't') + "\" has 60 characters; a store's name takes at most 59",
         [](HostCall& c) { c.task_name = std::string(60, 't'); }},
        {"argument 24, task name: character 2 is a control character (code 0)",
         [](HostCall& c) { c.task_name = std::string("b\0r", 3); }},
        {"argument 24, task name \"folder\" names a folder", [](HostCall& c) { c.task_name = "folder"; }},
        {"argument 24, task name \"nowhere/bar\": its folder \"nowhere\" does not exist",
         [](HostCall& c) { c.task_name = "nowhere/bar"; }},
        {"argument 26, contour file name is blank", [](HostCall& c) { c.contour_file = ""; }},
        {"argument 30, host flow-stress table (header argument 28, length argument 29): the host's flow-stress "
         "table holds 13 values; its axis counts 2, 2, 2 need 14",
         [&](HostCall& c) {
             // The length is lowered after with_table has set it to 14. The vector still holds 14
             // numbers, so the refusal must come from the length argument, the only size the host
             // passes.
             with_table(c, constant_table);
             c.table_length = 13;
         }},
        {"the host's flow-stress table holds 14 values; its axis counts 2147483647, 2147483647, 2 need more",
         [&](HostCall& c) {
             // These counts need 2^63 - 2^32 + 2 values. In 32-bit arithmetic that wraps to 2,
             // which a table of 14 would satisfy, so the row catches a size computed too narrowly.
             // The expected text says "need more" and gives no number.
             with_table(c, constant_table);
             c.header[4] = c.header[5] = 2147483647;
         }},
        {"argument 28, host material header, item 5 (the number of strain values of the table) = 0, must be at least 2",
         [&](HostCall& c) {
             // The header is judged before the table: the length still fits counts of 2, and the
             // message must name item 5 of the header.
             with_table(c, constant_table);
             c.header[4] = 0;
         }},
        {"argument 28, host material header, item 7 (the number of temperature values of the table) = -2, must be "
         "at least 2",
         [&](HostCall& c) {
             // A negative count is refused like 0, with the same lower limit of 2; used as a size
             // it would make no sense.
             with_table(c, constant_table);
             c.header[6] = -2;
         }},
        {"the strain axis of the host's table does not increase at value 2",
         [&](HostCall& c) {
             // The second strain now equals the first, 0.0, so the axis must rise strictly; equal
             // neighbours are refused as well as falling ones.
             with_table(c, constant_table);
             c.table[1] = 0.0;
         }},
        {"the temperature axis of the host's table holds a value that is not a number at value 2",
         [&](HostCall& c) {
             // Index 5 is the second temperature, after two values on each of the first two axes.
             // HUGE_VAL is infinity, larger than the 20 before it, so a test for rising values
             // alone would accept it.
             with_table(c, constant_table);
             c.table[5] = HUGE_VAL;
         }},
        {"flow stress 3 of the host's table (value 9) is 0, must be > 0",
         [&](HostCall& c) {
             // Six axis values come first, so index 8 is value 9 of the table and flow stress 9 -
             // 6 = 3; the message has to give both numbers.
             with_table(c, constant_table);
             c.table[8] = 0.0;
         }},
        {"flow stress 8 of the host's table (value 14) is nan, must be > 0",
         [&](HostCall& c) {
             // The last number of the table, so the check must run to the very end. A test written
             // as "stress <= 0" would let a NaN through, since that comparison is false for it.
             with_table(c, constant_table);
             c.table[13] = nan;
         }},
        {"argument 32, heat constant = nan, must be a number",
         [&](HostCall& c) {
             // heat3 is argument 32, between heat1 and heat2 in the host's order.
             with_table(c, constant_table);
             c.heat3 = nan;
         }},
        {"argument 28, host material header: no header at the address passed",
         [&](HostCall& c) {
             // The table itself stays valid, so the refusal can come only from the missing header.
             with_table(c, constant_table);
             c.null_header = true;
         }},
        {"argument 30, host flow-stress table: no table at the address passed",
         [&](HostCall& c) {
             // with_table is not used here because it would supply a table. The counts and the
             // length of 14 agree with each other, which leaves the absent table as the one fault.
             c.header[4] = c.header[5] = c.header[6] = 2;
             c.table_length = 14;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        rec.calls.clear();
        HostCall call;
        // State 5 asks for a prepare call but differs from the 100 that a finished one returns, so
        // an unchanged argument 3 can be told from a written one.
        call.state = 5;
        row.change(call);
        testing::internal::CaptureStderr();
        // The return value of the call is 0 even for a refusal; the host learns of the refusal
        // from the result argument.
        EXPECT_EQ(call.run(), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.state, 5);
        EXPECT_NE(err.find(row.message), std::string::npos) << err;
        // An ASSERT, since the lines below read rec.calls[0] and must not run on an empty list.
        ASSERT_EQ(rec.calls.size(), 1u);
        // The host gets the same text as stderr. The last character of the captured output, its
        // line end, is cut off, and "sync " is the recorder's mark for the host's message.
        EXPECT_EQ(rec.calls[0], "sync " + err.substr(0, err.size() - 1));
        // rfind with position 0 can match only at the start, so the comparison with 0 means
        // "begins with".
        EXPECT_EQ(rec.calls[0].rfind("sync RUNCPP refuses the call: ", 0), 0u) << rec.calls[0];
    }
    // "bar" is the task name of an unchanged call, so a file of that name would mean that a
    // refused call had created its store.
    EXPECT_FALSE(std::filesystem::exists("bar"));
}

// What the checks of the files find refuses the call the same way, named by
// the argument; a calculate call reads no contour file and takes its process
// type and reals from the store.
TEST_F(RunCall, TheFilesAreCheckedAsThePhaseReadsThem)
{
    // A row plants a fault in the contour file or the material file and says whether the phase
    // notices it. A prepare call reports both; a calculate call at state 100 reports the material
    // file and ignores the contour file. The prepare message adds why the material file is read,
    // namely a host table length of 0.
    const struct {
        std::int32_t state;
        std::string contour_fault;
        std::string material_fault;
        const char* message;  // null: the call goes ahead
    } rows[] = {
        {0, "bar.crs: cannot open the file", "", "argument 26, contour file: bar.crs: cannot open the file"},
        {0, "", "material.reo: line 3: the name of material 1",
         "material.reo: line 3: the name of material 1 (read because argument 29, the host table length, is 0)"},
        {100, "", "material.reo: cannot open the file", "material.reo: cannot open the file"},
        {100, "bar.crs: cannot open the file", "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.state) + " " + row.contour_fault + row.material_fault);
        rec.calls.clear();
        rec.section_file_fault = row.contour_fault;
        rec.material_file_fault = row.material_fault;
        // The seam is built again after the faults are set, so the fakes in use are those of this
        // row.
        driver_state().seam = rec.seam();
        HostCall call;
        call.state = row.state;
        testing::internal::CaptureStderr();
        call.run();
        const std::string err = testing::internal::GetCapturedStderr();
        if (row.message) {
            EXPECT_NE(err.find(row.message), std::string::npos) << err;
            EXPECT_EQ(call.result, 1);
            EXPECT_EQ(call.state, row.state);
            // The one recorded call is the message to the host; the check of the files runs before
            // INIELEM and the rest of the phase.
            EXPECT_EQ(rec.calls.size(), 1u);
        } else {
            EXPECT_EQ(call.result, 0);
            // The calculate call ran through to the end: 1000 is the state of a finished task.
            EXPECT_EQ(call.state, 1000);
        }
    }

    // A calculate call with reals that a prepare call refuses.
    rec.calls.clear();
    // The faults of the last row are removed, so what follows depends on the arguments alone.
    rec.section_file_fault.clear();
    rec.material_file_fault.clear();
    driver_state().seam = rec.seam();
    HostCall call;
    call.state = 100;
    // In a prepare call these three values would be refused: process type 0, velocity 0 and a
    // negative process length. A calculate call must ignore them.
    call.process_type = 0;
    call.real[6] = 0.0;
    call.real[12] = -1.0;
    call.run();
    EXPECT_EQ(call.result, 0);
    // Third after INIELEM and the material choice, the load of the store shows that the call got
    // past its checks. at() throws when the list is shorter, where [] would read past its end.
    EXPECT_EQ(rec.calls.at(2), "READ_TK3");
}

// A section-field depth of 1 or more switches the field on, which holds its 0
// on contour 3 and shapes a single die: a prepare call on a file of fewer
// contours, or of two dies, is refused naming argument 17; a depth below 1
// leaves the field off and a calculate call reads no contour file.
TEST_F(RunCall, ASectionFieldNeedsAThirdContourAndASingleDie)
{
    // Text of the refusal up to the number of contours, which a row appends: "2" for a file with
    // two contours.
    const std::string few = "needs a contour 3 to hold its 0, and the contour file \"bar.crs\" holds ";
    const std::string two_dies = "which shapes a single die; with two dies (process type ";
    // The rows approach the switch from both sides: depth 1.0 with two contours is refused, 0.99
    // with the same file is taken, and 1.0 with three contours is taken. Types 3, 4 and 6 are
    // refused even with enough contours, while type 3 with depth 0.5 passes because the field
    // stays off.
    const struct {
        std::int32_t state, process_type;
        double depth;
        std::int32_t contours;
        std::string refusal;  // a part of it; empty: taken
    } rows[] = {
        {0, 2, 1.0, 2, few + "2"},    {0, 2, 25.0, 1, few + "1"}, {0, 2, 1.0, 3, ""},
        {0, 2, 0.99, 2, ""},          {100, 2, 1.0, 2, ""},       {0, 3, 1.0, 3, two_dies + "3)"},
        {0, 4, 1.0, 4, two_dies + "4)"}, {0, 6, 2.0, 3, two_dies + "6)"}, {0, 3, 0.5, 3, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.state) + ", type " + std::to_string(row.process_type) + ", depth " +
                     std::to_string(row.depth) + ", " + std::to_string(row.contours) + " contours");
        rec.calls.clear();
        rec.section_contour_count = row.contours;
        driver_state().seam = rec.seam();
        HostCall call;
        call.state = row.state;
        call.process_type = row.process_type;
        // Without a middle zone the two-die rows would meet the lower limit of argument 15, and
        // the test could not tell whether argument 17 was judged.
        if (row.process_type != 2)
            call.real[15] = 10.0;  // the middle zone of two dies
        call.real[17] = row.depth;
        testing::internal::CaptureStderr();
        call.run();
        const std::string err = testing::internal::GetCapturedStderr();
        if (!row.refusal.empty()) {
            EXPECT_EQ(call.result, 1);
            EXPECT_EQ(call.state, row.state);
            // Both kinds of refusal begin with this text; the row's own part, checked next,
            // separates too few contours from two dies.
            EXPECT_NE(err.find("RUNCPP refuses the call: argument 17, section-field depth = "), std::string::npos)
                << err;
            EXPECT_NE(err.find(row.refusal), std::string::npos) << err;
            // Only the message to the host is recorded, so the refusal came before the first step
            // of the phase.
            EXPECT_EQ(rec.calls.size(), 1u);
        } else {
            EXPECT_EQ(call.result, 0) << err;
        }
    }
}

// One shape, one verdict: a prepare call under two dies (process type 3, a
// middle zone of r 9 mm and a container of r 12 mm), without and with a lower
// die's edge radius of 0.3 mm, checked with the library's own section checks,
// is taken or refused alike whether the straight sides of its profile are
// one segment each or cut into 2, 4 or 8.  An equilateral triangle of sides
// 8 mm (its wall the largest circle inside it, 4.62 mm), a square of 8 mm and
// a hexagon of sides 4 mm are taken; a strip 8 x 0.3 mm, whose wall the mesh
// resolves, is taken, but not the radius above a third of its wall; a
// channel 12 x 8 mm of 0.3 mm walls, thinner than the mesh resolves, and a
// wedge of 20 degrees are refused.
TEST_F(RunCall, OneShapeGetsOneVerdictWhateverTheSegmentsOfItsSides)
{
    // Corners of a regular polygon around (50, 50), counterclockwise from the top. A side s of an
    // n-gon lies on a circle of radius s / (2 sin(pi / n)): the triangle of 8 mm gets 8 / 1.732 =
    // 4.62 mm, the square 5.66 mm and the hexagon of 4 mm exactly its side, 4 mm.
    const auto regular = [](int sides, double side) {
        const double r = side / (2.0 * std::sin(std::numbers::pi / sides));
        std::vector<std::pair<double, double>> corners;
        for (int k = 0; k < sides; ++k) {
            const double a = std::numbers::pi / 2.0 + 2.0 * std::numbers::pi * k / sides;
            corners.emplace_back(50.0 + r * std::cos(a), 50.0 + r * std::sin(a));
        }
        return corners;
    };
    // The wedge has two legs of 12 mm, 10 degrees to either side of its axis, which gives a half
    // width of 2.08 mm and a depth of 11.82 mm. With its tip at (44, 50) it stays within the 9 mm
    // circle around (50, 50).
    const double half_width = 12.0 * std::sin(10.0 * std::numbers::pi / 180.0);
    const double depth = 12.0 * std::cos(10.0 * std::numbers::pi / 180.0);
    const std::string wall = "argument 26, contour file: bar.crs: the workpiece (name \"WPIECE\") has a wall 0.3 mm thick";
    // A shape carries two expected verdicts because the radius can change the answer: the strip
    // passes without one, but 0.3 mm exceeds a third of its wall, 0.3 / 3 = 0.1 mm. The channel
    // and the wedge fail on the contour file itself, so their text is the same in both columns.
    const struct {
        const char* shape;
        std::vector<std::pair<double, double>> corners;
        std::string without, with;  // the refusal (a start of it) without and with the radius; empty: taken
    } shapes[] = {
        {"triangle", regular(3, 8.0), "", ""},
        {"square", regular(4, 8.0), "", ""},
        {"hexagon", regular(6, 4.0), "", ""},
        {"strip 8 x 0.3", {{46, 49.85}, {54, 49.85}, {54, 50.15}, {46, 50.15}}, "",
         "argument 14, first edge radius = 0.3, must be from 0 to 0.1"},
        {"channel of 0.3 mm walls",
         {{44, 46}, {56, 46}, {56, 54}, {55.7, 54}, {55.7, 46.3}, {44.3, 46.3}, {44.3, 54}, {44, 54}}, wall, wall},
        {"wedge of 20 degrees", {{44, 50}, {44 + depth, 50 - half_width}, {44 + depth, 50 + half_width}},
         "argument 26, contour file: bar.crs: the workpiece (name \"WPIECE\") has a corner of 20 degrees at (44, 50); "
         "the model takes corners from 30 degrees on",
         "argument 26, contour file: bar.crs: the workpiece (name \"WPIECE\") has a corner of 20 degrees at (44, 50); "
         "the model takes corners from 30 degrees on"},
    };
    // Source of the real section checks; the steps of the prepare phase stay fakes, so a verdict
    // comes from the checks and not from meshing.
    const kalvix::driver::DriverSeam library = kalvix::driver::library_seam();
    ScratchDir dir;
    for (const auto& shape : shapes)
        for (const int segments : {1, 2, 4, 8}) {
            std::string text = "contour WPIECE\n";
            // Corner k is joined to corner k + 1, and the modulo joins the last corner to the
            // first, so the outline closes without repeating a point.
            for (std::size_t k = 0; k < shape.corners.size(); ++k) {
                const auto [ax, ay] = shape.corners[k];
                const auto [bx, by] = shape.corners[(k + 1) % shape.corners.size()];
                // Writes two points for a segment, its start and its middle. With 1 segment t runs
                // over 0 and 0.5, with 2 over 0, 0.25, 0.5 and 0.75. The end of the side, t = 1,
                // is left out because the next side begins with it.
                for (int j = 0; j < 2 * segments; ++j) {
                    const double t = j / (2.0 * segments);
                    // std::to_string keeps six decimals, so points on a slanted side can lie off
                    // the line by about half a millionth of a millimetre. The verdict must not
                    // depend on such deviations, which differ with the number of segments.
                    text += "point " + std::to_string(ax + t * (bx - ax)) + " " + std::to_string(ay + t * (by - ay)) + "\n";
                }
            }
            // The circles around the same centre are the middle zone and the container. The file
            // is called "bar.crs" because the unchanged host call names that contour file.
            testing_support::write_contour_file("bar.crs", text + "contour TOOL1\ncircle 50 50 9 48\ncontour TOOL2\n"
                                                                  "circle 50 50 12 48\n");
            for (const double radius : {0.0, 0.3}) {
                SCOPED_TRACE(std::string(shape.shape) + ", " + std::to_string(segments) + " segments a side, edge radius " +
                             std::to_string(radius));
                // Starts from the recorder's fakes and replaces the four functions that read the
                // section. The fake wall and extent would give the same answer for all shapes, so
                // the real ones have to measure the file just written.
                kalvix::driver::DriverSeam seam = rec.seam();
                seam.section_file_fault = library.section_file_fault;
                seam.section_wall = library.section_wall;
                seam.section_extent = library.section_extent;
                seam.section_contour_count = library.section_contour_count;
                driver_state().seam = seam;
                HostCall call;
                call.process_type = 3;
                // The allowed process length depends on the extent e of the profile, a tenth to
                // ten times 2.5 e + 5 mm. A length of 20 mm satisfies this for extents up to 78
                // mm, so argument 12 never decides the verdict here.
                call.real[12] = 20.0;
                call.real[14] = radius;
                // Process type 3 needs a middle zone above the lower limit of argument 15.
                call.real[15] = 10.0;
                testing::internal::CaptureStderr();
                call.run();
                const std::string err = testing::internal::GetCapturedStderr();
                const std::string& refusal = radius > 0.0 ? shape.with : shape.without;
                // The format has no line end of its own: a refusal already ends with one, and the
                // word for an accepted call brings its own.
                std::printf("%s, %d segments a side, edge radius %g: %s", shape.shape, segments, radius,
                            err.empty() ? "taken\n" : err.c_str());
                if (refusal.empty()) {
                    EXPECT_EQ(call.result, 0) << err;
                } else {
                    EXPECT_EQ(call.result, 1);
                    // Only the start is compared, since the rest of the message goes on with
                    // details the table does not list.
                    EXPECT_EQ(err.rfind("RUNCPP refuses the call: " + refusal, 0), 0u) << err;
                }
                // Cleans the state between the combinations, so a verdict cannot depend on the
                // call before; the seam is put in again at the top of the loop.
                driver_state().reset();
            }
        }
}

// The values at the edges of the rules are taken.
TEST_F(RunCall, TheCheckTakesTheValuesAtTheEdgesOfItsRules)
{
    // Counterparts of the refusals: values on a limit, or just inside it, must pass. The task name
    // with trailing blanks is 60 characters long, yet a store's name takes at most 59, so the
    // blanks must not count. The process lengths 3 and 300 are the two ends of the range for the
    // full length of 30 mm.
    const struct {
        const char* what;
        std::function<void(HostCall&)> change;
    } rows[] = {
        {"process type 1", [](HostCall& c) { c.process_type = 1; }},
        {"process type 9", [](HostCall& c) { c.process_type = 9; }},
        {"the smallest velocity", [](HostCall& c) { c.real[6] = 1e-300; }},
        {"negative temperatures and depth", [](HostCall& c) { c.real[7] = c.real[8] = c.real[17] = -5.0; }},
        {"lengths and friction of 0",
         [](HostCall& c) {
             // Velocity and process length, 6 and 12, are left out because they must be above 0;
             // 7, 8 and 17 have the row before, where they are even negative.
             for (int k : {9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23})
                 c.real[k] = 0.0;
         }},
        {"a friction of 1", [](HostCall& c) { c.real[11] = 1.0; }},
        {"a process length of a tenth of the full profile length", [](HostCall& c) { c.real[12] = 3.0; }},
        {"a process length of ten times the full profile length", [](HostCall& c) { c.real[12] = 300.0; }},
        {"a middle zone of 0 for two zones", [](HostCall& c) { c.process_type = 5; }},
        {"an edge radius of a third of the profile's wall under two dies",
         [](HostCall& c) {
             // Type 6 has two dies, so it needs a middle zone, and the radius is exactly a third
             // of the fake wall of 10 mm: the limit itself belongs to the allowed range.
             c.process_type = 6;
             c.real[15] = 10.0;
             c.real[14] = 10.0 / 3.0;
         }},
        {"an edge radius of the profile's wall under a single die", [](HostCall& c) { c.real[14] = 10.0; }},
        {"texts of 59 and 60 characters",
         [](HostCall& c) {
             // The two limits differ: a task name may fill 59 characters because it names the
             // store, while a contour file name may fill all 60.
             c.task_name = std::string(59, 't');
             c.contour_file = std::string(60, 'c');
         }},
        {"a task name with trailing blanks", [](HostCall& c) { c.task_name = "bar" + std::string(57, ' '); }},
        {"a host table longer than its counts need",
         [](HostCall& c) {
             // The counts need 14 values and 15 are passed; the surplus 7.0 is tolerated. The last
             // value needed, 1e-9, shows that a flow stress only has to be above 0.
             c.header[4] = c.header[5] = c.header[6] = 2;
             c.table = {0.0, 1.0, 0.01, 100.0, 20.0, 600.0, 57.0, 57.0, 57.0, 57.0, 57.0, 57.0, 57.0, 1e-9, 7.0};
             c.table_length = 15;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HostCall call;
        row.change(call);
        testing::internal::CaptureStderr();
        call.run();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(call.result, 0) << err;
        EXPECT_EQ(call.state, 100);
    }
}

TEST_F(RunCall, WorkDirIsTheDirectoryWithItsSeparatorOrBlankWhenThatDoesNotFit)
{
    // 59 characters, the longest directory that fits: with its separator it fills the 60 of the
    // field.
    const std::string dir59 = "/" + std::string(58, 'd');
    // One character more makes 61 with the separator. The field must then be blank, not cut, since
    // a shortened path could name a different directory.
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
        // Installs the fakes again once the directory of this row is set.
        driver_state().seam = rec.seam();
        HostCall call;
        call.run();
        EXPECT_EQ(task.work_dir.trimmed(), row.work_dir);
    }
}

TEST_F(RunCall, SetUpClearsTheHostFlagsAndSetsTheFixedModes)
{
    // The rows show that the flag comes from one byte, not from the whole value: 255 has all bits
    // of its first byte set and reads as -1 in a signed byte, while 256 has a first byte of 0 and
    // reads as off although the value is not 0.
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
        // Old values are planted first, as an earlier call might leave them; without them the
        // checks below would also pass if the set-up cleared nothing.
        task.host_messages = 1;
        task.stop_code = 1;
        task.mesh_level = 2;
        driver_state().tool.body = 2;
        kalvix::driver::CallArguments args;
        args.process_type = row.process_type;
        args.state = 57;
        // Takes the byte at the lowest address, which on a little-endian machine holds the low
        // eight bits of the value.
        args.heat_byte = *reinterpret_cast<const std::int8_t*>(&row.heat);
        std::int32_t result = 0;
        kalvix::driver::SET_UP_CALL(driver_state(), args, result);
        // The set-up leaves the result at 1, the value of a refused call, although it started from
        // 0 here. A full call therefore has to set it to 0 later on its way to success.
        EXPECT_EQ(result, 1);
        // The state passed by the host becomes the level of the task.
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
    // 99 and -5 stand beside 0 to show that states below 100 all prepare, up to the last value
    // before the calculate range.
    for (std::int32_t state : {0, 99, -5}) {
        SCOPED_TRACE("state " + std::to_string(state));
        rec.calls.clear();
        HostCall call;
        call.state = state;
        EXPECT_EQ(call.run(), 0);
        // There is a single store, at the very end and with handover 1, so the viewer never sees a
        // half-prepared task. INIELEM and the material come before the section is meshed, and the
        // 3D grid is built last.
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
    // The fake load applies this to the task, so the values count as read from the store: a level
    // inside the calculate range and a surface value that the run must carry to the nodes.
    rec.stored = [](ExtrusionTask& t) {
        t.level = 200;
        t.surface_value = 12.5;
    };
    // The fake solver reports these changes one after the other. The change 1.0 asks for another
    // pass and 0.0 ends the loop, so the loop runs twice.
    rec.speed_changes = {1.0, 0.0};
    HostCall call;
    call.state = 100;
    EXPECT_EQ(call.run(), 0);
    // Reads as the load, two equal passes of four steps with a store at level 200, and a closing
    // part that raises the level to 1000. In the closing part PNORM runs before REOLOG_AVER, the
    // reverse of the order within a pass. The handover stays 0 throughout.
    const std::vector<std::string> expected = {
        "INIELEM",     "material", "READ_TK3",
        "REOLOG_AVER", "PNORM",    "SOLVER",   "REOLOG", "WRITE_TK3 level 200 handover 0",
        "REOLOG_AVER", "PNORM",    "SOLVER",   "REOLOG", "WRITE_TK3 level 200 handover 0",
        "PNORM",       "REOLOG_AVER", "INT_MAIN", "WRITE_TK3 level 1000 handover 0",
    };
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.state, 1000);
    // The counter is one ahead of the two passes that ran.
    EXPECT_EQ(task.step, 3);
    // The start values of the loop.
    EXPECT_EQ(task.slide_frac, 0.05000000074505806);
    // The start fraction is the float 0.05 widened to double, and the rest is its complement, so
    // the two add up to 1.
    EXPECT_EQ(task.slide_rest, 1.0 - 0.05000000074505806);
    // The stored surface value of 12.5 must reach the three surface nodes; it is exact in float,
    // so equality can be asked for.
    for (std::int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(driver_state().workpiece.surfNode(k).surfValue, 12.5f);
}

// A calculate call on a finished task starts from the node values of the
// model built again from the loaded task, as the first calculate call started
// from those of the prepared store, when that model is the stored one node
// for node; otherwise from the stored solution, with a message.  The build
// works on a copy of the task, which it changes.
TEST_F(RunCall, ACalculateCallOnAFinishedTaskStartsFromThePreparedModel)
{
    using kalvix::model::Grid3D;
    // One wedge of 15 nodes, every node holding the values given.
    const auto wedge = [](Mesh3D& mesh, float vz, float flow, float divisor) {
        // Starts from an empty mesh so that nothing of the grid built before survives; the same
        // function makes the stored and the rebuilt model, which are therefore equal node for node
        // until a row changes one.
        mesh = Mesh3D{};
        Grid3D& g = mesh.grid;
        g.elemCount = 1;
        g.nodeCount = 15;
        g.elemNodes = 15;
        g.cornerCount = 6;
        g.elemCorners = 6;
        g.coord.assign(15);
        g.nodeCode.assign(15, 0);
        g.conn.assign(15, 1, 0);
        mesh.result.assign(15);
        // Coordinates, codes and connections vary from node to node, so a change to a single one
        // can be detected. The first six nodes, as many as the wedge has corners, get another code
        // than the other nine.
        for (std::int32_t i = 1; i <= 15; ++i) {
            g.coord(i) = {0.1 * i, 0.2 * i, 0.3 * i};
            g.nodeCode(i) = static_cast<std::int8_t>(i <= 6 ? 65 : 1);
            g.conn(i, 1) = i;
            mesh.result(i).vz = vz;
            mesh.result(i).flowStress = flow;
            mesh.result(i).rateDivisor = divisor;
        }
        mesh.surfCount = 3;
        mesh.surfNode.assign(3);
    };
    // The first row leaves the rebuilt grid alone; the others alter one thing: a coordinate by the
    // smallest possible step, a code, the order of two nodes in the element, or the count. Any of
    // these must lead back to the stored solution, so the comparison has no tolerance.
    const struct {
        const char* built;
        std::function<void(Grid3D&)> change;
        bool prepared_start;
    } rows[] = {
        {"the stored model", [](Grid3D&) {}, true},
        {"a node elsewhere by the last bit", [](Grid3D& g) { g.coord(9).z = std::nextafter(g.coord(9).z, 9.0); },
         false},
        {"a node of another code", [](Grid3D& g) { g.nodeCode(8) = 2; }, false},
        {"an element of other nodes", [](Grid3D& g) { std::swap(g.conn(7, 1), g.conn(8, 1)); }, false},
        {"a node fewer", [](Grid3D& g) { g.nodeCount = 14; }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.built);
        rec.calls.clear();
        rec.speed_changes = {0.0};
        kalvix::driver::DriverSeam seam = rec.seam();
        // This lambda replaces the recorder's fake, so it has to record its own name for the order
        // check below.
        seam.read_tk3 = [&](ExtrusionTask& t, Mesh3D& mesh, const auto&, const auto&) {
            rec.calls.push_back("READ_TK3");
            wedge(mesh, -40.0f, 2.0f, 0.125f);  // the stored solution
            t.level = 1000;
            t.top_zone_length = 30.0;
        };
        // Stands for the rebuild. It changes the zone length from 30 to 45 in the task it is
        // given; the real task record must still say 30 at the end, which proves that the rebuild
        // got a copy.
        seam.gen_gr3d = [&](Mesh3D& mesh, ExtrusionTask& t, const auto&) {
            rec.calls.push_back("GEN_GR3D body " + std::to_string(mesh.body));
            wedge(mesh, -10.0f, 3.0f, 4.0f);  // the prepared start
            // The change is applied after the wedge is built, so it touches the rebuilt model and
            // never the stored one.
            row.change(mesh.grid);
            t.top_zone_length = 45.0;
        };
        float vz = 0.0f, flow = 0.0f, divisor = 0.0f;
        // Copies the values of the last node, 15, as the solver finds them, because later steps
        // might change the mesh before the test could look. The speed change of 0 ends the loop
        // after this one pass.
        seam.solver = [&](Mesh3D& mesh, ExtrusionTask& t, const auto&, const auto&) {
            rec.calls.push_back("SOLVER");
            vz = mesh.result(15).vz;
            flow = mesh.result(15).flowStress;
            divisor = mesh.result(15).rateDivisor;
            t.speed_change = 0.0;
        };
        driver_state().seam = seam;
        HostCall call;
        call.state = 1000;
        testing::internal::CaptureStderr();
        EXPECT_EQ(call.run(), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(call.state, 1000);
        EXPECT_EQ(call.result, 0);
        // An ASSERT because the copy of the first five entries would otherwise run past the end of
        // the list.
        ASSERT_GE(rec.calls.size(), 5u);
        // Only the start is compared: the rebuild must fall between the load and the first step of
        // the loop.
        const std::vector<std::string> start(rec.calls.begin(), rec.calls.begin() + 5);
        const std::vector<std::string> expected = {"INIELEM", "material", "READ_TK3", "GEN_GR3D body 1",
                                                   "REOLOG_AVER"};
        EXPECT_EQ(start, expected);
        // Still the stored 30.0, not the 45.0 that the rebuild wrote to its copy.
        EXPECT_EQ(task.top_zone_length, 30.0);
        if (row.prepared_start) {
            EXPECT_EQ(vz, -10.0f);
            EXPECT_EQ(flow, 3.0f);
            EXPECT_EQ(divisor, 4.0f);
            // A successful prepared start is silent; the message is kept for the fallback to the
            // stored solution.
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(vz, -40.0f);
            EXPECT_EQ(flow, 2.0f);
            EXPECT_EQ(divisor, 0.125f);
            EXPECT_NE(err.find("RUNCPP: the model rebuilt from the task store \"bar\" is not the stored one"),
                      std::string::npos)
                << err;
        }
    }
}

TEST_F(RunCall, ACalculateCallWithoutAStoredTaskRunsNoStep)
{
    // Two ways to have no task: the store cannot be read, or it loads but holds no workpiece. They
    // must give different messages, as the second one means that no prepare call has stored
    // anything.
    const struct {
        kalvix::taskfile::TaskLoad load;
        bool workpiece;
        const char* message;
    } rows[] = {
        {kalvix::taskfile::TaskLoad::no_store, true,
         "RUNCPP refuses the call: the task store \"bar\" cannot be read (missing or unreadable): nothing is "
         "calculated"},
        {kalvix::taskfile::TaskLoad::loaded, false,
         "RUNCPP refuses the call: the task store \"bar\" holds no workpiece (no prepare call stored one): nothing "
         "is calculated"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        rec.calls.clear();
        rec.load = row.load;
        rec.load_workpiece = row.workpiece;
        // What an earlier prepare call left in memory is no task to run.
        Recorder::small_workpiece(driver_state().workpiece);
        // The seam is renewed after the load result is set; the workpiece planted above stays in
        // the state and must not be mistaken for a loaded one.
        driver_state().seam = rec.seam();
        HostCall call;
        call.state = 150;
        testing::internal::CaptureStderr();
        call.run();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(row.message), std::string::npos) << err;
        EXPECT_EQ(call.result, 1);
        // The refusal leaves argument 3 at 150, although the load had already been tried.
        EXPECT_EQ(call.state, 150);
        // The refusal to the host's document, as every refusal.
        const std::vector<std::string> expected = {"INIELEM", "material", "READ_TK3",
                                                   std::string("sync ") + row.message};
        EXPECT_EQ(rec.calls, expected);
    }
}

// A stop in the load of a damaged store, a model that the check of the
// prepare call would not have stored, or a stop in the model built again for
// a finished task comes back to the call: it is refused with the stop's or
// the check's text, no step runs, and the driver's records are those at
// library load.
TEST_F(RunCall, AStopInTheLoadOrThePreparedStartIsARefusal)
{
    // The fault text that the model check returns; the refusal has to repeat it in full after
    // naming the store.
    const std::string folded = "wedges whose Jacobian is not positive throughout: element 7 at its integration "
                               "point 3 of 42, (50, 51, 112), where its Jacobian is -0.25 (1 wedges)";
    // The three rows stop ever later in the call: during the load, at the check of the loaded
    // model, and in the rebuild for a finished task. The number of builds tells them apart: 0 for
    // the first two, since the check must come before the rebuild, and 1 for the third.
    const struct {
        const char* where;
        std::int32_t level;  // of the stored task
        bool load_stops;
        std::string model_fault;
        std::string message;
        int builds;  // of the prepared start
    } rows[] = {
        {"the load", 100, true, "", "bar: the stored grid", 0},
        {"the model check", 1000, false, folded, "the store \"bar\" holds a model that cannot be solved: " + folded,
         0},
        {"the prepared start", 1000, false, "", "GEN_GR3D: JOIN_GR3D", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        rec.calls.clear();
        kalvix::driver::DriverSeam seam = rec.seam();
        // The workpiece is filled before the stop, as a load that breaks off halfway would leave
        // it. The last check of the loop shows that these remains are cleared away.
        seam.read_tk3 = [&](ExtrusionTask& t, Mesh3D& mesh, const auto&, const auto&) {
            rec.calls.push_back("READ_TK3");
            Recorder::small_workpiece(mesh);
            t.level = row.level;
            // The stop has to come back to the driver as a refusal; if it ended the process, the
            // host would go down with it.
            if (row.load_stops)
                platform::fatal_stop("bar: the stored grid does not hold together: node 3");
        };
        // Stops whenever it is reached; the first two rows pass only because the call never gets
        // here.
        seam.gen_gr3d = [&](Mesh3D&, ExtrusionTask&, const auto&) {
            rec.calls.push_back("GEN_GR3D");
            platform::fatal_stop("GEN_GR3D: JOIN_GR3D: nodes 4 and 9 both meet node 2");
        };
        // An empty text means that the model has no fault, as in the first and third rows.
        seam.stored_model_fault = [&](const Mesh3D&) { return row.model_fault; };
        driver_state().seam = seam;
        HostCall call;
        call.state = row.level;
        testing::internal::CaptureStderr();
        call.run();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.state, row.level);
        // The common part of the message is followed by the row's own text, so stops and check
        // faults reach the host in the same form.
        EXPECT_NE(err.find("RUNCPP refuses the call: the stored task cannot be calculated: " + row.message),
                  std::string::npos)
            << err;
        EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "SOLVER"), 0);
        EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "GEN_GR3D"), row.builds);
        // The workpiece put in by the fake load is gone, so a later call cannot take it for a
        // valid model.
        EXPECT_EQ(driver_state().workpiece.grid.nodeCount, 0);
    }
}

// The material choice with the library's own routines: entry 1 of the table
// that "material.reo" extends, or the host's table.
TEST(RunCallMaterial, BuiltInEntryOneOrTheHostTable)
{
    // The material routine reads "material.reo" by its relative name, so the test file is copied
    // under that name.
    ScratchDir dir;
    std::filesystem::copy_file(testing_support::data_file("kalvix/material-two.reo"), "material.reo");
    ExtrusionTask& task = kalvix::elements::task_record();
    // A length of 0 or below means that the host passes no table, and entry 1 is used; -3 shows
    // that a negative length is not treated as an error.
    for (std::int32_t length : {0, -3, 14}) {
        SCOPED_TRACE("table length " + std::to_string(length));
        driver_state().reset();
        Recorder rec;
        // Only INIELEM and the material choice are the library's own; the other steps stay fakes,
        // so the call needs no real section or mesh. This test has no fixture and does the reset
        // and the seam itself.
        kalvix::driver::DriverSeam fakes = rec.seam();
        fakes.inielem = kalvix::driver::library_seam().inielem;
        fakes.material = kalvix::driver::library_seam().material;
        driver_state().seam = fakes;
        // Marks that show who wrote the fields: the built-in entry must replace 7 by 1 and 3.5 by
        // 43.0, whereas the host table must leave both untouched.
        task.material_source = 7;
        task.law.law_A = 3.5;

        HostCall call;
        call.table_length = length;
        // The values follow the order of the host's arguments, in which heat3, argument 32, comes
        // before heat2. They must arrive as law_therm(1) = 31.5, law_therm(3) = 32.5 and
        // law_therm(2) = 33.5, so a mix-up of the last two would show.
        call.heat1 = 31.5;
        call.heat3 = 32.5;
        call.heat2 = 33.5;
        if (length > 0) {
            call.header[4] = call.header[5] = call.header[6] = 2;
            call.table = {0.0, 1.0, 0.01, 100.0, 20.0, 600.0, 57.0, 57.0, 57.0, 57.0, 57.0, 57.0, 57.0, 57.0};
        }
        call.run();
        const kalvix::elements::MaterialLaw& law = task.law;
        // The temperature limit is the same on both paths, which is why it is checked before the
        // branch.
        EXPECT_EQ(law.law_temp_limit, 1200.0);
        if (length <= 0) {
            EXPECT_EQ(task.material_source, 1);
            // The name field is compared with its padding to 25 characters.
            EXPECT_EQ(law.law_name.view(), "ALUMINIUM, 99%           ");
            EXPECT_EQ(law.law_model, 1);
            EXPECT_EQ(law.law_A, 43.0);
        } else {
            EXPECT_EQ(task.material_source, 7);
            EXPECT_EQ(law.law_name.view(), "Brevola material db      ");
            // Model 2 marks the law taken from a table, model 1 the one of the built-in entry.
            EXPECT_EQ(law.law_model, 2);
            EXPECT_EQ(law.law_therm(1), 31.5);
            EXPECT_EQ(law.law_therm(3), 32.5);
            EXPECT_EQ(law.law_therm(2), 33.5);
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(law.law_therm_aux(k), 0.0);
            EXPECT_EQ(law.law_A, 3.5);
            // Two values on each of the three axes give 2 x 2 x 2 = 8 nodes; the six axis values
            // of the 14 are not counted.
            EXPECT_EQ(law.law_node_count, 8);
        }
    }
    // The seam of the last pass came from a recorder that no longer exists, so the state is reset
    // here, as no TearDown does it.
    driver_state().reset();
}

}  // namespace
