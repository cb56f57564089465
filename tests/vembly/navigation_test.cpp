// Navigation, listing, deletion, copies, defragmentation and the disk copy.
#include "vembly/stream_storage.hpp"

#include "vembly_fixture.hpp"

#include "support/compound_check.hpp"
#include "support/scratch_dir.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace vembly_test;
using testing_support::storage_mark;
using testing_support::TreeContents;

// Drives the library through its entry points against a small t.sst that is made afresh, opened
// and connected for each test. Tests move through the storages or select streams, then check
// return codes, captured stderr text, the library's state or the file on disk. Changes to the open
// file stay in memory until zkfCommit, so most checks of results go through commit_and_read, which
// looks at the file itself and not at the library's view of it.
class Navigation : public VemblyTest {
protected:
    void SetUp() override
    {
        // The base class resets the library's state, which is global, so this has to come before
        // make_file opens anything.
        VemblyTest::SetUp();
        make_file("t.sst", {{"stat_pro.sta", "stat"},
                            {"other.sta", "other"},
                            {"step\\step0\\wpiece\\solid.sd3", "solid"},
                            {"step\\step0\\temperature.fg3", "temperature"},
                            {"step\\step1\\x", "x"},
                            {"step\\step2\\y", "y"}});
        // make_file ends with zkfDeinit, so the file has to be opened and connected again for the
        // test body.
        ASSERT_EQ(zkfInit("t.sst"), 1);
        ASSERT_EQ(zkfConnect(), 1);
    }
    TreeContents commit_and_read()
    {
        // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns
        // void.
        EXPECT_EQ(zkfCommit(), 1);
        return testing_support::read_tree("t.sst");
    }
    // As a member it exists before SetUp makes t.sst and is destroyed after TearDown has reset the
    // library.
    testing_support::ScratchDir dir_;
};

// Goes on from wherever the listing stands, so the caller sets the position first, for example
// with zksGoInto. The call that ends the listing must also leave an empty string in the buffer.
std::vector<std::string> listed_storages()
{
    std::vector<std::string> names;
    char name[vembly::name_buffer_size];
    while (zksGoNext(name) == 1)
        names.push_back(name);
    EXPECT_STREQ(name, "");
    return names;
}

// Continues the listing begun by zksGetFirstStreamPosition, which the caller has to call first.
std::vector<std::string> listed_streams()
{
    std::vector<std::string> names;
    char name[vembly::name_buffer_size];
    while (zksGetNextStreamName(0, name) == 1)
        names.push_back(name);
    return names;
}

TEST_F(Navigation, ListingStoragesAndStreams)
{
    ASSERT_EQ(zksGoInto("step"), 1);
    EXPECT_EQ(listed_storages(), (std::vector<std::string>{"step0", "step1", "step2"}));
    EXPECT_EQ(zksGetFirstStreamPosition(), 0);  // the top level holds no storage

    ASSERT_EQ(zksGoRoot(), 1);
    ASSERT_EQ(zksGetFirstStreamPosition(), 1);
    char name[vembly::name_buffer_size];
    ASSERT_EQ(zksGetNextStreamName(0, name), 1);
    // The listing does not follow the order of making: SetUp makes stat_pro.sta first, yet it
    // comes second.
    EXPECT_STREQ(name, "other.sta");
    ASSERT_EQ(zksGetNextStreamName(0, name), 1);
    EXPECT_STREQ(name, "stat_pro.sta");
    char bytes[8] = {};
    // No zkfSelectStream came before this read: listing a name also selects its stream. Eight
    // bytes are asked for and the four of "stat" come back.
    EXPECT_EQ(zkfReadStream(bytes, sizeof bytes), 4u);
    EXPECT_EQ(std::string(bytes, 4), "stat");
    EXPECT_EQ(zksGetNextStreamName(0, name), 0);

    // After zksGoDown the streams of the entered storage.
    ASSERT_EQ(zksGo("step\\step0"), 1);
    ASSERT_EQ(zksGetFirstStreamPosition(), 1);
    // step0 also holds the storage wpiece, which a listing of streams leaves out.
    EXPECT_EQ(listed_streams(), std::vector<std::string>{"temperature.fg3"});
    // After a selection the top level is the stream's: no listing.
    ASSERT_EQ(zkfSelectStream("stat_pro.sta"), 1);
    EXPECT_EQ(zksGetFirstStreamPosition(), 0);

    // zksGoRight goes on with the listing that found the top level's storage,
    // so it steps over the storages beside it; from the root it lists the
    // root's own storages.
    ASSERT_EQ(zksGo("step\\step0"), 1);
    EXPECT_EQ(zksGoRight(), 1);  // step1
    EXPECT_EQ(zksGoRight(), 1);  // step2
    EXPECT_EQ(zksGoRight(), 0);
    ASSERT_EQ(zksGoRoot(), 1);
    EXPECT_EQ(zksGoRight(), 1);  // step
    EXPECT_EQ(zksGoRight(), 0);
    ASSERT_EQ(zksGo("nothing\\here"), 0);
    EXPECT_EQ(zksGoRight(), 0);  // the listing of the failed descent is at its end
    EXPECT_EQ(zksGoNext(name), 0);
    // The failed descent left one pending level for "nothing". The first call drops it and arrives
    // at the root, where the second has nowhere to go.
    EXPECT_EQ(zksGoUp(), 1);
    EXPECT_EQ(zksGoUp(), 0);
}

TEST_F(Navigation, CreateStorageAfterAFailedGoDown)
{
    ASSERT_EQ(zksGoDown("step"), 1);
    // The failure leaves a pending level under step, and zkfCreateStorage fills it. That is why
    // step9 ends up as step/step9 and not in the root.
    EXPECT_EQ(zksGoDown("step9"), 0);
    ASSERT_EQ(zkfCreateStorage("step9"), 1);
    EXPECT_EQ(vembly::state().storage->CurrentStorage()->name, u"step9");
    // The handle given out is the storage object itself, not the node of the storage that is
    // current in it.
    EXPECT_EQ(zkfcGetCurrentStorage(), vembly::state().storage.get());
    EXPECT_EQ(commit_and_read().at("step/step9"), storage_mark);
}

TEST_F(Navigation, DeletingStreamsAndElements)
{
    EXPECT_EQ(zkfDeleteStream("step\\step0\\temperature.fg3"), 1);
    // A stream that is not there: its storages are made, it stays absent.
    EXPECT_EQ(zkfDeleteStream("new\\inner\\gone.fg3"), 1);
    // The storage goes together with its stream x; it need not be empty.
    EXPECT_EQ(zksDeleteElement("step\\step1"), 1);
    EXPECT_EQ(zksDeleteElement("other.sta"), 1);
    EXPECT_EQ(zksDeleteElement("other.sta"), 0);
    // The name after the last backslash is empty, so nothing matches and step itself must survive.
    EXPECT_EQ(zksDeleteElement("step\\"), 0);
    // Through a storage that is not there: 0, the storage is made on the way.
    EXPECT_EQ(zksDeleteElement("made\\stat_pro.sta"), 0);
    const TreeContents tree = commit_and_read();
    // Comparing the whole tree also catches leftovers, such as step/step1 or a stream
    // new/inner/gone.fg3, that lookups of single names would miss.
    EXPECT_EQ(tree, (TreeContents{{"stat_pro.sta", "stat"},
                                  {"step", storage_mark},
                                  {"step/step0", storage_mark},
                                  {"step/step0/wpiece", storage_mark},
                                  {"step/step0/wpiece/solid.sd3", "solid"},
                                  {"step/step2", storage_mark},
                                  {"step/step2/y", "y"},
                                  {"new", storage_mark},
                                  {"new/inner", storage_mark},
                                  {"made", storage_mark}}));
}

TEST_F(Navigation, DuplicatesWithinTheFileOnlyOnCommit)
{
    // Taken before the copies, to show further down that two successful calls and a failed one
    // leave the file's bytes alone until the commit.
    const std::string before = testing_support::read_bytes("t.sst");
    ASSERT_EQ(zksDupStorage("step\\step0", "step\\step1"), 1);
    EXPECT_EQ(vembly::state().storage->CurrentStorage()->name, u"step1");
    // Into its own inside: the copy is taken before the destination is made.
    ASSERT_EQ(zksDupStorage("step\\step2", "step\\step2\\copy"), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zksDupStorage("missing", "step"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in Storage file\n");
    EXPECT_EQ(testing_support::read_bytes("t.sst"), before);
    const TreeContents tree = commit_and_read();
    EXPECT_EQ(tree.at("step/step1/wpiece/solid.sd3"), "solid");
    EXPECT_EQ(tree.at("step/step1/temperature.fg3"), "temperature");
    EXPECT_EQ(tree.at("step/step1/x"), "x");  // merged with what was there
    EXPECT_EQ(tree.at("step/step2/copy/y"), "y");
    // Had the destination been made before the copy was taken, step2 would already hold "copy" and
    // the copy would contain another one.
    EXPECT_EQ(tree.count("step/step2/copy/copy"), 0u);
    EXPECT_FALSE(std::filesystem::exists("temp000.sst"));
}

TEST_F(Navigation, CopiesIntoAnotherFile)
{
    testing::internal::CaptureStderr();
    // A target file that cannot be opened has its own message, different from the one for a
    // missing source storage at the end of this test.
    EXPECT_EQ(zksCopyStorage("missing.sst", "step", "x"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Storage file not available or not readable\n");

    platform::CompoundFile other;
    // dest starts with a stream of its own and an empty step0, so the copy has to merge into
    // storages that exist instead of replacing them.
    testing_support::add_tree(other.root(), {{"dest/keep", "keep"}, {"dest/step0", storage_mark}});
    std::string error;
    ASSERT_TRUE(other.write("other.sst", error));
    ASSERT_EQ(zksCopyStorage("other.sst", "step", "dest"), 1);
    // Read without a zkfCommit: the copy writes the other file itself. The children of step land
    // directly in dest, with no dest/step between.
    const TreeContents tree = testing_support::read_tree("other.sst");
    EXPECT_EQ(tree.at("dest/keep"), "keep");
    EXPECT_EQ(tree.at("dest/step0/wpiece/solid.sd3"), "solid");
    EXPECT_EQ(tree.at("dest/step2/y"), "y");
    testing::internal::CaptureStderr();
    EXPECT_EQ(zksCopyStorage("other.sst", "nothing", "dest"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in Storage file\n");
}

TEST_F(Navigation, DefragmentsOnlyAClosedFile)
{
    const std::string before = testing_support::read_bytes("t.sst");
    // SetUp still has t.sst open, so the call is refused; the same call succeeds below, after
    // zkfDeinit.
    EXPECT_EQ(zksStorageDefrag("t.sst"), 0);
    ASSERT_EQ(zkfDeinit(), 1);
    // A file of another writer, with free space, becomes our compact form.
    int status = 0;
    std::filesystem::create_directories("in/d");
    // Compound files keep streams under 4096 bytes in the mini stream. The 5000 bytes here and the
    // single byte in b therefore cover both kinds of storage. Each temporary ofstream is closed at
    // its semicolon, before gsf reads the files.
    std::ofstream("in/a") << std::string(5000, 'a');
    std::ofstream("in/d/b") << "b";
    testing_support::run_capture("cd in && gsf createole ../g.sst a d", status);
    ASSERT_EQ(status, 0);
    const TreeContents tree = testing_support::read_tree("g.sst");
    ASSERT_EQ(zksStorageDefrag("g.sst"), 1);
    EXPECT_EQ(testing_support::read_tree("g.sst"), tree);
    EXPECT_EQ(zksStorageDefrag("t.sst"), 1);
    EXPECT_EQ(testing_support::read_bytes("t.sst"), before);  // ours is compact already
    EXPECT_EQ(zksStorageDefrag("missing.sst"), 0);
    EXPECT_FALSE(std::filesystem::exists("temp000.sst"));
}

TEST_F(Navigation, DiskCopyLivesInAPrivateDirectory)
{
    // A file of the stream's name in the working directory is left alone.
    std::ofstream("solid.sd3") << "user's own file";
    EXPECT_EQ(DataPtr(zkfcGetCurrentStorage()), nullptr);  // no stream selected
    ASSERT_EQ(zkfSelectStream("step\\step0\\wpiece\\solid.sd3"), 1);
    vembly::DiskCopy* copy = DataPtr(zkfcGetCurrentStorage());
    ASSERT_NE(copy, nullptr);
    // A second call for the same selection returns the same copy and makes no new one.
    EXPECT_EQ(DataPtr(zkfcGetCurrentStorage()), copy);
    EXPECT_EQ(std::filesystem::path(copy->path).filename(), "solid.sd3");
    EXPECT_NE(std::filesystem::path(copy->path).parent_path(), std::filesystem::current_path());
    EXPECT_EQ(testing_support::read_bytes(copy->path), "solid");
    // The descriptor is left behind the last byte written, at 5 for "solid", so a reader of it has
    // to seek back first.
    EXPECT_EQ(lseek(copy->fd, 0, SEEK_CUR), 5);
    char b[8] = {};
    EXPECT_EQ(zkfReadStream(b, 8), 5u);  // the stream is back at its start
    // Kept as a separate string, because the check after zkfUnSelectStream must not go through
    // copy once the stream is released.
    const std::string dir = copy->directory;
    EXPECT_EQ(zkfUnSelectStream(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_EQ(testing_support::read_bytes("solid.sd3"), "user's own file");
}

TEST_F(Navigation, DiskCopyRefusesNamesThatLeaveItsDirectory)
{
    ASSERT_EQ(zkfDeinit(), 1);
    // A file whose stream name holds a slash, made by patching a name.
    platform::CompoundFile file;
    testing_support::add_tree(file.root(), {{"a_b", "data"}});
    std::string bytes, error;
    ASSERT_TRUE(file.bytes(bytes, error));
    // Names are stored as UTF-16 little endian, so "a_b" takes six bytes. The length is passed
    // because the literal holds zero bytes that would otherwise end the string at "a".
    const std::size_t at = bytes.find(std::string("a\0_\0b\0", 6));
    ASSERT_NE(at, std::string::npos);
    // Offset 2 is the low byte of the underscore. Swapping one character for another keeps the
    // name's length, so the rest of the directory entry still fits it.
    bytes[at + 2] = '/';
    std::ofstream("slash.sst", std::ios::binary) << bytes;
    ASSERT_EQ(zkfInit("slash.sst"), 1);
    ASSERT_EQ(zkfConnect(), 1);
    ASSERT_EQ(zksGetFirstStreamPosition(), 1);
    char name[vembly::name_buffer_size];
    // Listing selects the stream, so the null pointer below comes from its name and not from a
    // missing selection.
    ASSERT_EQ(zksGetNextStreamName(0, name), 1);
    EXPECT_STREQ(name, "a/b");
    EXPECT_EQ(DataPtr(zkfcGetCurrentStorage()), nullptr);
}

TEST_F(Navigation, NamesOf31CharactersFitTheBuffers)
{
    const std::string name31(31, 'n');
    const std::string path = "s\\" + name31;
    // A stream path part has at most 30 characters, but the file may hold 31.
    EXPECT_EQ(zkfSelectStream(path.c_str()), 0);
    platform::CfbNode* root = vembly::state().storage->CurrentStorage();
    // Adds the storage straight to the tree, past the length limit that the path functions apply.
    root->create(testing_support::utf16(name31), true);
    // Eight bytes longer than the size the library counts on and filled with '#', so that a
    // terminator written one place too far shows up at index name_buffer_size.
    char buf[vembly::name_buffer_size + 8];
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(zksGoRoot(), 1);
    ASSERT_EQ(zksGoNext(buf), 1);
    EXPECT_STREQ(buf, "step");
    ASSERT_EQ(zksGoNext(buf), 1);
    EXPECT_EQ(std::string(buf), name31);
    EXPECT_EQ(buf[vembly::name_buffer_size], '#');
}

TEST_F(Navigation, RenameElementWithinTheCurrentStorage)
{
    vembly::StreamStorage& s = *vembly::state().storage;
    ASSERT_TRUE(s.Go("step"));
    EXPECT_TRUE(s.RenameElement("step2", "step9"));
    // Names are compared without regard to case, so STEP1 collides with the existing step1.
    EXPECT_FALSE(s.RenameElement("step0", "STEP1"));
    EXPECT_FALSE(s.RenameElement("none", "x"));
    EXPECT_EQ(commit_and_read().at("step/step9/y"), "y");
}

TEST_F(Navigation, FileName)
{
    char name[64];
    ASSERT_EQ(zksGetFileName(name), 1);
    EXPECT_STREQ(name, "t.sst");
    ASSERT_EQ(zkfCommit(), 1);
    // A commit does not close the file, so its name is still known; after zkfDeinit there is none
    // to give.
    EXPECT_EQ(zksGetFileName(name), 1);
    ASSERT_EQ(zkfDeinit(), 1);
    EXPECT_EQ(zksGetFileName(name), 0);
}

}  // namespace
