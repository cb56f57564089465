// The cross-section contour file: slots by name, the counts it reports, the
// contours it hands on, and the files it refuses.
#include "kalvix/exports.hpp"
#include "kalvix/model/contour_file.hpp"

#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using kalvix::model::ContourSlots;
using kalvix::model::contour_file_state;
using kalvix::model::CRS_TO_CONT;
using kalvix::model::R_FILE_CRS;
using testing_support::ScratchDir;
using testing_support::write_contour_file;
using testing_support::write_contour_fixture;

struct Counts {
    // No case expects -1, so an output that the reader leaves unset fails its comparison. The
    // order of the fields is that of the expected triples: {3, 1, 0} is count 3, layout 1, tool4
    // 0.
    std::int32_t count = -1, layout = -1, tool4 = -1;
};

Counts read(const std::string& file, ContourSlots& slots)
{
    Counts c;
    R_FILE_CRS(file.data(), static_cast<std::int32_t>(file.size()), c.count, c.layout, c.tool4, slots);
    return c;
}

std::string name_of(const kalvix::model::ContourFileEntry& e) { return std::string(e.name.data(), 6); }

// The fixtures' squares lie side by side, 10 apart: the first x tells them apart.
float first_x(const ContourSlots& slots, int slot) { return slots[static_cast<std::size_t>(slot - 1)].x(1); }

TEST(ContourFile, SlotsFollowTheNames)
{
    struct Case {
        const char* fixture;
        Counts expected;
        std::vector<float> slot_x;  // first x of slots 1..
    };
    // Slot 1 is for WPIECE and the tools follow by number, whatever their order in the file. The
    // contour with first x 41 lands in slot 5 when five are present but in slot 4 when the one
    // with 31 is absent, so no gap is left.
    const Case cases[] = {
        {"slots-unordered", {3, 1, 0}, {1, 11, 21}},
        {"slots-four-before-three", {5, 2, 1}, {1, 11, 21, 31, 41}},
        {"slots-no-three", {4, 1, 1}, {1, 11, 21, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScratchDir dir;
        // The reader keeps its table of names between calls, so each case has to start from an
        // empty one.
        contour_file_state().reset();
        write_contour_fixture("sect.crs", c.fixture);
        ContourSlots slots;
        const Counts got = read("sect.crs", slots);
        EXPECT_EQ(got.count, c.expected.count);
        EXPECT_EQ(got.layout, c.expected.layout);
        EXPECT_EQ(got.tool4, c.expected.tool4);
        for (std::size_t s = 0; s < c.slot_x.size(); ++s)
            EXPECT_EQ(first_x(slots, static_cast<int>(s + 1)), c.slot_x[s]) << "slot " << s + 1;
        EXPECT_EQ(name_of(slots[0]), "WPIECE");
    }
}

TEST(ContourFile, NamesOutsideTheRulesAndUntouchedSlots)
{
    ScratchDir dir;
    contour_file_state().reset();
    // "TOOL" has no fifth character, "WPIECX" is not the workpiece.
    write_contour_file("sect.crs", "contour TOOL\nsquare 1 1 9 9\ncontour WPIECX\nsquare 11 1 19 9\n"
                                   "contour AAAA2\nsquare 21 1 29 9\n");
    ContourSlots slots;
    slots[0].point_count = 77;
    const Counts got = read("sect.crs   ", slots);  // trailing blanks of the name field
    EXPECT_EQ(got.count, 3);
    EXPECT_EQ(slots[0].point_count, 77);  // no workpiece: slot 1 keeps what it held
    // The fifth character of AAAA2 decides: 2 leads to slot 3, as it does for TOOL2.
    EXPECT_EQ(first_x(slots, 3), 21.0f);
    EXPECT_EQ(slots[1].point_count, 0);
}

TEST(ContourFile, NamesSurviveAFileWithoutNames)
{
    ScratchDir dir;
    contour_file_state().reset();
    ContourSlots slots;
    write_contour_fixture("sect.crs", "no-names");
    read("sect.crs", slots);
    EXPECT_EQ(slots[0].point_count, 0);  // a fresh reader has no names: nothing placed

    write_contour_fixture("named.crs", "slots-unordered");  // TOOL2, WPIECE, TOOL1
    read("named.crs", slots);
    // Fresh slots, so that what they hold can only come from this read: contour 1 takes TOOL2 and
    // goes to slot 3 with 8 points, contour 2 takes WPIECE and goes to slot 1 with 48.
    ContourSlots again;
    read("sect.crs", again);  // its contours take the names TOOL2 and WPIECE
    EXPECT_EQ(again[2].point_count, 8);
    EXPECT_EQ(again[2].x(1), 45.0f);
    EXPECT_EQ(again[0].point_count, 48);
    EXPECT_EQ(again[1].point_count, 0);  // entry 3 ("TOOL1") lies past this file's count
}

TEST(ContourFile, NameLengthIsTheGivenLength)
{
    ScratchDir dir;
    contour_file_state().reset();
    write_contour_fixture("a.crs", "square-tool1");
    // The length 5 ends the name before XYZ. A reader that ran on would look for a.crsXYZ, which
    // was not written. The call below is direct because read() passes the full size.
    const std::string field = "a.crsXYZ";
    Counts c;
    ContourSlots slots;
    R_FILE_CRS(field.data(), 5, c.count, c.layout, c.tool4, slots);
    EXPECT_EQ(c.count, 2);
}

TEST(ContourFile, FixtureSizeAndWidenedPoints)
{
    ScratchDir dir;
    contour_file_state().reset();
    write_contour_fixture("sect.crs", "square-tool1");
    EXPECT_EQ(testing_support::read_bytes("sect.crs").size(), 470u);

    write_contour_file("tenth.crs", "contour WPIECE\npoint 0.1 1\npoint 2 1\npoint 2 2\npoint 1 2\n");
    ContourSlots slots;
    read("tenth.crs", slots);
    kalvix::contour::Contour2D c;
    // Contours are numbered from 1 here, so this is slots[0], the workpiece. Its 4 points make 2
    // segments, 2 points to each.
    CRS_TO_CONT(c, 1, slots);
    EXPECT_EQ(c.points, 4);
    EXPECT_EQ(c.segments, 2);
    // The file stores 32-bit numbers: this is 0.1f widened exactly, and the 64-bit literal 0.1
    // would not compare equal.
    EXPECT_EQ(c.xy(1).x, 0.100000001490116119384765625);
    EXPECT_EQ(c.xy(3).y, 2.0);
}

// The reading form that reports: a refused file gives the message the
// fatal form stops with, and leaves the reader's table and the slots as they
// were, names and points.
TEST(ContourFile, ARefusedFileChangesNothing)
{
    const char* fixtures[] = {"bad-six-contours", "bad-segment-count", "bad-odd-points", "bad-two-points",
                              "bad-short"};
    ScratchDir dir;
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        contour_file_state().reset();
        // Five good contours fill the table and the slots first, so that there is something for
        // the refused file to disturb.
        write_contour_fixture("good.crs", "slots-four-before-three");
        ContourSlots slots;
        read("good.crs", slots);
        const kalvix::model::ContourEntries entries = contour_file_state().entries;
        const ContourSlots held = slots;

        write_contour_fixture("sect.crs", fixture);
        kalvix::model::ContourFileRead r;
        std::string error;
        // The live table is passed, not the copy taken above, since it is the one that must stay
        // unchanged.
        EXPECT_FALSE(kalvix::model::read_contour_file("sect.crs", contour_file_state().entries, slots, r, error));
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(error.rfind("sect.crs: ", 0), 0u) << error;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const auto& now = contour_file_state().entries[k];
            EXPECT_EQ(name_of(now), name_of(entries[k]));
            EXPECT_EQ(now.point_count, entries[k].point_count);
            EXPECT_EQ(now.x(1), entries[k].x(1));
            EXPECT_EQ(slots[k].point_count, held[k].point_count);
            EXPECT_EQ(slots[k].x(1), held[k].x(1));
        }
    }
}

TEST(ContourFileDeath, BadFilesNameTheFile)
{
    struct Case {
        const char* fixture;
        const char* message;
    };
    // The messages are regular expressions: .* skips the contour's name. Two points make a
    // segment, so 8 points need 4 and a count of 3 is refused.
    const Case cases[] = {
        {"bad-six-contours", "sect.crs: announces 6 contours; a contour file holds at most 5"},
        {"bad-segment-count", "sect.crs: contour 1 .* has 3 segments for 8 points"},
        {"bad-odd-points", "sect.crs: contour 1 .* has 7 points; a closed contour needs an even count of at least 4"},
        {"bad-two-points", "sect.crs: contour 1 .* has 2 points"},
        {"bad-short", "sect.crs: file ends after 200 bytes, before the 48 points of contour 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScratchDir dir;
        write_contour_fixture("sect.crs", c.fixture);
        ContourSlots slots;
        // The exit takes place in a child process, so nothing read there reaches the reader's
        // state here and no reset is needed.
        EXPECT_EXIT(read("sect.crs", slots), testing::ExitedWithCode(1), c.message);
    }
    ScratchDir dir;
    ContourSlots slots;
    EXPECT_EXIT(read("missing.crs", slots), testing::ExitedWithCode(1), "missing.crs: cannot open the file");
    // Cut at 70 bytes, the file ends while a name is being read, earlier than the 200 bytes of
    // bad-short, where the points are cut off.
    write_contour_file("names.crs", "contour WPIECE\nsquare 1 1 9 9\ntruncate 70\n");
    EXPECT_EXIT(read("names.crs", slots), testing::ExitedWithCode(1), "names.crs: file ends after 70 bytes, reading the name");
}

}  // namespace
