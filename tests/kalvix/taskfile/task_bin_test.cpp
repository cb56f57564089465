// The binary task file: sizes of the staged sections, the golden file, round
// trips at three levels for two process types, the values as the file holds
// them, and the stops on damaged files.
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/taskfile/task_bin.hpp"
#include "support/scratch_dir.hpp"
#include "support/task_models.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace kalvix::taskfile;
using testing_support::fresh_task;
using testing_support::read_bytes;
using testing_support::sample_task;
using testing_support::two_wedge_model;
using testing_support::write_bytes;

// Checks the binary task file by writing sample tasks and meshes, in memory or on disk, and
// comparing sizes, bytes and the values read back. The same task_file call serves both directions,
// and the channel handed to it decides whether it writes or reads. The size formulas do double
// duty: the section test proves them, then the damage tests use them to find the bytes to
// overwrite. Tests that touch the disk create a ScratchDir first, because the task names are
// relative paths.
std::string task_bytes(ExtrusionTask task, Mesh3D mesh)
{
    ByteSink sink;
    BinaryWriteChannel io(sink);
    task_file(io, task, mesh);
    return {reinterpret_cast<const char*>(sink.bytes().data()), sink.bytes().size()};
}

// Bytes of section 100 of a mesh.
std::size_t mesh_section_size(const Mesh3D& m)
{
    // The terms follow the file order: 12 bytes, 8 bytes that begin with the node count, 53 per
    // node, then the 4-byte contact face count. A change to a record's layout must be repeated
    // here and in the offsets of the damage tests.
    std::size_t size = 12 + 8 + 53 * static_cast<std::size_t>(m.grid.nodeCount) + 4;
    for (const auto& f : m.contElem)
        size += 10 + 52 * static_cast<std::size_t>(f.pointCount);
    size += 4 + 36 * static_cast<std::size_t>(m.surfCount);
    for (const auto& l : m.elemFaces)
        size += 1 + 9 * static_cast<std::size_t>(l.faceCount);
    // An element takes 68 bytes whatever its shape: 8, then 15 node numbers of 4 bytes.
    return size + static_cast<std::size_t>(m.grid.elemCount) * (8 + 4 * 15);
}

TEST(TaskBinFile, EachSectionTakesItsBytes)
{
    const Mesh3D mesh = two_wedge_model();
    for (const std::int32_t type : {5, 7}) {
        SCOPED_TRACE(type);
        // The task is built anew for every level, so two sizes differ only by what the level lets
        // into the file.
        const auto size = [&](std::int32_t level) { return task_bytes(sample_task(type, level), mesh).size(); };
        const ExtrusionTask t = sample_task(type, 1000);
        std::size_t contours = 0;
        for (const auto& c : t.contours)
            contours += 8 + 36 * static_cast<std::size_t>(c.points);
        // Type 7 adds 5 bytes to this section. In each grid the 24 bytes per element are six
        // 4-byte node numbers.
        std::size_t grids = 4 + (type == 7 ? 5 : 0);
        for (const auto& g : t.sections)
            grids += 20 + 21 * static_cast<std::size_t>(g.node_count) + 24 * static_cast<std::size_t>(g.element_count);

        // That is 4 bytes of level and 171 of settings. The settings block ends the file at every
        // level, so the damage tests count back 171 bytes from the end.
        EXPECT_EQ(size(9), 175u);  // the level and the settings block
        // Each row holds the bytes a file gains on reaching that level. At level 20, for example,
        // the file has 175 + 120 + 4 = 299 bytes.
        const struct {
            std::int32_t level;
            std::size_t bytes;
        } sections[] = {{10, 120}, {20, 4},   {30, 68 + contours}, {40, 200}, {50, 134},
                        {60, 24},  {70, 25},  {80, 8},             {90, grids}, {100, mesh_section_size(mesh)},
                        {1000, 80}};
        std::int32_t below = 9;
        for (const auto& s : sections) {
            // No section starts between two thresholds.
            const std::int32_t from = s.level == 1000 ? 999 : below;
            // The difference leaves the settings block out, since both files carry it.
            EXPECT_EQ(size(s.level) - size(from), s.bytes) << "section " << s.level;
            below = s.level;
        }
    }
}

TEST(TaskBinFile, GoldenFileAndIdenticalWrites)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(7, 1000);
    task.task_name = "two_wedge.tk3";
    Mesh3D mesh = two_wedge_model();
    WRITE_TASK_BIN(task, mesh);
    const std::string first = read_bytes("two_wedge.tk3");
    // The task and mesh go in by reference, so a write that altered either of them could show up
    // as a difference in this second file.
    WRITE_TASK_BIN(task, mesh);
    EXPECT_EQ(read_bytes("two_wedge.tk3"), first);

    const auto golden = testing_support::data_file("kalvix/taskfile/two_wedge.tk3");
    // With UPDATE_GOLDEN set to anything, the golden file is replaced before the comparison, which
    // then holds by construction. Look at the changed file before keeping it.
    if (std::getenv("UPDATE_GOLDEN"))
        write_bytes(golden, first);
    EXPECT_EQ(read_bytes(golden), first);
}

// Everything the file holds comes back: the task and mesh read from it write
// the same bytes again, though they started from the defaults.
TEST(TaskBinFile, RoundTripsEveryHeldField)
{
    // Level 5 lies below the first threshold and gives the shortest file, 100 is the first level
    // with a mesh, and 1000 adds the last section.
    for (const std::int32_t type : {5, 7})
        for (const std::int32_t level : {5, 100, 1000}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", level " << level);
            testing_support::ScratchDir dir;
            ExtrusionTask task = sample_task(type, level);
            task.task_name = "round.tk3";
            // The marked node number comes back positive (tested below).
            task.sections(2).connectivity(4, 2) = std::abs(task.sections(2).connectivity(4, 2));
            Mesh3D mesh = two_wedge_model();
            WRITE_TASK_BIN(task, mesh);

            ExtrusionTask back = fresh_task("round.tk3");
            // These two values are set before the read so that the checks below can tell a field
            // left alone from one overwritten.
            back.step = 7;
            back.solver_type = 1;
            Mesh3D back_mesh;
            ASSERT_TRUE(READ_TASK_BIN(back, back_mesh));
            // Comparing inside EXPECT_TRUE keeps two long binary strings out of the failure
            // message.
            EXPECT_TRUE(task_bytes(back, back_mesh) == read_bytes("round.tk3"));
            EXPECT_EQ(back.level, level);
            EXPECT_EQ(back.max_steps, 25);  // the settings block is read at every level
            // Fields no file holds keep their values.
            EXPECT_EQ(back.step, 7);
            EXPECT_EQ(back.solver_type, 1);
            EXPECT_EQ(back.temp_max, 0.0);
            EXPECT_EQ(back.law.law_tab_values.size(), 0);
            if (level < 100) {
                EXPECT_EQ(back_mesh.grid.nodeCount, 0);
            }
        }
}

TEST(TaskBinFile, ValuesComeBackAsTheFileHoldsThem)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 100);
    task.task_name = "values.tk3";
    Mesh3D mesh = two_wedge_model();
    // 0.1 has no exact binary form, so the cut to 32 bits shows: it comes back as about
    // 0.1000000015. The 100.0 checked below fits a float exactly and returns unchanged.
    mesh.grid.coord(3).x = 0.1;
    mesh.grid.elemShape(2) = 1;  // any odd flag is a wedge
    WRITE_TASK_BIN(task, mesh);
    ExtrusionTask back = fresh_task("values.tk3");
    Mesh3D m;
    ASSERT_TRUE(READ_TASK_BIN(back, m));

    EXPECT_EQ(m.grid.coord(3).x, static_cast<double>(0.1f));
    EXPECT_EQ(m.grid.coord(1).z, 100.0);
    EXPECT_EQ(m.grid.elemShape(1), -1);
    EXPECT_EQ(m.grid.elemShape(2), -1);
    // Section grid 2 holds a marked (negative) node number; it comes back
    // positive, and the grids are 6-node triangles again.
    ASSERT_EQ(back.sections.size(), 2);
    // Guards the next check: without a negative number in the sample, the change of sign would go
    // untested.
    EXPECT_LT(task.sections(2).connectivity(4, 2), 0);
    EXPECT_EQ(back.sections(2).connectivity(4, 2), -task.sections(2).connectivity(4, 2));
    EXPECT_EQ(back.sections(2).nodes_per_element, 6);
    EXPECT_EQ(back.sections(2).vertices_per_element, 3);
    EXPECT_EQ(back.section_area(2), task.sections(2).area);
    // The node maps are sized over section grid 1; the contours' marks too.
    for (const auto& map : back.section_node_map)
        EXPECT_EQ(map.size(), task.sections(1).node_count);
    EXPECT_EQ(back.contours(2).flags.size(), task.contours(2).points);
    // The angle is held in the file; dir_x is not and stays zero after the load.
    EXPECT_EQ(back.contour_aux(2).angle(3), task.contour_aux(2).angle(3));
    EXPECT_EQ(back.contour_aux(2).dir_x(3), 0.0);
    // Process type 5: no contour order.
    EXPECT_EQ(back.contour_used(1), 0);
}

TEST(TaskBinFile, GridCountIsTheSectionCountOrElseTheZoneCount)
{
    const Mesh3D mesh = two_wedge_model();
    // Each row gives section count, zone count and expected grids. In {1, 2, 1} the section count
    // wins over the larger zone count; in {0, 2, 2} it is zero and the zone count steps in. Only
    // the first row has to spell out the array type.
    for (const auto& [sections, zones, expected] :
         {std::array<std::int16_t, 3>{0, 2, 2}, {1, 2, 1}, {0, 1, 1}, {0, 0, 0}}) {
        ExtrusionTask task = sample_task(5, 90);
        task.section_count = sections;
        task.zone_count = zones;
        const std::string bytes = task_bytes(task, mesh);
        ByteSource in(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), "test");
        BinaryReadChannel io(in);
        ExtrusionTask back = fresh_task("x");
        Mesh3D m;
        task_file(io, back, m);
        EXPECT_EQ(back.sections.size(), expected) << sections << " " << zones;
        // No byte may be left over: if writer and reader chose different grid counts, the reader
        // would take the settings block from the wrong place.
        EXPECT_EQ(in.remaining(), 0u);
        // The node maps run over section grid 1: none without it.
        EXPECT_EQ(back.section_node_map(1).size(), expected ? task.sections(1).node_count : 0);
    }
}

TEST(TaskBinFile, AMissingFileChangesNothing)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(7, 1000);
    task.task_name = "missing.tk3";
    // The copy is taken after the name is set and before the read, which gets the task by
    // reference.
    const ExtrusionTask before = task;
    Mesh3D mesh = two_wedge_model();
    EXPECT_FALSE(READ_TASK_BIN(task, mesh));
    EXPECT_EQ(task.level, before.level);
    EXPECT_EQ(task.title, before.title);
    EXPECT_EQ(mesh.grid.nodeCount, 27);
}

// The directory stored in the file is where the next save goes.
TEST(TaskBinFile, TheStoredDirectoryTakesTheNextSave)
{
    testing_support::ScratchDir dir;
    std::filesystem::create_directory("moved");
    std::filesystem::create_directory("stored");
    ExtrusionTask task = sample_task(5, 1000);
    task.work_dir = "stored/";
    task.task_name = "t.tk3";
    Mesh3D mesh = two_wedge_model();
    WRITE_TASK_BIN(task, mesh);
    // The move empties stored/, so a file found there at the end can only come from the second
    // save.
    std::filesystem::rename("stored/t.tk3", "moved/t.tk3");

    ExtrusionTask back = fresh_task("t.tk3");
    back.work_dir = "moved/";
    Mesh3D m;
    ASSERT_TRUE(READ_TASK_BIN(back, m));
    EXPECT_EQ(back.work_dir.str(), "stored/");
    WRITE_TASK_BIN(back, m);
    EXPECT_TRUE(std::filesystem::exists("stored/t.tk3"));
}

// ------------------------------------------------------------------ damaged files

struct Damaged {
    // The mesh stays with the bytes because its counts are needed to work out offsets inside
    // section 100.
    std::string bytes;
    std::size_t mesh_at = 0;  // offset of section 100
    Mesh3D mesh;
};

// A level-100 file of the two-wedge model and where its mesh section starts.
Damaged level_100_file()
{
    Damaged d;
    d.mesh = two_wedge_model();
    d.bytes = task_bytes(sample_task(5, 100), d.mesh);
    // Counted from the end, where only the 171-byte settings block follows the mesh. The lengths
    // of the sections before it then do not matter.
    d.mesh_at = d.bytes.size() - 171 - mesh_section_size(d.mesh);
    return d;
}

// Overwrites four bytes in the machine's own byte order, at any alignment. Nothing checks the
// range, so at + 4 must not exceed the size of the string.
void put_i32(std::string& bytes, std::size_t at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Runs inside EXPECT_EXIT. The result of the read is dropped, because a read that returns at all
// already fails the test.
void read_damaged(const std::string& bytes)
{
    write_bytes("bad.tk3", bytes);
    ExtrusionTask t = fresh_task("bad.tk3");
    Mesh3D m;
    READ_TASK_BIN(t, m);
}

TEST(TaskBinFileDeathTest, DamagedFilesStopWithTheirMessages)
{
    testing_support::ScratchDir dir;
    Damaged d = level_100_file();
    // Skips the 12 bytes and the 8 bytes of counts ahead of the first node record.
    const std::size_t nodes_at = d.mesh_at + 20;
    const std::int32_t nn = d.mesh.grid.nodeCount;
    std::size_t contact = 0;
    for (const auto& f : d.mesh.contElem)
        contact += 10 + 52 * static_cast<std::size_t>(f.pointCount);
    // The first surface record follows the nodes, the contact face count, the faces and the
    // surface node count.
    const std::size_t surface_at = nodes_at + 53 * static_cast<std::size_t>(nn) + 4 + contact + 4;

    std::string node_index = d.bytes;
    // Node records begin with their own number, so 53 bytes on stands the number of record 2.
    put_i32(node_index, nodes_at + 53, 5);
    EXPECT_EXIT(read_damaged(node_index), testing::ExitedWithCode(1),
                "^error in read_tk3 #1\nbad.tk3: record 2 holds the index 5\n");

    std::string surface_index = d.bytes;
    put_i32(surface_index, surface_at + 36, 1);
    EXPECT_EXIT(read_damaged(surface_index), testing::ExitedWithCode(1),
                "^error 102\nbad.tk3: record 2 holds the index 1\n");

    // The last field of the file is one byte wide, so losing one byte stops the reader exactly
    // there.
    std::string short_file = d.bytes.substr(0, d.bytes.size() - 1);
    EXPECT_EXIT(read_damaged(short_file), testing::ExitedWithCode(1),
                "^bad.tk3: ends after [0-9]+ bytes, reading an 8-bit value\n");

    std::string huge_count = d.bytes;
    // 40000000 nodes of 53 bytes make the 2120000000 in the message. The count is held against the
    // bytes left.
    put_i32(huge_count, d.mesh_at + 12, 40000000);
    EXPECT_EXIT(read_damaged(huge_count), testing::ExitedWithCode(1),
                "bad.tk3: node count 40000000 needs at least 2120000000 bytes, [0-9]+ are left");

    // Numbers and names that do not fit are refused as in the text form.
    std::string node_number = d.bytes;
    // The last four bytes of the mesh section are the 15th node number of element 2; the model has
    // 27 nodes.
    put_i32(node_number, d.bytes.size() - 171 - 4, 99);
    EXPECT_EXIT(read_damaged(node_number), testing::ExitedWithCode(1),
                "^bad.tk3: element 2: node number 99 is outside 0..27\n");
    std::string up = d.bytes;
    // Three characters replace three, so the file keeps its length and only the name is wrong.
    up.replace(up.size() - 61, 3, "../");
    EXPECT_EXIT(read_damaged(up), testing::ExitedWithCode(1), "^bad.tk3: the name \"../\" leads out of its folder");

    std::string huge_contours = task_bytes(sample_task(5, 30), d.mesh);
    // Offset 192: the level, sections 10 and 20, then 64 bytes into section 30, whose fixed part
    // of 68 bytes ends with the contour count.
    put_i32(huge_contours, 4 + 120 + 4 + 60 + 4, 2000000000);
    EXPECT_EXIT(read_damaged(huge_contours), testing::ExitedWithCode(1), "bad.tk3: contour count 2000000000 needs");
}

TEST(TaskBinFileDeathTest, AContactFaceOfEightPointsIsWrittenButNotRead)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 100);
    task.task_name = "eight.tk3";
    Mesh3D mesh = two_wedge_model();
    mesh.contElem(3).size_points(8);
    WRITE_TASK_BIN(task, mesh);
    // The block runs in a child process, so the exit ends only that process.
    EXPECT_EXIT(
        {
            ExtrusionTask t = fresh_task("eight.tk3");
            Mesh3D m;
            READ_TASK_BIN(t, m);
        },
        testing::ExitedWithCode(1), "^error 101\neight.tk3: contact face 3 has 8 points, not 7 or 9\n");
}

TEST(TaskBinFileDeathTest, ANameLongerThanItsFieldIsRefused)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 5);
    // 40 letters and the slash make 41 characters, and the 25 of the file name bring the path to
    // 66.
    task.work_dir = std::string(40, 'd') + "/";
    task.task_name = "a-task-name-of-twenty.tk3";
    Mesh3D mesh;
    EXPECT_EXIT(WRITE_TASK_BIN(task, mesh), testing::ExitedWithCode(1),
                "task file name \"d+/a-task-name-of-twenty.tk3\" has 66 characters, more than 60");
    // No such file exists, yet the read stops instead of returning false: the length is checked
    // before the file is looked for.
    EXPECT_EXIT(READ_TASK_BIN(task, mesh), testing::ExitedWithCode(1), "has 66 characters, more than 60");
    // This path is short enough to pass the length check, so the write gets as far as the folder,
    // which it does not create.
    task.work_dir = "no-such-folder/";
    task.task_name = "t.tk3";
    EXPECT_EXIT(WRITE_TASK_BIN(task, mesh), testing::ExitedWithCode(1),
                "^no-such-folder/t.tk3: cannot write the task file\n");
}

}  // namespace
