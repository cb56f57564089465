// The result storage: the length of every stream, the golden file, round
// trips at three levels for two process types, the rebuild of a built model,
// the viewer hand-over, the guarded streams, and the stops on damaged files.
#include "kalvix/elements/material.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/taskfile/result_storage.hpp"
#include "kalvix/taskfile/taskfile_state.hpp"
#include "support/compound_check.hpp"
#include "support/recording_host.hpp"
#include "support/scratch_dir.hpp"
#include "support/task_models.hpp"
#include "vembly/exports.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace {

using namespace kalvix::taskfile;
using testing_support::fresh_task;
using testing_support::read_bytes;
using testing_support::sample_task;
using testing_support::task_element_tables;
using testing_support::TreeContents;
using testing_support::two_wedge_model;

// Tree paths of the streams, as the compound-file helpers name them.
std::string tree_path(std::string stream)
{
    std::replace(stream.begin(), stream.end(), '\\', '/');
    return stream;
}

const std::string& stream_of(const TreeContents& tree, const char* stream)
{
    return tree.at(tree_path(stream));
}

void store(ExtrusionTask& task, Mesh3D& mesh, const std::string& name)
{
    WRITE_RESULT_STORAGE(name, mesh, task, task_element_tables().FR_WEDGE15);
}

// READ_TK3 from the result storage into a fresh task and mesh.
void load(ExtrusionTask& task, Mesh3D& mesh)
{
    const auto& t = task_element_tables();
    READ_TK3(task, mesh, t.FR_WEDGE15, t.FR_TETRA10);
}

// Replaces (or with `bytes` null, deletes) one stream of a stored file.
void patch_stream(const std::string& file, const char* stream, const std::string* bytes)
{
    zkfInit(file.c_str());
    ASSERT_EQ(zkfConnect(), 1);
    if (bytes) {
        ASSERT_EQ(zkfSelectStream(stream), 1);
        zkfWriteStream(bytes->data(), static_cast<std::int32_t>(bytes->size()));
        if (bytes->empty()) {
            zkfDeleteStream(stream);
            zkfSelectStream(stream);
        }
        zkfUnSelectStream();
    } else {
        zkfDeleteStream(stream);
    }
    ASSERT_EQ(zkfCommit(), 1);
    zkfDeinit();
}

std::int32_t i32_at(const std::string& bytes, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(ResultStorage, EveryStreamHasItsLength)
{
    for (const std::int32_t type : {5, 7}) {
        SCOPED_TRACE(type);
        testing_support::ScratchDir dir;
        ExtrusionTask task = sample_task(type, 1000);
        Mesh3D mesh = type == 5 ? two_wedge_model() : testing_support::box_model(3, 3, 2);
        store(task, mesh, "task.res");
        const TreeContents tree = testing_support::read_tree("task.res");

        const std::size_t nn = static_cast<std::size_t>(mesh.grid.nodeCount);
        const std::size_t ne = static_cast<std::size_t>(mesh.grid.elemCount);
        std::size_t face_ints = 0;
        for (const auto& f : mesh.contElem)
            face_ints += (f.face <= 2 ? 6 : 8) + 1;
        std::size_t grids = 0, contours = 36;
        for (const auto& g : task.sections)
            grids += 28 + 28 * static_cast<std::size_t>(g.node_count) + 24 * static_cast<std::size_t>(g.element_count);
        for (const auto& c : task.contours)
            contours += 8 + 36 * static_cast<std::size_t>(c.points);
        // The tabulated law: 8 points, 2 + 2 + 2 axis values, 1 cell.
        const std::size_t mat = type == 5 ? 192 : 228 + 32 * 8 + 8 * 6 + 32 * 1;

        std::map<std::string, std::size_t> expected = {
            {stream_stat_pro, 16},
            {stream_solid, 8 + 28 * nn + 64 * ne},
            {stream_shell, 8 + 24 * static_cast<std::size_t>(mesh.surfCount) + 4 * face_ints},
            {stream_status, 4 * nn},
            {stream_inp, 156},
            {stream_str, 120},
            {stream_mat, mat},
            {stream_grids, grids},
            {stream_integral, 80},
            {stream_sect, contours}};
        for (std::int32_t f = 1; f <= 8; ++f)
            expected[node_field_stream(f)] = 4 + 8 * nn;
        std::size_t streams = 0;
        for (const auto& [path, bytes] : tree)
            if (bytes != testing_support::storage_mark)
                ++streams;
        EXPECT_EQ(streams, expected.size());
        for (const auto& [stream, length] : expected)
            EXPECT_EQ(stream_of(tree, stream.c_str()).size(), length) << stream;

        const std::string& root = stream_of(tree, stream_stat_pro);
        EXPECT_EQ(i32_at(root, 0), 1000);
        EXPECT_EQ(i32_at(root, 4), 0);
        EXPECT_EQ(i32_at(root, 8), 1);
        EXPECT_EQ(i32_at(root, 12), 0);
        const std::string& m = stream_of(tree, stream_mat);
        EXPECT_EQ(m.substr(m.size() - 16), std::string(16, '\0'));
        EXPECT_EQ(m.substr(0, 60), task.law.law_name.str() + std::string(60 - task.law.law_name.str().size(), ' '));
        const std::string& g = stream_of(tree, stream_grids);
        const std::size_t data = 4 + std::accumulate(task.sections.begin(), task.sections.end(), std::size_t{0},
                                                     [](std::size_t s, const auto& grid) {
                                                         return s + 20 + 20 * static_cast<std::size_t>(grid.node_count) +
                                                                24 * static_cast<std::size_t>(grid.element_count);
                                                     });
        EXPECT_EQ(g.substr(data), std::string(g.size() - data, '\0'));
    }
}

TEST(ResultStorage, AStoreWithoutSectionsHoldsItsGridCount)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 100);
    task.zone_count = 0;
    Mesh3D mesh = two_wedge_model();
    store(task, mesh, "task.res");
    EXPECT_EQ(stream_of(testing_support::read_tree("task.res"), stream_grids), std::string(4, '\0'));
}

TEST(ResultStorage, GoldenFileAndIdenticalStores)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(7, 1000);
    Mesh3D mesh = two_wedge_model();
    store(task, mesh, "first.res");
    store(task, mesh, "second.res");
    const std::string bytes = read_bytes("first.res");
    EXPECT_EQ(read_bytes("second.res"), bytes);
    EXPECT_EQ(testing_support::olefile_check("first.res", testing_support::read_tree("first.res")), "");

    const auto golden = testing_support::data_file("kalvix/taskfile/two_wedge.res");
    if (std::getenv("UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << bytes;
    EXPECT_EQ(read_bytes(golden), bytes);
}

// Everything the storage holds comes back: the task and mesh loaded into the
// defaults of a fresh call store the same streams again.
TEST(ResultStorage, RoundTripsEveryHeldField)
{
    for (const std::int32_t type : {5, 7})
        for (const std::int32_t level : {5, 100, 1000}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", level " << level);
            testing_support::ScratchDir dir;
            ExtrusionTask task = sample_task(type, level);
            Mesh3D mesh = two_wedge_model();
            store(task, mesh, "task.res");

            ExtrusionTask back = fresh_task("task.res");
            back.title = "kept";
            back.section_area.fill(-1.0);
            back.max_steps = 30;
            Mesh3D back_mesh;
            load(back, back_mesh);
            ASSERT_EQ(last_task_load(), TaskLoad::loaded);
            store(back, back_mesh, "again.res");
            const TreeContents first = testing_support::read_tree("task.res");
            const TreeContents again = testing_support::read_tree("again.res");
            for (const auto& [path, bytes] : first)
                EXPECT_EQ(again.at(path), bytes) << path;

            EXPECT_EQ(back.level, level);
            // The derived positions and the fields no stream holds.
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(back.zone_plane(k), task.zone_plane(k)) << k;
            for (int k = 1; k <= 4; ++k)
                EXPECT_EQ(back.tool_plane(k), task.tool_plane(k)) << k;
            EXPECT_EQ(back.profile_length, task.profile_length);
            // The section areas come back with their grids, as a calculation
            // in a fresh process needs them.
            for (int k = 1; k <= 2; ++k)
                EXPECT_EQ(back.section_area(k), task.sections(k).area) << k;
            EXPECT_EQ(back.section_area(3), -1.0);
            EXPECT_EQ(back.title.str(), "kept");
            // The one stored friction is that of every zone.
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(back.friction(k), task.friction(1)) << k;
            EXPECT_EQ(back.max_steps, 30);
            EXPECT_EQ(back.contour_aux(2).angle(4), task.contour_aux(2).angle(4));
            if (type == 7) {
                EXPECT_EQ(back.section_count, 2);
                EXPECT_EQ(back.zone_count, 2);
            } else {
                EXPECT_EQ(back.zone_count, 2);
                EXPECT_EQ(back.section_count, 0);
            }
            // Every element a wedge, the per-element arrays sized.
            EXPECT_EQ(back_mesh.elemRatio.size(), 2);
            EXPECT_EQ(back_mesh.elemAspect.size(), 2);
            EXPECT_EQ(back_mesh.grid.elemShape(2), -1);
        }
}

// After a load the surface data are those of the model as built.
TEST(ResultStorage, ALoadRebuildsTheBuiltModel)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 100);
    // The normals as the stored task's die planes give them.
    Mesh3D built = testing_support::built_model();
    kalvix::model::NORM_NDS(built, task);
    store(task, built, "task.res");
    ExtrusionTask back = fresh_task("task.res");
    Mesh3D m;
    load(back, m);

    const auto& g = m.grid;
    const auto& b = built.grid;
    EXPECT_EQ(kalvix::model::mesh3d_fault(m), "");
    ASSERT_EQ(g.nodeCount, b.nodeCount);
    ASSERT_EQ(g.elemCount, b.elemCount);
    EXPECT_EQ(g.cornerCount, b.cornerCount);
    EXPECT_EQ(g.nodeCode.vec(), b.nodeCode.vec());
    EXPECT_EQ(g.surfIndex.vec(), b.surfIndex.vec());
    EXPECT_EQ(g.conn.vec(), b.conn.vec());
    ASSERT_EQ(m.contCount, built.contCount);
    ASSERT_EQ(m.surfCount, built.surfCount);
    for (std::int32_t c = 1; c <= m.contCount; ++c) {
        const auto &x = m.contElem(c), &y = built.contElem(c);
        ASSERT_EQ(x.elem, y.elem) << c;
        ASSERT_EQ(x.face, y.face) << c;
        ASSERT_EQ(x.pointCount, y.pointCount) << c;
        for (int k = 1; k <= 13; ++k)
            ASSERT_EQ(x.point_array(k).vec(), y.point_array(k).vec()) << c << " " << k;
    }
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        ASSERT_EQ(m.elemFaces(e).faceContElem.vec(), built.elemFaces(e).faceContElem.vec()) << e;
        ASSERT_EQ(m.elemFaces(e).faceLocal.vec(), built.elemFaces(e).faceLocal.vec()) << e;
    }
    for (std::int32_t s = 1; s <= m.surfCount; ++s) {
        const auto &x = m.surfNode(s), &y = built.surfNode(s);
        ASSERT_EQ(x.node, y.node) << s;
        ASSERT_EQ(x.nx, y.nx) << s;
        ASSERT_EQ(x.ny, y.ny) << s;
        ASSERT_EQ(x.nz, y.nz) << s;
        ASSERT_EQ(x.refNormalVel, y.refNormalVel) << s;
    }
}

TEST(ResultStorage, TheDivisorComesBackThroughTheRate)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 100);
    Mesh3D mesh = two_wedge_model();
    mesh.result(1).flowStress = 97.3f;
    mesh.result(1).rateDivisor = 3.1f;
    mesh.result(2).flowStress = 0.0f;
    mesh.result(2).rateDivisor = 5.0f;
    store(task, mesh, "task.res");
    ExtrusionTask back = fresh_task("task.res");
    Mesh3D m;
    load(back, m);
    const double rate = 97.3f / static_cast<double>(3.1f);
    EXPECT_EQ(m.result(1).rateDivisor, static_cast<float>(static_cast<double>(97.3f) / rate));
    EXPECT_EQ(m.result(1).flowStress, 97.3f);
    EXPECT_EQ(m.result(2).rateDivisor, 1.0f);
    EXPECT_EQ(m.result(3).vz, mesh.result(3).vz);
}

// A host header count below 1 makes an axis of two values; the stream keeps
// those two values, so the law comes back whole.
TEST(ResultStorage, ATableWithoutHeaderCountsKeepsItsAxes)
{
    ExtrusionTask task = sample_task(7, 100);
    kalvix::elements::MaterialLaw& law = task.law;
    const std::int32_t header[7] = {0, 0, 0, 0, 0, 2, -1};
    const double table[14] = {0.0, 1.0, 0.1, 10.0, 300.0, 500.0, 60.0, 40.0, 90.0, 70.0, 80.0, 55.0, 120.0, 95.0};
    const std::int32_t length = 14;
    kalvix::elements::REOLOG_TABLE_INI(law, header, length, table);
    const ByteSink out = encode_mat(task);
    EXPECT_EQ(out.bytes().size(), 228u + 32 * 8 + 8 * 6 + 32);
    ByteSource in(out.bytes().data(), out.bytes().size(), "mat");
    ExtrusionTask back = fresh_task("x");
    decode_mat(in, back);
    EXPECT_EQ(back.law.law_header(5), 0);
    EXPECT_EQ(back.law.law_axis_eps.vec(), law.law_axis_eps.vec());
    EXPECT_EQ(back.law.law_axis_temp.vec(), law.law_axis_temp.vec());
    EXPECT_EQ(back.law.law_cells.vec(), law.law_cells.vec());
    EXPECT_EQ(back.law.law_node_aux(3).vec(), law.law_node_aux(3).vec());
}

TEST(ResultStorage, TheViewerGetsTheSolidStreamWhenAsked)
{
    for (const std::int32_t handover : {0, 1, 2}) {
        testing_support::ScratchDir dir;
        testing_support::RecordingHost host;
        CalcProxySetDocument(&host);
        ExtrusionTask task = sample_task(5, 100);
        task.viewer_handover = handover;
        Mesh3D mesh = two_wedge_model();
        store(task, mesh, "task.res");
        CalcProxySetDocument(nullptr);
        if (handover != 1) {
            EXPECT_TRUE(host.viewer_ids.empty()) << handover;
            EXPECT_TRUE(host.viewer_data.empty()) << handover;
            continue;
        }
        ASSERT_EQ(host.viewer_ids.size(), 1u);
        EXPECT_EQ(host.viewer_ids[0], std::make_pair(5, 151));
        ASSERT_EQ(host.viewer_data.size(), 1u);
        EXPECT_EQ(host.viewer_data[0], stream_of(testing_support::read_tree("task.res"), stream_solid));
    }
}

// The guarded streams: an integral stream of other than 80 bytes and an empty
// root stream are passed over, a file without the section stream reads as the
// seventeen streams say, and a missing file changes nothing.
TEST(ResultStorage, GuardedStreamsAndMissingFiles)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 1000);
    Mesh3D mesh = two_wedge_model();
    store(task, mesh, "task.res");
    const std::string integral = stream_of(testing_support::read_tree("task.res"), stream_integral);
    for (const std::size_t length : {79u, 81u, 0u}) {
        std::string changed = integral;
        changed.resize(length, '\x7f');
        patch_stream("task.res", stream_integral, &changed);
        ExtrusionTask back = fresh_task("task.res");
        back.temp_max = -1.0;
        Mesh3D m;
        load(back, m);
        EXPECT_EQ(back.temp_max, -1.0) << length;
        EXPECT_EQ(back.profile_result(3), 0.0) << length;
    }

    const std::string empty;
    patch_stream("task.res", stream_stat_pro, &empty);
    patch_stream("task.res", stream_sect, nullptr);
    ExtrusionTask back = fresh_task("task.res");
    back.level = 3;
    back.section_extent = 1.0;
    Mesh3D m;
    load(back, m);
    EXPECT_EQ(back.level, 1000);  // from the process data
    EXPECT_EQ(back.section_extent, 1.0);
    EXPECT_EQ(back.profile_length, 2.5 * 1.0 + 5.0);
    EXPECT_EQ(back.contour_count, 0);
    EXPECT_EQ(testing_support::read_tree("task.res").count(tree_path(stream_sect)), 0u) << "a load leaves the file";

    ExtrusionTask none = sample_task(5, 100);
    none.task_name = "absent.res";
    Mesh3D untouched = two_wedge_model();
    load(none, untouched);
    EXPECT_EQ(last_task_load(), TaskLoad::no_store);
    EXPECT_EQ(none.level, 100);
    EXPECT_EQ(untouched.grid.nodeCount, 27);
    EXPECT_EQ(untouched.contCount, 10);
}

// ------------------------------------------------------------------ damaged files

TEST(ResultStorageDeathTest, DamagedStreamsStopNamingFileAndStream)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 100);
    Mesh3D mesh = two_wedge_model();
    store(task, mesh, "task.res");
    const TreeContents tree = testing_support::read_tree("task.res");
    // Each case runs in a child of its own, which damages a fresh store.
    const auto load_damaged = [&](const char* stream, const std::string& bytes) {
        store(task, mesh, "task.res");
        patch_stream("task.res", stream, &bytes);
        ExtrusionTask back = fresh_task("task.res");
        Mesh3D m;
        load(back, m);
    };
    const auto with_i32 = [](std::string bytes, std::size_t at, std::int32_t v) {
        std::memcpy(bytes.data() + at, &v, 4);
        return bytes;
    };
    const std::string solid = stream_of(tree, stream_solid);
    const std::size_t elements_at = 4 + 28 * 27;

    EXPECT_EXIT(load_damaged(stream_inp, stream_of(tree, stream_inp).substr(0, 100)), testing::ExitedWithCode(1),
                "^task.res, stream extrusion.inp_dat.ex3: ends after 100 bytes, reading the process data\n");
    EXPECT_EXIT(load_damaged(stream_solid, with_i32(solid, 0, 3000000)), testing::ExitedWithCode(1),
                "task.res, stream step.step0.wpiece.solid.sd3: node count 3000000 needs at least 84000000 bytes");
    EXPECT_EXIT(load_damaged(stream_solid, with_i32(solid, elements_at + 4 + 4 * 3, 28)), testing::ExitedWithCode(1),
                "solid.sd3: element 1: node 3 is 28, outside 1..27");
    EXPECT_EXIT(load_damaged(stream_solid, with_i32(solid, 0, -1)), testing::ExitedWithCode(1),
                "solid.sd3: node count -1 is negative");
    const std::string field = stream_of(tree, node_field_stream(2).c_str());
    EXPECT_EXIT(load_damaged(node_field_stream(2).c_str(), with_i32(field, 0, 26)), testing::ExitedWithCode(1),
                "flow_stress.fg3: holds 26 values, the mesh has 27 nodes");
    EXPECT_EXIT(load_damaged(stream_status, stream_of(tree, stream_status).substr(0, 4 * 26)),
                testing::ExitedWithCode(1), "status_nod.ex3: ends after 104 bytes, reading a node code");
    EXPECT_EXIT(load_damaged(stream_grids, with_i32(stream_of(tree, stream_grids), 8, 1 << 28)),
                testing::ExitedWithCode(1), "grids_2d.ex3: section grid node count 268435456 needs");
    EXPECT_EXIT(load_damaged(stream_solid, ""), testing::ExitedWithCode(1),
                "solid.sd3: ends after 0 bytes, reading node count");
}

// The name a store was written under is a title: a task loaded from a store
// copied elsewhere keeps the name it found the store by, whatever the store
// holds (its first name, one that leads out of the folder, an absolute path),
// and its next store replaces that store and writes no other.
TEST(ResultStorage, ALoadedTaskKeepsTheNameItFoundTheStoreBy)
{
    testing_support::ScratchDir dir;
    std::filesystem::create_directory("a");
    ExtrusionTask task = sample_task(5, 100);
    Mesh3D mesh = two_wedge_model();
    store(task, mesh, "written.res");
    const std::string str = stream_of(testing_support::read_tree("written.res"), stream_str);
    ASSERT_EQ(str.substr(0, 60), "task.res" + std::string(52, ' '));
    for (const std::string held : {"task.res", "../up.res", "/elsewhere/task.res"}) {
        SCOPED_TRACE(held);
        std::filesystem::copy_file("written.res", "a/copy.res", std::filesystem::copy_options::overwrite_existing);
        std::string named = str;
        named.replace(0, 60, held + std::string(60 - held.size(), ' '));
        patch_stream("a/copy.res", stream_str, &named);

        ExtrusionTask back = fresh_task("a/copy.res");
        Mesh3D m;
        load(back, m);
        ASSERT_EQ(last_task_load(), TaskLoad::loaded);
        EXPECT_EQ(back.task_name.trimmed(), "a/copy.res");
        EXPECT_EQ(back.contour_file.trimmed(), "profile.crs");
        back.level = 1000;
        const auto& t = task_element_tables();
        WRITE_TK3(back, m, t.FR_WEDGE15);
        ExtrusionTask again = fresh_task("a/copy.res");
        load(again, m);
        EXPECT_EQ(again.level, 1000);
        for (const char* other : {"task.res", "../up.res", "a/task.res", "/elsewhere"})
            EXPECT_FALSE(std::filesystem::exists(other)) << other;
    }
}

TEST(ResultStorageDeathTest, StoresThatCannotBeMadeStop)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(5, 100);
    Mesh3D mesh = two_wedge_model();
    EXPECT_EXIT(store(task, mesh, "no-such-folder/task.res"), testing::ExitedWithCode(1),
                "no-such-folder/task.res: cannot create the result storage");
    EXPECT_EXIT(store(task, mesh, std::string(60, 'n')), testing::ExitedWithCode(1),
                "result storage name \"n+\" has 60 characters; a name takes at most 59");
    store(task, mesh, std::string(59, 'n'));
    EXPECT_TRUE(std::filesystem::exists(std::string(59, 'n')));

    mesh.grid.elemShape(2) = kalvix::model::shape_tetrahedron;
    EXPECT_EXIT(store(task, mesh, "task.res"), testing::ExitedWithCode(1),
                "result storage task.res: element 2 is not a 15-node wedge");
}

}  // namespace
