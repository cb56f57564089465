// The file and stream functions of libvembly: states, streams, traces, paths.
#include "vembly_fixture.hpp"

#include "support/compound_check.hpp"
#include "support/scratch_dir.hpp"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace vembly_test;
using testing_support::storage_mark;
using testing_support::TreeContents;

// One call and what it must return. Results are widened to 64 bits so that status values and
// stream lengths fit one list.
struct Step {
    const char* call;
    std::function<std::int64_t()> run;
    std::int64_t expected;
};

// The steps run in order on the library's one shared state, so a step's expected value depends on
// those before it.
void run_steps(const char* scenario, const std::vector<Step>& steps)
{
    int k = 0;
    for (const Step& s : steps)
        EXPECT_EQ(s.run(), s.expected) << scenario << ", step " << ++k << ": " << s.call;
}

using FileInterface = VemblyTest;

// The four scenarios continue one another in a single library state: the zkfInit of the second
// also serves the third and the fourth. They cannot be reordered or run alone.
TEST_F(FileInterface, StateTable)
{
    testing_support::ScratchDir dir;
    char buf[8] = {};
    const auto select = [] { return zkfSelectStream("s"); };
    const auto write3 = [] { return zkfWriteStream("abc", 3); };
    // With no file open these calls return 0 in each state; only zkfUnSelectStream differs,
    // returning 1 once an object exists, so its value is the parameter.
    const auto stream_calls = [&](std::int64_t unselect) {
        return std::vector<Step>{
            {"zkfSelectStream", select, 0},
            {"zkfGetStreamLen", [] { return zkfGetStreamLen(); }, 0},
            {"zkfReadStream", [&] { return zkfReadStream(buf, 8); }, 0},
            {"zkfWriteStream", write3, 0},
            {"zkfSeekToBeginStream", [] { return zkfSeekToBeginStream(); }, 0},
            {"zkfUnSelectStream", [] { return zkfUnSelectStream(); }, unselect},
        };
    };
    const auto join = [](std::vector<Step> a, const std::vector<Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // Not initialised: everything fails, the stream functions too.
    run_steps("not initialised",
              join({{"zkfSwitchFile", [] { return zkfSwitchFile("f.sst"); }, 0},
                    {"zkfCreateFile", [] { return zkfCreateFile("f.sst"); }, 0},
                    {"zkfConnect", [] { return zkfConnect(); }, 0},
                    {"zkfCommit", [] { return zkfCommit(); }, 0},
                    {"zkfRevert", [] { return zkfRevert(); }, 0},
                    {"zkfDeinit", [] { return zkfDeinit(); }, 0},
                    {"zksGetFileName", [&] { return zksGetFileName(buf); }, 0}},
                   stream_calls(0)));

    // Initialised without a name: no object, nothing to connect.
    run_steps("initialised without a name",
              join({{"zkfInit(null)", [] { return zkfInit(nullptr); }, 1},
                    {"zkfConnect", [] { return zkfConnect(); }, 0},
                    {"zkfCommit", [] { return zkfCommit(); }, 0}},
                   stream_calls(0)));

    // Named, file not open: the object exists, streams cannot be selected.
    run_steps("named",
              join({{"zkfSwitchFile", [] { return zkfSwitchFile("f.sst"); }, 1},
                    {"zkfCommit", [] { return zkfCommit(); }, 0},
                    {"zkfRevert", [] { return zkfRevert(); }, 0}},
                   stream_calls(1)));

    // Connected, then closed by a commit, connected again in open mode.
    run_steps("connected and closed",
              {{"zkfCreateFile", [] { return zkfCreateFile("f.sst"); }, 1},
               {"zkfConnect", [] { return zkfConnect(); }, 1},
               {"zkfSelectStream", select, 1},
               {"zkfWriteStream", write3, 1},
               {"zkfCommit", [] { return zkfCommit(); }, 1},
               {"zkfCommit when closed", [] { return zkfCommit(); }, 0},
               {"zkfSelectStream when closed", select, 0},
               {"zkfUnSelectStream without object", [] { return zkfUnSelectStream(); }, 0},
               {"zkfConnect reopens", [] { return zkfConnect(); }, 1},
               {"zkfSelectStream", select, 1},
               {"zkfGetStreamLen", [] { return zkfGetStreamLen(); }, 3},
               {"zkfRevert", [] { return zkfRevert(); }, 1},
               {"zkfRevert when closed", [] { return zkfRevert(); }, 0},
               {"zkfDeinit", [] { return zkfDeinit(); }, 1},
               {"zkfDeinit again", [] { return zkfDeinit(); }, 0}});
    EXPECT_TRUE(std::filesystem::exists("f.sst"));
}

TEST_F(FileInterface, ConnectFailuresAndRetries)
{
    testing_support::ScratchDir dir;
    // Open mode on a missing file: 0, string 452 with the name, the library
    // stays initialised and named.
    ASSERT_EQ(zkfInit("missing.sst"), 1);
    // The library writes its traces to stderr; they are captured here to be compared, and further
    // down also just to keep an expected one out of the test's output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(zkfConnect(), 0);
    const std::string trace = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this is a prefix test; whatever
    // follows the sentence is left open.
    EXPECT_EQ(trace.rfind(ansi("Файл missing.sst не доступен или поврежден. "), 0), 0u) << trace;
    EXPECT_EQ(zkfSelectStream("s"), 0);
    char name[64];
    EXPECT_EQ(zksGetFileName(name), 1);
    EXPECT_STREQ(name, "missing.sst");

    // Create mode creates the file at connect.
    EXPECT_EQ(zkfCreateFile("made.sst"), 1);
    EXPECT_EQ(zkfConnect(), 1);
    EXPECT_TRUE(std::filesystem::exists("made.sst"));
    EXPECT_EQ(zkfRevert(), 1);
    EXPECT_EQ(testing_support::read_tree("made.sst"), TreeContents{});

    // A failed create, then a second connect: it opens, it does not create.
    EXPECT_EQ(zkfCreateFile("sub/x.sst"), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zkfConnect(), 0);
    testing::internal::GetCapturedStderr();
    // With the directory there, a second create could succeed. The 0 that follows therefore shows
    // that the failed connect used up the create mode set by zkfCreateFile.
    std::filesystem::create_directory("sub");
    testing::internal::CaptureStderr();
    EXPECT_EQ(zkfConnect(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists("sub/x.sst"));

    // A damaged file: the trace names the first defect.
    std::ofstream("bad.sst") << std::string(600, 'x');
    // 600 bytes are more than the 512-byte header of a compound file, so it is the signature that
    // is reported, not the length.
    EXPECT_EQ(zkfSwitchFile("bad.sst"), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zkfConnect(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              ansi("Файл bad.sst не доступен или поврежден. ") + "not a compound file (bad signature)\n");
}

TEST_F(FileInterface, InitAndConnectTwiceTraceAndDropChanges)
{
    testing_support::ScratchDir dir;
    make_file("t.sst", {{"kept", "old"}});
    ASSERT_EQ(zkfInit("t.sst"), 1);
    ASSERT_EQ(zkfConnect(), 1);
    // Left uncommitted on purpose: the second connect succeeds but starts again from the file, so
    // the stream reads "old".
    ASSERT_TRUE(put_stream("kept", "changed"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(zkfConnect(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Connect vembly wthout disconnect\n");
    EXPECT_EQ(get_stream("kept"), "old");
    ASSERT_TRUE(put_stream("kept", "changed"));
    testing::internal::CaptureStderr();
    // Init succeeds on a connected library too, but drops the pending change; the connect after it
    // starts again from the file.
    EXPECT_EQ(zkfInit("t.sst"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Init vembly wthout closing\n");
    ASSERT_EQ(zkfConnect(), 1);
    EXPECT_EQ(get_stream("kept"), "old");

    // zkfSwitchFile with a null name keeps name, object and connection.
    EXPECT_EQ(zkfSwitchFile(nullptr), 1);
    EXPECT_EQ(get_stream("kept"), "old");

    // zkfCreateFile while connected: the flag stays, the new object has no
    // file, commit and revert fail, the next connect traces and goes on.
    EXPECT_EQ(zkfCreateFile("other.sst"), 1);
    EXPECT_EQ(zkfCommit(), 0);
    EXPECT_EQ(zkfRevert(), 0);
    testing::internal::CaptureStderr();
    // The failed commit and revert did not use up the create mode: this connect still creates
    // other.sst.
    EXPECT_EQ(zkfConnect(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Connect vembly wthout disconnect\n");
    EXPECT_TRUE(std::filesystem::exists("other.sst"));
}

TEST_F(FileInterface, StreamWritesEndTheStream)
{
    testing_support::ScratchDir dir;
    ASSERT_EQ(zkfInit("w.sst"), 1);
    // zkfInit alone leaves the library in open mode, where the connect would fail on a file that
    // is not there; zkfCreateFile asks for a new one.
    ASSERT_EQ(zkfCreateFile("w.sst"), 1);
    ASSERT_EQ(zkfConnect(), 1);
    ASSERT_EQ(zkfSelectStream("s"), 1);
    EXPECT_EQ(zkfWriteStream("0123456789", 10), 1);
    EXPECT_EQ(zkfWriteStream("abcde", 5), 1);
    EXPECT_EQ(zkfGetStreamLen(), 15u);
    EXPECT_EQ(zkfWriteStream("x", 0), 0);
    EXPECT_EQ(zkfWriteStream("x", -4), 0);
    EXPECT_EQ(zkfGetStreamLen(), 15u);
    EXPECT_EQ(zkfSeekToBeginStream(), 1);
    // A write ends the stream where it stops: after 3 bytes at position 0 the other 12 of the 15
    // are gone. To change bytes in the middle and keep the tail, a caller must write the tail
    // again.
    EXPECT_EQ(zkfWriteStream("XYZ", 3), 1);
    EXPECT_EQ(zkfGetStreamLen(), 3u);
    EXPECT_EQ(zkfSeekToEndStream(), 1);
    EXPECT_EQ(zkfWriteStream("++", 2), 1);
    char buf[64] = {};
    EXPECT_EQ(zkfSeekStream(0, 0), 1);
    EXPECT_EQ(zkfReadStream(buf, sizeof buf), 5u);  // more asked than there is
    EXPECT_EQ(std::string(buf, 5), "XYZ++");
    // The second argument is the origin: 0 the start, 1 the current position, 2 the end. Of the 5
    // bytes, -2 from the end is position 3; the read moves to 4, -1 goes back to 3, and -10 would
    // give -7, which is refused.
    EXPECT_EQ(zkfSeekStream(-2, 2), 1);
    EXPECT_EQ(zkfReadStream(buf, 1), 1u);
    EXPECT_EQ(buf[0], '+');
    EXPECT_EQ(zkfSeekStream(-1, 1), 1);
    EXPECT_EQ(zkfSeekStream(-10, 1), 0);  // before the start
    EXPECT_EQ(zkfSeekStream(0, 3), 0);    // no such origin
    EXPECT_EQ(zkfUnSelectStream(), 1);
    // 0 is also the answer when no stream is selected, so the length alone does not tell that from
    // an empty stream.
    EXPECT_EQ(zkfGetStreamLen(), 0u);

    // Selecting an existing stream positions it at 0 and keeps its content.
    ASSERT_EQ(zkfSelectStream("S"), 1);
    EXPECT_EQ(zkfGetStreamLen(), 5u);
    EXPECT_EQ(zkfReadStream(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "XY");
}

TEST_F(FileInterface, SelectionCreatesAndRevertDropsIt)
{
    testing_support::ScratchDir dir;
    make_file("r.sst", {});
    const std::string before = testing_support::read_bytes("r.sst");
    ASSERT_EQ(zkfInit("r.sst"), 1);
    ASSERT_EQ(zkfConnect(), 1);
    // One selection creates the three storages and the stream; zksGo can already enter them,
    // though nothing is committed.
    ASSERT_EQ(zkfSelectStream("step\\step0\\wpiece\\solid.sd3"), 1);
    EXPECT_EQ(zkfGetStreamLen(), 0u);
    EXPECT_EQ(zksGo("step\\step0\\wpiece"), 1);
    EXPECT_EQ(zkfRevert(), 1);
    EXPECT_EQ(testing_support::read_bytes("r.sst"), before);
    EXPECT_EQ(testing_support::read_tree("r.sst"), TreeContents{});
}

TEST_F(FileInterface, PathLimits)
{
    testing_support::ScratchDir dir;
    make_file("p.sst", {});
    ASSERT_EQ(zkfInit("p.sst"), 1);
    ASSERT_EQ(zkfConnect(), 1);
    // 30 characters is the library's limit for a part, one less than the 31 the compound file
    // format allows for a name.
    const std::string part30(30, 'p');
    std::string nine = "a\\b\\c\\d\\e\\f\\g\\h\\" + part30;
    struct Case {
        std::string path;
        int expected;
    } const cases[] = {
        {nine, 1},                                      // 9 parts, the last of 30 characters
        {"a\\b\\c\\d\\e\\f\\g\\h\\i\\j", 0},            // 10 parts
        {part30 + "x", 0},                              // a part of 31 characters
        {std::string(320, 'q'), 0},                     // more than 319 characters
        {"\\lead", 1},                                  // an empty storage part stays where it is
        {"x\\\\y", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zkfSelectStream(c.path.c_str()), c.expected) << c.path;
        if (c.expected == 0) {
            EXPECT_EQ(zksGo(c.path.c_str()), 0) << c.path;
            EXPECT_EQ(zksDeleteElement(c.path.c_str()), 0) << c.path;
            EXPECT_EQ(zkfDeleteStream(c.path.c_str()), 0) << c.path;
        }
    }
    ASSERT_TRUE(put_stream(nine.c_str(), "deep"));
    // The accepted selections are committed as well, so the tree also holds the streams of \lead
    // and x\\y, both empty; the empty part of the path leaves no storage.
    EXPECT_EQ(zkfCommit(), 1);
    const TreeContents tree = testing_support::read_tree("p.sst");
    EXPECT_EQ(tree.at("a/b/c/d/e/f/g/h/" + part30), "deep");
    EXPECT_EQ(tree.at("lead"), "");
    EXPECT_EQ(tree.at("x/y"), "");
}

TEST_F(FileInterface, ResultStorageRoundTripPassesOutsideReaders)
{
    testing_support::ScratchDir dir;
    // Writing a task as the result storage does: 60-character path fields.
    const auto field = [](const char* path) {
        std::string f(60, ' ');
        // The path and its NUL overwrite the first characters and the blanks after them stay:
        // stat_pro.sta puts the NUL at index 12 and leaves 47 blanks. The library must stop at the
        // NUL. A path of 60 characters or more would make the field longer than 60.
        f.replace(0, std::strlen(path) + 1, std::string(path) + '\0');
        return f;
    };
    // The sizes fall on both sides of 4096 bytes, below which a compound file keeps a stream in
    // its mini stream, so both ways of storing are written.
    const std::string solid(20000, 's'), stat(64, 't');
    ASSERT_EQ(zkfInit("task.sst"), 1);
    ASSERT_EQ(zkfCreateFile("task.sst"), 1);
    ASSERT_EQ(zkfConnect(), 1);
    for (const auto& [path, bytes] : {std::pair{"stat_pro.sta", stat}, std::pair{"step\\step0\\wpiece\\solid.sd3", solid}}) {
        const std::string f = field(path);
        ASSERT_EQ(zkfSelectStream(f.c_str()), 1);
        EXPECT_EQ(zkfGetStreamLen(), 0u);
        ASSERT_EQ(zkfWriteStream(bytes.data(), static_cast<std::int32_t>(bytes.size())), 1);
        ASSERT_EQ(zkfUnSelectStream(), 1);
    }
    // The path is handed over in the coding ansi() gives and must come back as the names in the
    // tree below; the content is plain bytes and must come back unconverted.
    const std::string cyrillic = ansi("Данные\\поток");
    ASSERT_TRUE(put_stream(cyrillic.c_str(), "ы"));
    ASSERT_EQ(zkfCommit(), 1);
    ASSERT_EQ(zkfDeinit(), 1);
    const std::string first = testing_support::read_bytes("task.sst");

    const TreeContents tree = {{"stat_pro.sta", stat},
                               {"step", storage_mark},
                               {"step/step0", storage_mark},
                               {"step/step0/wpiece", storage_mark},
                               {"step/step0/wpiece/solid.sd3", solid},
                               {"Данные", storage_mark},
                               {"Данные/поток", "ы"}};
    // Two outside readers check the same tree, so a mistake that the library's writer and reader
    // have in common does not pass.
    EXPECT_EQ(testing_support::olefile_check("task.sst", tree), "");
    EXPECT_EQ(testing_support::gsf_check("task.sst", tree), "");

    // Reading it back as the result storage does, then a revert: the file
    // stays byte for byte; a commit of the unchanged tree gives the same bytes.
    ASSERT_EQ(zkfInit("task.sst"), 1);
    ASSERT_EQ(zkfConnect(), 1);
    EXPECT_EQ(get_stream("step\\step0\\wpiece\\solid.sd3"), solid);
    EXPECT_EQ(get_stream("extrusion\\inp_dat.ex3"), "");  // missing: empty
    ASSERT_EQ(zkfRevert(), 1);
    EXPECT_EQ(testing_support::read_bytes("task.sst"), first);
    ASSERT_EQ(zkfConnect(), 1);
    // Only an existing stream is read before this commit: selecting a missing one would create it
    // and change the tree.
    EXPECT_EQ(get_stream("stat_pro.sta"), stat);
    ASSERT_EQ(zkfCommit(), 1);
    // Holds only if the file's bytes follow from the tree alone, with no time of writing in them.
    EXPECT_EQ(testing_support::read_bytes("task.sst"), first);
}

// Looks the names up at run time as plain strings, as a program that loads the library would: a
// function exported under a mangled C++ name, or not exported, is found missing here.
TEST(VemblyExports, EveryEntryPointIsFound)
{
    void* lib = dlopen(VEMBLY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"zkfInit", "zkfSwitchFile", "zkfCreateFile", "zkfConnect", "zkfCommit", "zkfRevert", "zkfDeinit",
          "zkfSelectStream", "zkfUnSelectStream", "zkfCreateStorage", "zkfGetStreamLen", "zkfReadStream",
          "zkfWriteStream", "zkfSeekStream", "zkfSeekToBeginStream", "zkfSeekToEndStream", "zkfDeleteStream",
          "zkfcGetCurrentStorage", "zksGo", "zksGoRoot", "zksGoUp", "zksGoDown", "zksGoInto", "zksGoRight",
          "zksGoNext", "zksGetFirstStreamPosition", "zksGetNextStreamName", "zksDeleteElement", "zksCopyStorage",
          "zksDupStorage", "zksStorageDefrag", "zksGetFileName", "DataPtr"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
