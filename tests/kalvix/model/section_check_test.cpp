// The check of a contour file before the section meshing: the set-ups that
// the meshing takes pass it, and each fault it finds is named with the file
// and the contour's role.
#include "kalvix/model/section_check.hpp"

#include "kalvix/elements/records.hpp"
#include "kalvix/model/contour_file.hpp"
#include "kalvix/exports.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kalvix::model::contour_file_state;
using kalvix::model::section_file_fault;
using testing_support::ScratchDir;

// The fixtures that the section meshing meshes (section_mesh_test), with a
// process type each takes, and set-ups that the preparation takes: cut by
// their symmetry planes, touching, with a point given twice, and stars whose
// points are 66 and 72 degrees.
TEST(SectionCheck, SetUpsTheMeshingTakesPass)
{
    const struct {
        const char* fixture;
        std::int32_t process_type;
    } fixtures[] = {
        {"square-tool1", 2},      {"square-tool1-tool2", 3}, {"square-tool1-tool2", 5},
        {"hollow-square", 2},     {"hollow-four-tools", 2},  {"square-four-tools", 2},
        {"container-two-squares", 7},
    };
    ScratchDir dir;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.fixture);
        contour_file_state().reset();
        testing_support::write_contour_fixture("sect.crs", f.fixture);
        EXPECT_EQ(section_file_fault("sect.crs", f.process_type), "");
    }
    const char* taken[] = {
        // A quarter: every contour on both axes.
        "contour WPIECE\nsquare 0 0 5 5\ncontour TOOL1\nsquare 0 0 8 8\ncontour TOOL2\nsquare 0 0 12 12\n",
        // A half: on the y axis.
        "contour WPIECE\nsquare 0 40 5 60\ncontour TOOL1\nsquare 0 30 15 70\n",
        // A quarter whose die lies within the axis band, off the axis.
        "contour WPIECE\nsquare 0 0 5 5\ncontour TOOL1\nsquare 0.03 0 8 8\n",
        // A workpiece on the edge of its die.
        "contour WPIECE\nsquare 45 45 55 55\ncontour TOOL1\nsquare 45 40 60 60\n",
        // Circles of 1000 points, whose segments the meshing merges.
        "contour WPIECE\ncircle 50 50 5 1000\ncontour TOOL1\ncircle 50 50 7.5 1000\ncontour TOOL2\n"
        "circle 50 50 10 1000\n",
        // A point that repeats the one before it.
        "contour WPIECE\npoint 45 45\npoint 45 45\npoint 55 45\npoint 50 55\ncontour TOOL1\ncircle 50 50 20 48\n",
        // Five-pointed stars of radii 6 and 3.5 and of 6 and 3.71, their points
        // of 66 and 72 degrees.
        "contour WPIECE\npoint 50 56\npoint 48.97138 54.41578\npoint 47.94275 52.83156\npoint 46.11821 52.34283\n"
        "point 44.29366 51.8541\npoint 45.48248 50.38627\npoint 46.6713 48.91844\npoint 46.5723 47.03217\n"
        "point 46.47329 45.1459\npoint 48.23664 45.82295\npoint 50 46.5\npoint 51.76336 45.82295\n"
        "point 53.52671 45.1459\npoint 53.4277 47.03217\npoint 53.3287 48.91844\npoint 54.51752 50.38627\n"
        "point 55.70634 51.8541\npoint 53.88179 52.34283\npoint 52.05725 52.83156\npoint 51.02862 54.41578\n"
        "contour TOOL1\ncircle 50 50 12 48\n",
        "contour WPIECE\npoint 50 56\npoint 48.91019 54.5\npoint 47.82037 53\npoint 46.05702 52.42705\n"
        "point 44.29366 51.8541\npoint 45.38347 50.3541\npoint 46.47329 48.8541\npoint 46.47329 47\n"
        "point 46.47329 45.1459\npoint 48.23664 45.71885\npoint 50 46.2918\npoint 51.76336 45.71885\n"
        "point 53.52671 45.1459\npoint 53.52671 47\npoint 53.52671 48.8541\npoint 54.61653 50.3541\n"
        "point 55.70634 51.8541\npoint 53.94298 52.42705\npoint 52.17963 53\npoint 51.08981 54.5\n"
        "contour TOOL1\ncircle 50 50 12 48\n",
    };
    for (const char* text : taken) {
        SCOPED_TRACE(text);
        testing_support::write_contour_file("sect.crs", text);
        EXPECT_EQ(section_file_fault("sect.crs", 2), "");
    }
}

TEST(SectionCheck, FaultsNameTheFileAndTheContour)
{
    const std::string square_die = "contour TOOL1\ncircle 50 50 20 48\n";
    const struct {
        std::string text;
        std::int32_t process_type;
        std::string fault;
    } rows[] = {
        // The reader's and the meshing's own refusals.
        {"contour WPIECE\nsquare 45 45 55 55\n" + square_die + "truncate 100\n", 2,
         "sect.crs: file ends after 100 bytes, before the 48 points of contour 2"},
        {"contour WPIECE\nsquare 45 45 55 55\ncontour TOOL2\ncircle 50 50 30 64\n", 2,
         "sect.crs: holds 2 contours, but none of them is tool 1"},
        // The shape of one contour.
        {"contour WPIECE\nsquare 45 45 55 55\npoint 1e39 50\npoint 50 50\n" + square_die, 2,
         "sect.crs: the workpiece (name \"WPIECE\"): point 9 (inf, 50) is not a finite number"},
        {"contour WPIECE\nsquare -5 45 5 55\n" + square_die, 2,
         "sect.crs: the workpiece (name \"WPIECE\"): point 1 (-5, 45) lies at x < 0"},
        {"contour WPIECE\nsquare 0 -5 5 5\ncontour TOOL1\nsquare 0 -10 10 10\n", 5,
         "sect.crs: the workpiece (name \"WPIECE\"): point 1 (0, -5) lies at y < 0; the sections lie at y >= 0"},
        {"contour WPIECE\ncircle 50 50 5 1002\n" + square_die, 2,
         "sect.crs: the workpiece (name \"WPIECE\") has 1002 points; the meshing takes at most 1000"},
        {"contour WPIECE\npoint 45 45\npoint 50 50\npoint 55 55\npoint 52 52\n" + square_die, 2,
         "sect.crs: the workpiece (name \"WPIECE\") encloses no area"},
        {"contour WPIECE\npoint 40 40\npoint 60 50\npoint 60 40\npoint 40 60\n" + square_die, 2,
         "sect.crs: the workpiece (name \"WPIECE\") crosses or touches itself: the edges from point 1 and from "
         "point 3 meet"},
        {"contour WPIECE\npoint 40 40\npoint 60 40\npoint 50 40\npoint 50 60\n" + square_die, 2,
         "sect.crs: the workpiece (name \"WPIECE\") crosses or touches itself: the edges from point 1 and from "
         "point 2 meet"},
        // A star of straight-looking points whose curved segments cross near
        // every tip: a segment runs from a tip through the notch beside it to
        // the next tip, and leaves its first tip on the far side of the line
        // to the centre.
        {"contour WPIECE\npoint 56 50\npoint 51.848 50.765\npoint 54.243 54.243\npoint 50.765 51.848\n"
         "point 50 56\npoint 49.235 51.848\npoint 45.757 54.243\npoint 48.152 50.765\npoint 44 50\n"
         "point 48.152 49.235\npoint 45.757 45.757\npoint 49.235 48.152\npoint 50 44\npoint 50.765 48.152\n"
         "point 54.243 45.757\npoint 51.848 49.235\n" +
             square_die,
         2,
         "sect.crs: the workpiece (name \"WPIECE\") crosses itself: its segments from point 1 and from point 3 "
         "cross near (52.4"},
        // A notch of 0.04 x 0.04 mm: its corners stay, and the 3D build
        // would join the nodes along it.
        {"contour WPIECE\npoint 45 45\npoint 50 45\npoint 55 45\npoint 55 50\npoint 55 55\npoint 50 55\n"
         "point 45 55\npoint 45 52.52\npoint 45 50.04\npoint 45.02 50.04\npoint 45.04 50.04\n"
         "point 45.04 50.02\npoint 45.04 50\npoint 45.02 50\npoint 45 50\npoint 45 47.5\n" +
             square_die,
         2,
         "sect.crs: the workpiece (name \"WPIECE\"): the stretch from (45, 50.04) to (45.04, 50.04) is 0.04 mm long "
         "between two corners; the 3D build joins points within 0.05 mm, and the model needs such a stretch longer "
         "than 0.1 mm"},
        // The nesting.
        {"contour WPIECE\nsquare 45 45 55 55\ncontour TOOL1\ncircle 80 50 10 48\n", 2,
         "sect.crs: the workpiece (name \"WPIECE\") does not lie inside tool 1"},
        {"contour WPIECE\nsquare 45 45 75 55\n" + square_die, 2,
         "sect.crs: the workpiece (name \"WPIECE\") crosses tool 1 (fifth character of the name '1'): the edge from "
         "its point 2 crosses the edge from point"},
        {"contour WPIECE\nsquare 45 45 55 55\ncontour TOOL1\ncircle 50 50 20 48\ncontour TOOL2\ncircle 50 50 15 48\n",
         3, "sect.crs: tool 1 (fifth character of the name '1') does not lie inside tool 2"},
        {"contour WPIECE\nsquare 40 40 60 60\n" + square_die +
             "contour TOOL2\ncircle 50 50 30 64\ncontour TOOL3\nsquare 56 56 64 64\n",
         2, "sect.crs: tool 3 (fifth character of the name '3') does not lie inside the workpiece (name \"WPIECE\")"},
        {"contour WPIECE\nsquare 0 0 5 5\ncontour TOOL1\nsquare 0.1 0 8 8\n", 2,
         "sect.crs: the workpiece (name \"WPIECE\") does not lie inside tool 1 (fifth character of the name '1'): "
         "the edge from its point 1 (0, 0) lies outside"},
        {"contour WPIECE\nsquare 0 0 5 5\ncontour TOOL1\nsquare 0 0 4 8\n", 2,
         "sect.crs: the workpiece (name \"WPIECE\") does not lie inside tool 1 (fifth character of the name '1'): "
         "the edge from its point 3 (5, 0) lies outside"},
        // A model cut by its symmetry planes: a die that leaves the plane
        // x = 0 twice (a notch reaching in from it) around a workpiece on it.
        {"contour WPIECE\nsquare 0 40 5 60\ncontour TOOL1\npoint 0 20\npoint 10 20\npoint 20 20\npoint 20 50\n"
         "point 20 80\npoint 10 80\npoint 0 80\npoint 0 76\npoint 0 72\npoint 5 72\npoint 10 72\npoint 10 68\n"
         "point 10 64\npoint 5 64\npoint 0 64\npoint 0 42\n",
         2,
         "sect.crs: tool 1 (fifth character of the name '1') and the workpiece (name \"WPIECE\") both meet the "
         "symmetry planes x = 0, y = 0 (a model cut by them), where tool 1 (fifth character of the name '1') leaves "
         "the planes in 2 stretches"},
        // Separate sections.
        {"contour WPIECE\nsquare 70 90 90 110\ncontour TOOL1\nsquare 85 90 105 110\ncontour TOOL2\n"
         "circle 100 100 50 64\n",
         7, "sect.crs: the workpiece (name \"WPIECE\") and tool 1 (fifth character of the name '1') overlap or touch"},
        {"contour WPIECE\nsquare 70 90 90 110\ncontour TOOL1\nsquare 90 90 110 110\ncontour TOOL2\n"
         "circle 100 100 50 64\n",
         7, "sect.crs: the workpiece (name \"WPIECE\") and tool 1 (fifth character of the name '1') overlap or touch"},
        {"contour WPIECE\nsquare 70 90 90 110\ncontour TOOL1\nsquare 140 90 160 110\ncontour TOOL2\n"
         "circle 100 100 50 64\n",
         7, "sect.crs: tool 1 (fifth character of the name '1') crosses tool 2 (fifth character of the name '2')"},
        // Walls thinner than the section mesh resolves at its most
        // divisions: a channel 12 x 8 mm of 0.3 mm, a strand of 0.2 mm.
        {"contour WPIECE\npoint 44 46\npoint 50 46\npoint 56 46\npoint 56 50\npoint 56 54\npoint 55.85 54\n"
         "point 55.7 54\npoint 55.7 50.15\npoint 55.7 46.3\npoint 50 46.3\npoint 44.3 46.3\npoint 44.3 50.15\n"
         "point 44.3 54\npoint 44.15 54\npoint 44 54\npoint 44 50\ncontour TOOL1\ncircle 50 50 11 48\n",
         2,
         "sect.crs: the workpiece (name \"WPIECE\") has a wall 0.3 mm thick at (47.72, 46.3); the model resolves "
         "walls of this profile from 0.368 mm on (1.3 elements of its section mesh across the wall, at most 36 "
         "divisions of the size law): make the wall thicker"},
        {"contour WPIECE\nsquare 70 90 90 110\ncontour TOOL1\nsquare 120 100 140 100.2\ncontour TOOL2\n"
         "circle 100 100 50 64\n",
         7, "sect.crs: tool 1 (fifth character of the name '1') has a wall 0.2 mm thick at ("},
        // A corner sharper than the model takes: the corner of 20 degrees of
        // a triangle of sides of 20 mm.
        {"contour WPIECE\npoint 40 50\npoint 50 48.23673\npoint 60 46.47346\npoint 60 50\npoint 60 53.52654\n"
         "point 50 51.76327\ncontour TOOL1\ncircle 50 50 20 48\n",
         2,
         "sect.crs: the workpiece (name \"WPIECE\") has a corner of 20 degrees at (40, 50); the model takes corners "
         "from 30 degrees on: make the corner blunter"},
    };
    ScratchDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        contour_file_state().reset();
        testing_support::write_contour_file("sect.crs", row.text);
        const std::string fault = section_file_fault("sect.crs", row.process_type);
        EXPECT_EQ(fault.substr(0, row.fault.size()), row.fault) << fault;
    }
}

// The check reads the file as the meshing will, and keeps nothing: a file
// without names takes the names of the last read, before and after a check.
TEST(SectionCheck, ReadsWithTheReadersNamesAndKeepsNothing)
{
    ScratchDir dir;
    contour_file_state().reset();
    testing_support::write_contour_fixture("named.crs", "square-tool1");
    testing_support::write_contour_fixture("plain.crs", "no-names");
    EXPECT_NE(section_file_fault("plain.crs", 2), "");  // no names yet
    kalvix::model::ContourSlots slots;
    kalvix::model::read_contour_slots("named.crs", slots);
    EXPECT_EQ(section_file_fault("plain.crs", 2), "");
    testing_support::write_contour_fixture("other.crs", "slots-unordered");
    EXPECT_EQ(section_file_fault("other.crs", 2).substr(0, 9), "other.crs");
    EXPECT_EQ(section_file_fault("plain.crs", 2), "");  // the check of other.crs kept none of its names
}

// The extent by which the entry bounds the process length is the one the
// section meshing gives the task, for nested and separate sections; a file
// that cannot be read has none.
TEST(SectionCheck, TheExtentIsTheOneTheMeshingGivesTheTask)
{
    ScratchDir dir;
    const struct {
        const char* fixture;
        std::int32_t process_type;
    } fixtures[] = {{"square-tool1", 2}, {"hollow-four-tools", 2}, {"container-two-squares", 7}};
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.fixture);
        contour_file_state().reset();
        testing_support::write_contour_fixture("sect.crs", f.fixture);
        const double extent = kalvix::model::section_file_extent("sect.crs");
        auto task = std::make_unique<kalvix::elements::ExtrusionTask>();
        task->contour_file = "sect.crs";
        task->process_type = f.process_type;
        task->mesh_level = 5;
        double box[4] = {};
        kalvix::model::GEN_2D_MECH(*task, box[0], box[1], box[2], box[3]);
        EXPECT_GT(extent, 0.0);
        EXPECT_EQ(extent, task->section_extent);
    }
    EXPECT_EQ(kalvix::model::section_file_extent("nothere.crs"), 0.0);
}

}  // namespace
