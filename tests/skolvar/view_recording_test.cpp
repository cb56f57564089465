// Recording view events and the *.svf files that hold them.
#include "skolvar/core/navigation.hpp"
#include "skolvar/core/view_recording.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace skolvar;
using testing_support::ScratchDir;

// Feeds key codes with made-up times to a ViewRecorder, then writes, reads and replays the
// resulting views. An event is stored only when the next one arrives, because its delay is the
// time between the two; until then it waits in the LatestEvent that the caller passes along. Entry
// 0 of a recording therefore belongs to what came before it, and the last key is not in the
// recording at all. The file tests rely on the same layout.
TEST(ViewRecorder, EachEventTakesItsDelayToTheNextOne)
{
    LatestEvent latest;
    ViewRecorder rec;
    EXPECT_EQ(rec.record(key::left, 0, latest), ViewRecorder::Outcome::ignored);
    rec.start({}, 5);
    rec.record(key::left, 1000, latest);  // the first event of the process
    rec.record(key::up, 1250, latest);
    rec.record(key::pad_plus, 1300, latest);
    EXPECT_EQ(rec.view().count, 3);
    // left waits from 1000 to 1250 and up from 1250 to 1300; pad_plus is still held in latest.
    EXPECT_EQ(rec.view().events[1], (ViewEvent{key::left, 250}));
    EXPECT_EQ(rec.view().events[2], (ViewEvent{key::up, 50}));

    // A second recording: entry 0 takes the last event of the first one.
    rec.finish();
    EXPECT_EQ(rec.view().count, 0);
    rec.start({}, 0);
    rec.record(key::d, 2000, latest);
    rec.record(key::a, 2010, latest);
    // latest outlives the recording: pad_plus came at 1300 and the next key at 2000, which makes
    // 700.
    EXPECT_EQ(rec.view().events[0], (ViewEvent{key::pad_plus, 700}));
    EXPECT_EQ(rec.view().events[1], (ViewEvent{key::d, 10}));
}

TEST(ViewRecorder, FullBufferStopsTheRecordingWithoutWritingPastIt)
{
    LatestEvent latest{0, 0};
    ViewRecorder rec;
    rec.start({}, 0);
    for (int i = 0; i < max_recorded_events; ++i)
        ASSERT_EQ(rec.record(key::w, i, latest), ViewRecorder::Outcome::stored);
    // The event that finds no room ends the recording by itself, so the one after it is ignored
    // rather than full.
    EXPECT_EQ(rec.record(key::s, 5000, latest), ViewRecorder::Outcome::full);
    EXPECT_FALSE(rec.recording());
    EXPECT_EQ(rec.view().count, max_recorded_events);
    EXPECT_EQ(rec.view().events.size(), static_cast<std::size_t>(max_recorded_events));
    EXPECT_EQ(rec.record(key::s, 5001, latest), ViewRecorder::Outcome::ignored);

    // A file read while recording brings its own buffer: the next event finds
    // no room either.
    RecordedView small;
    // Count and buffer size are both 2, so the loaded view is full however much room the recorder
    // had before.
    small.count = 2;
    small.events = {{}, {key::a, 1}};
    rec.start({}, 0);
    rec.load(small);
    EXPECT_EQ(rec.record(key::s, 6000, latest), ViewRecorder::Outcome::full);
}

TEST(RecordedViewFile, WrittenAndReadBackReplaysTheSameViews)
{
    ScratchDir dir;
    // Record some key motions from a turned and shifted start.
    platform::scene::Frame body;
    float scale = 1;
    // A start other than the identity makes the comparison at the end depend on the stored start
    // transform.
    body.add_rotation(platform::scene::Combine::replace, {1, 1, 0}, 0.3f);
    body.add_translation(platform::scene::Combine::after, {0.25f, -0.5f, 0});
    const int codes[] = {key::left, key::left, key::up, key::pad_plus, key::d, key::down, key::end, key::w};
    LatestEvent latest;
    ViewRecorder rec;
    rec.start(body.transform().rows(), 5);
    for (int i = 0; i < 8; ++i) {
        // The body moves along with the recording, so its final transform is what the replay has
        // to reach.
        apply_motion(body, key_motion(codes[i]), scale);
        rec.record(codes[i], 100 * i, latest);
    }
    ASSERT_TRUE(write_recorded_view("view.svf", rec.view()));
    const std::string text = testing_support::read_bytes("view.svf");
    EXPECT_EQ(text.substr(0, 2), "8\n");
    // After the start transform come the function position, the two flags and the events from
    // entry 1 on. Keys 100 apart give each a delay of 100. Entry 0 is left out, so a count of 8
    // goes with seven event lines.
    EXPECT_NE(text.find("\n5\n1 1\n37 100\n37 100\n38 100\n"), std::string::npos);

    const auto read = read_recorded_view("view.svf");
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.warning, "");
    EXPECT_EQ(read.view.count, 8);
    EXPECT_EQ(read.view.function_position, 5);
    EXPECT_TRUE(read.view.flag1 && read.view.flag2);

    // Replay: the events 1 .. n - 1 of the file, then the last one, which the
    // file leaves to the latest event.
    platform::scene::Frame replay;
    replay.add_transform(platform::scene::Combine::replace, platform::scene::Matrix4::from_rows(read.view.start));
    float replay_scale = 1;
    for (int i = 1; i < read.view.count; ++i)
        apply_motion(replay, key_motion(read.view.events[i].code), replay_scale);
    apply_motion(replay, key_motion(latest.code), replay_scale);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(replay.transform().rows()[i], body.transform().rows()[i], 1e-5f) << i;
    EXPECT_EQ(replay_scale, scale);
}

TEST(RecordedViewFile, ShortFilesAreCutOrRefusedWithAMessage)
{
    ScratchDir dir;
    EXPECT_FALSE(read_recorded_view("none.svf").opened);

    // Everything between the count and the events: an identity start, function position 3, and
    // flags of which the second is off.
    const char* head = "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n3\n1 0\n";
    // Announces a million events and holds two.
    std::ofstream("big.svf") << "1000000\n" << head << "37 10\n38 20\n";
    auto r = read_recorded_view("big.svf", "big.svf");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.warning, "big.svf: the file holds 2 of its 999999 event lines; the events read are kept");
    // Entry 0, which has no line in the file, plus the two events read. Both count and buffer
    // shrink to that instead of keeping the announced million.
    EXPECT_EQ(r.view.count, 3);
    EXPECT_EQ(r.view.events.size(), 3u);
    EXPECT_EQ(r.view.events[2], (ViewEvent{38, 20}));
    EXPECT_EQ(r.view.function_position, 3);
    EXPECT_FALSE(r.view.flag2);

    // Seven of the sixteen numbers are there; unlike missing events, this is an error and not a
    // warning.
    std::ofstream("head.svf") << "4\n1 0 0 0\n0 1 0\n";
    r = read_recorded_view("head.svf", "head.svf");
    EXPECT_EQ(r.error, "head.svf: the start transform is incomplete");
    std::ofstream("neg.svf") << "-2\n" << head;
    EXPECT_EQ(read_recorded_view("neg.svf", "neg.svf").error, "neg.svf: the file does not start with a count of events");

    // A count of 0 is valid and expects no event lines, so nothing is reported as missing.
    std::ofstream("none.svf") << "0\n" << head;
    r = read_recorded_view("none.svf");
    EXPECT_EQ(r.view.count, 0);
    EXPECT_EQ(r.warning, "");
}

}  // namespace
