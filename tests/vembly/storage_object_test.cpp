// The storage object: levels, pending levels, selection and stream writes.
#include "vembly/stream_storage.hpp"

#include "vembly_fixture.hpp"

#include "support/compound_check.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace vembly_test;
using testing_support::storage_mark;
using testing_support::TreeContents;
using vembly::StreamStorage;

// A file with step\step0\wpiece\solid.sd3 and stat_pro.sta, opened.
class StorageObject : public VemblyTest {
protected:
    void SetUp() override
    {
        VemblyTest::SetUp();
        make_file("t.sst", {{"stat_pro.sta", "stat"}, {"step\\step0\\wpiece\\solid.sd3", "solid"}});
        // Read before the file is opened, as the reference for a commit that should change
        // nothing.
        before_ = testing_support::read_bytes("t.sst");
        // This object is separate from the one in the library's state, which make_file used and
        // closed again.
        ASSERT_TRUE(storage_.Open("t.sst")) << storage_.last_error();
    }
    // Writes nothing itself: it selects the stream and reads all of it. Unlike get_stream it
    // leaves the stream selected, and callers rely on that when they check depth() or go on to
    // UnSelectStream.
    std::string write_read(const char* path)
    {
        if (!storage_.SelectStream(path))
            return "<not selected>";
        std::string bytes(storage_.GetStreamLen(), '\0');
        // Cut to the number of bytes really read, so a short read shows as a shorter string and
        // not as trailing zeros.
        bytes.resize(storage_.ReadStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        return bytes;
    }
    TreeContents committed()
    {
        EXPECT_TRUE(storage_.Commit()) << storage_.last_error();
        return testing_support::read_tree("t.sst");
    }

    testing_support::ScratchDir dir_;
    std::string before_;
    StreamStorage storage_{false};
};

TEST_F(StorageObject, SelectingAnExistingStreamChangesNothing)
{
    EXPECT_EQ(write_read("step\\step0\\wpiece\\solid.sd3"), "solid");
    // The root is depth 0, so step, step0 and wpiece are levels 1 to 3 and the stream takes level
    // 4.
    EXPECT_EQ(storage_.depth(), 4);
    // The stream's level is pending; the current storage is its parent.
    EXPECT_EQ(storage_.CurrentStorage()->name, u"wpiece");
    // Drops only the stream's level and releases the stream with it. The depth falls from 4 to 3
    // while the current storage stays wpiece.
    EXPECT_TRUE(storage_.GoUp());
    EXPECT_EQ(storage_.depth(), 3);
    EXPECT_EQ(storage_.CurrentStorage()->name, u"wpiece");
    EXPECT_FALSE(storage_.has_stream());
    EXPECT_TRUE(storage_.Commit());
    EXPECT_EQ(testing_support::read_bytes("t.sst"), before_);
}

TEST_F(StorageObject, MissingStoragesAreCreatedFromTheFirstOneMissing)
{
    // step exists already; step1 and tool are made on the way, and so is the stream, which starts
    // out empty.
    ASSERT_TRUE(storage_.SelectStream("step\\step1\\tool\\solid.sd3"));
    EXPECT_EQ(storage_.GetStreamLen(), 0u);
    // Paths count from the root, not from the storage of the previous selection, so this stream
    // does not land in tool.
    ASSERT_TRUE(storage_.SelectStream("root.sta"));
    EXPECT_EQ(storage_.CurrentStorage()->name, u"Root Entry");
    const TreeContents tree = committed();
    EXPECT_EQ(tree.at("step/step1/tool"), storage_mark);
    EXPECT_EQ(tree.at("step/step1/tool/solid.sd3"), "");
    EXPECT_EQ(tree.at("root.sta"), "");
    EXPECT_EQ(tree.at("step/step0/wpiece/solid.sd3"), "solid");
}

TEST_F(StorageObject, FailedGoDownLeavesAPendingLevel)
{
    ASSERT_TRUE(storage_.GoDown("step"));
    EXPECT_FALSE(storage_.GoDown("nothing"));
    EXPECT_EQ(storage_.depth(), 2);
    EXPECT_EQ(storage_.CurrentStorage()->name, u"step");
    EXPECT_FALSE(storage_.GoDown("step0"));  // fails at once on a pending level
    EXPECT_EQ(storage_.depth(), 2);
    // Removes the pending level and returns to step, so the next failed GoDown and the
    // CreateStorage after it work inside step.
    EXPECT_TRUE(storage_.GoUp());
    EXPECT_EQ(storage_.depth(), 1);
    EXPECT_FALSE(storage_.GoDown("nothing"));
    ASSERT_TRUE(storage_.CreateStorage("nothing"));
    EXPECT_EQ(storage_.CurrentStorage()->name, u"nothing");
    // On a level that holds a storage, CreateStorage creates inside it and enters.
    ASSERT_TRUE(storage_.GoRoot());
    ASSERT_TRUE(storage_.GoDown("step"));
    ASSERT_TRUE(storage_.CreateStorage("inner"));
    EXPECT_EQ(storage_.CurrentStorage()->name, u"inner");
    // GoRoot succeeds, so the false comes from GoUp, which cannot leave the root at depth 0.
    EXPECT_FALSE(storage_.GoRoot() && storage_.GoUp());
    EXPECT_EQ(storage_.depth(), 0);
    const TreeContents tree = committed();
    EXPECT_EQ(tree.at("step/nothing"), storage_mark);
    EXPECT_EQ(tree.at("step/inner"), storage_mark);
}

TEST_F(StorageObject, LevelNineIsTheDeepest)
{
    for (const char* name : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        // Fails because the storage does not exist yet; CreateStorage then makes it and enters it,
        // so the eight storages nest one inside the other.
        EXPECT_FALSE(storage_.GoDown(name));
        ASSERT_TRUE(storage_.CreateStorage(name)) << name;
    }
    // Eight storages fill levels 1 to 8 with a pending level 9 above them (a
    // stream's level): a ninth has no level to push.
    EXPECT_EQ(storage_.depth(), 9);
    EXPECT_FALSE(storage_.CreateStorage("9"));
    EXPECT_TRUE(storage_.GoUp());
    // Tries the other way to a ninth storage, a failed descent from the eighth followed by
    // CreateStorage, and it has to fail as well.
    EXPECT_FALSE(storage_.GoDown("x"));
    EXPECT_FALSE(storage_.CreateStorage("x"));
}

TEST_F(StorageObject, SeekEndAppendsSeekBeginReplaces)
{
    ASSERT_TRUE(storage_.SelectStream("stat_pro.sta"));
    ASSERT_TRUE(storage_.SeekToEndStream());
    ASSERT_TRUE(storage_.WriteStream("+", 1));
    EXPECT_EQ(storage_.GetStreamLen(), 5u);
    ASSERT_TRUE(storage_.SeekToBeginStream());
    ASSERT_TRUE(storage_.WriteStream("ab", 2));
    // The two bytes replace the whole stream: "stat+" becomes "ab" and not "abat+".
    EXPECT_EQ(write_read("stat_pro.sta"), "ab");
    ASSERT_TRUE(storage_.UnSelectStream());
    char buf[4];
    // With no stream selected, length and read give 0 while write and seek return false, so a 0
    // here does not tell an empty stream from none.
    EXPECT_EQ(storage_.GetStreamLen(), 0u);
    EXPECT_EQ(storage_.ReadStream(buf, 4), 0u);
    EXPECT_FALSE(storage_.WriteStream("x", 1));
    EXPECT_FALSE(storage_.SeekToBeginStream());
}

TEST_F(StorageObject, AStorageNamedLikeTheStreamIsNotSelected)
{
    // "step" is a storage: no stream is selected and nothing is replaced.
    EXPECT_FALSE(storage_.SelectStream("STEP"));
    EXPECT_FALSE(storage_.has_stream());
    char buf[4];
    EXPECT_EQ(storage_.ReadStream(buf, 4), 0u);
    EXPECT_FALSE(storage_.WriteStream("x", 1));
    // Commits to prove that the refused selection and write left the storage and its contents in
    // place.
    EXPECT_EQ(committed().at("step/step0/wpiece/solid.sd3"), "solid");
}

// Uses no fixture, because the object must never have been opened. GoRoot alone succeeds, since
// going back to depth 0 needs no storage there; the other calls report failure.
TEST(StorageObjectUnopened, FailsWithoutARootStorage)
{
    StreamStorage storage(false);
    EXPECT_FALSE(storage.SelectStream("s"));
    EXPECT_FALSE(storage.CreateStorage("s"));
    EXPECT_FALSE(storage.GoDown("s"));
    EXPECT_FALSE(storage.GoUp());
    EXPECT_TRUE(storage.GoRoot());
    EXPECT_FALSE(storage.Commit());
    EXPECT_FALSE(storage.Revert());
}

}  // namespace
