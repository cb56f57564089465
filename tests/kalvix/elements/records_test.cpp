// The shared records: load state, fixed texts, the numbering of the contact
// face arrays and the 1-based fixed arrays.
#include "kalvix/elements/records.hpp"

#include <gtest/gtest.h>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::elements::task_record;
using kalvix::model::ContactFace;
using kalvix::model::Grid3D;

// Checks the records that the element routines share: the single task record and its reset,
// fixed-length texts, and numbered access to contact face and grid arrays. The first test changes
// the shared task record and resets it before ending, so later tests in the same process find the
// load state; the others work on local objects.
TEST(TaskRecord, LoadStateIsZeroAndResetRestoresIt)
{
    ExtrusionTask& task = task_record();
    EXPECT_EQ(task.level, 0);
    EXPECT_EQ(task.zone_plane(3), 0.0);
    EXPECT_EQ(task.law.law_temp_limit, 0.0);
    EXPECT_EQ(task.title.trimmed(), "");
    EXPECT_EQ(task.title.view().size(), 60u);
    EXPECT_EQ(task.band_stats.heat.spills, 0);

    task.level = 200;
    task.zone_plane(2) = 150.0;
    task.law.law_name = "Mizes";
    task.sections.assign(2);
    kalvix::elements::reset_task_record();
    EXPECT_EQ(task_record().level, 0);
    EXPECT_EQ(task_record().zone_plane(2), 0.0);
    EXPECT_EQ(task_record().law.law_name.trimmed(), "");
    EXPECT_TRUE(task_record().sections.empty());
}

TEST(TaskRecord, TextsArePaddedOrCutToTheirLength)
{
    ExtrusionTask task;
    task.task_name = "billet";
    EXPECT_EQ(task.task_name.view(), "billet" + std::string(54, ' '));
    EXPECT_EQ(task.task_name.str(), "billet");
    // The text field holds 25 characters, so the cut falls right after "twenty", without a
    // trailing blank.
    task.law.law_name = "a name longer than twenty-five characters";
    EXPECT_EQ(task.law.law_name.view(), "a name longer than twenty");
    task.work_dir = "  lead ";
    EXPECT_EQ(task.work_dir.trimmed(), "  lead");  // leading blanks stay
}

TEST(ContactFaceRecord, ArraysOneToFourteenAreTheNamedFields)
{
    ContactFace face;
    face.size_points(7);
    for (int k = 1; k <= 14; ++k) {
        ASSERT_EQ(face.point_array(k).size(), 7) << k;
        // Each array gets its own number in its last element, so a swapped or shared array shows
        // up in the checks below.
        face.point_array(k)(7) = static_cast<float>(k);
    }
    EXPECT_EQ(face.pointCount, 7);
    EXPECT_EQ(face.ptVel(1)(7), 1.0f);
    EXPECT_EQ(face.ptVel(3)(7), 3.0f);
    // Arrays 4 to 12 are the nine ptFrame arrays, so ptFrame(k) is array k + 3, and ptFrame(9)
    // holds 12.
    EXPECT_EQ(face.ptFrame(1)(7), 4.0f);  // normal x
    EXPECT_EQ(face.ptFrame(3)(7), 6.0f);  // normal z
    EXPECT_EQ(face.ptFrame(9)(7), 12.0f);
    EXPECT_EQ(face.ptMeasure(7), 13.0f);
    EXPECT_EQ(face.ptWork(7), 14.0f);
}

TEST(Grid3DRecord, NodesAreAbsoluteValuesAndOddShapesAreWedges)
{
    Grid3D grid;
    grid.elemCount = 2;
    grid.elemNodes = 15;
    grid.conn.assign(15, 2, 0);
    // A connectivity entry may carry a minus sign as a mark; node() drops it, whereas reading conn
    // directly would give -17.
    grid.conn(4, 1) = -17;
    grid.elemShape.assign(2);
    // In C++ -1 % 2 is -1, so an odd test that compares the remainder with 1 would miss this
    // shape.
    grid.elemShape(1) = -1;
    grid.elemShape(2) = 6;
    EXPECT_EQ(grid.node(4, 1), 17);
    EXPECT_TRUE(grid.is_wedge(1));
    EXPECT_FALSE(grid.is_wedge(2));
}

}  // namespace
