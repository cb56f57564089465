/*
 * Records timed key codes with a start transform, and writes and reads them as text. Events occupy
 * entries from 1 upward, entry 0 stays empty, and the count includes that entry; the recorder,
 * writer and reader all rely on this. An event's delay is the time until the next event, so it is
 * stored when its successor arrives. Reading refuses a damaged header but keeps the events of a
 * shortened list.
 */
#include "skolvar/core/view_recording.hpp"

#include "platform/text_cursor.hpp"
#include "platform/whole_file.hpp"

#include <cstdio>
#include <memory>

namespace skolvar {

bool write_recorded_view(const std::filesystem::path& file, const RecordedView& view)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "w"), std::fclose);
    if (!out)
        return false;
    std::FILE* f = out.get();
    std::fprintf(f, "%d\n", view.count);
    // %f writes six decimals, so the transform read back is rounded to that precision.
    for (int r = 0; r < 4; ++r)
        std::fprintf(f, "%f %f %f %f\n", view.start[4 * r], view.start[4 * r + 1], view.start[4 * r + 2],
                     view.start[4 * r + 3]);
    std::fprintf(f, "%d\n", view.function_position);
    std::fprintf(f, "%d %d\n", view.flag1 ? 1 : 0, view.flag2 ? 1 : 0);
    // Starts at 1 to skip the empty entry: a count of 4 is followed by three event lines.
    for (int i = 1; i < view.count && i < static_cast<int>(view.events.size()); ++i)
        std::fprintf(f, "%d %u\n", view.events[i].code, view.events[i].delay);
    // Output is buffered, so a full disk may show up only at the flush; the result of the later
    // fclose is not seen.
    return std::fflush(f) == 0 && !std::ferror(f);
}

RecordedViewResult read_recorded_view(const std::filesystem::path& file, const std::string& shown_name)
{
    RecordedViewResult result;
    std::string text;
    if (platform::read_whole_file(file, text) != platform::WholeFile::read)
        return result;
    result.opened = true;
    const std::string shown = shown_name.empty() ? file.string() : shown_name;
    platform::TextCursor cursor{std::move(text)};

    // Drops the partly filled view but leaves `opened` true, so a malformed file can be told from
    // an unreadable one.
    auto refuse = [&](const std::string& what) {
        result.error = shown + ": " + what;
        result.view = RecordedView();
        return result;
    };
    auto next_int = [&]() { const auto item = cursor.next_item(); return item ? platform::parse_int(*item) : std::nullopt; };

    RecordedView& v = result.view;
    const auto count = next_int();
    if (!count || *count < 0)
        return refuse("the file does not start with a count of events");
    for (float& x : v.start) {
        const auto item = cursor.next_item();
        const auto value = item ? platform::parse_float(*item) : std::nullopt;
        if (!value)
            return refuse("the start transform is incomplete");
        x = *value;
    }
    const auto position = next_int();
    const auto flag1 = next_int();
    const auto flag2 = next_int();
    if (!position || !flag1 || !flag2)
        return refuse("the function position or the flags are missing");
    v.function_position = *position;
    v.flag1 = *flag1 != 0;
    v.flag2 = *flag2 != 0;

    // Entry 0 stays empty; the lines fill entries 1 .. count - 1.  The buffer
    // grows with the lines read, never with the count announced.
    v.events.assign(1, ViewEvent{});
    for (int i = 1; i < *count; ++i) {
        const auto code = next_int();
        const auto delay_item = cursor.next_item();
        const auto delay = delay_item ? platform::parse_uint32(*delay_item) : std::nullopt;
        if (!code || !delay) {
            result.warning = shown + ": the file holds " + std::to_string(i - 1) + " of its " +
                             std::to_string(*count - 1) + " event lines; the events read are kept";
            break;
        }
        v.events.push_back({*code, *delay});
    }
    // The count is taken from what was read, so it matches the list: an announced 10 with 4 event
    // lines gives 5. An announced 0 also drops the empty entry.
    v.count = *count == 0 ? 0 : static_cast<int>(v.events.size());
    if (v.count == 0)
        v.events.clear();
    return result;
}

void ViewRecorder::start(const std::array<float, 16>& start_transform, int function_position)
{
    recording_ = true;
    // Entries are allocated up front and record() fills them by index, so the list's size is the
    // recording limit, not the number of events.
    view_.events.assign(max_recorded_events, ViewEvent{});
    view_.start = start_transform;
    view_.function_position = function_position;
    view_.count = 0;
}

ViewRecorder::Outcome ViewRecorder::record(std::int32_t code, std::int64_t tick, LatestEvent& latest)
{
    if (!recording_)
        return Outcome::ignored;
    // Tick -1 marks that no event came before. The first event is held in `latest` and just raises
    // the count, which leaves entry 0 empty. start() does not reset `latest`, so the caller must
    // set the tick to -1 for a new recording.
    if (latest.tick == -1) {
        ++view_.count;
        latest = {tick, code};
        return Outcome::stored;
    }
    // Event n - 1 (counting from 0) takes the previous event and its delay.
    const int slot = view_.count;
    if (slot >= static_cast<int>(view_.events.size())) {
        recording_ = false;
        return Outcome::full;
    }
    ++view_.count;
    // Code 37 at tick 100, then 39 at tick 160, stores {37, 60} in entry 1 and holds 39 in
    // `latest`. The last event of a recording therefore never reaches the list.
    view_.events[slot] = {latest.code, static_cast<std::uint32_t>(tick - latest.tick)};
    latest = {tick, code};
    return Outcome::stored;
}

// Empties the view as well as stopping, so a recording has to be written out before this call.
void ViewRecorder::finish()
{
    recording_ = false;
    view_.events.clear();
    view_.function_position = 0;
    view_.flag1 = view_.flag2 = true;
    view_.count = 0;
}

void ViewRecorder::load(RecordedView view)
{
    view_ = std::move(view);
}

}  // namespace skolvar
