// Recording the user's view actions, and the recorded view files (*.svf).
//
// A recording keeps the body frame's transform at its start, the Function list
// position, two flags, and one event per action: its key code and the
// milliseconds to the next event.  A *.svf file holds, in text:
//   n                                  the number of events
//   four lines of four reals           the start transform, row by row
//   the function position
//   the two flags, as integers
//   n - 1 lines "code delay"           events 1 to n - 1; the last has no line
// The buffer of a recording holds 1000 events; entry 0 carries nothing of the
// current recording (its slot takes the event before the first, if any).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace skolvar {

struct ViewEvent {
    std::int32_t code = 0;
    std::uint32_t delay = 0;  // milliseconds to the next event
    friend bool operator==(const ViewEvent&, const ViewEvent&) = default;
};

inline constexpr int max_recorded_events = 1000;

struct RecordedView {
    int count = 0;
    std::array<float, 16> start{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int function_position = 0;
    bool flag1 = true, flag2 = true;
    std::vector<ViewEvent> events;  // the buffer; entries 1 .. count - 1 are written
};

// Writes the file; false when it cannot be written.
bool write_recorded_view(const std::filesystem::path& file, const RecordedView& view);

struct RecordedViewResult {
    bool opened = false;
    std::string error;       // the file is refused, naming it
    std::string warning;     // the file was cut short, naming it
    RecordedView view;
};

// Reads a file.  A file with fewer event lines than its count announces keeps
// the events it holds, with a warning; a file without a complete head is
// refused.
RecordedViewResult read_recorded_view(const std::filesystem::path& file, const std::string& shown_name = {});

// The latest recorded event of the process, shared by every recording.
struct LatestEvent {
    std::int64_t tick = -1;  // -1: none yet
    std::int32_t code = 0;
};

class ViewRecorder {
public:
    bool recording() const { return recording_; }
    const RecordedView& view() const { return view_; }

    // Starts a recording with an empty buffer of 1000 events.
    void start(const std::array<float, 16>& start_transform, int function_position);

    enum class Outcome { ignored, stored, full };
    // Records an event at `tick` milliseconds.  `full` when the buffer has no
    // room for it: the event is dropped and the recording stops.
    Outcome record(std::int32_t code, std::int64_t tick, LatestEvent& latest);

    // After a save: not recording, empty buffer, position 0, flags set, count 0.
    void finish();

    // A file read replaces the buffer and the count.
    void load(RecordedView view);

private:
    bool recording_ = false;
    RecordedView view_;
};

}  // namespace skolvar
