// Reading the cross-section contour file.
#include "kalvix/model/contour_file.hpp"

#include "kalvix/exports.hpp"

#include "platform/binio.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace kalvix::model {

namespace {

std::string contour_what(int i, std::string_view part)
{
    return "contour " + std::to_string(i) + " (" + std::string(part) + ")";
}

// Reads one contour: two 16-bit counts, then the x values as one block and the y values as
// another. The counts land in `e` before they are checked, so a failed read leaves `e` half
// updated; read_contour_file passes a working copy, which it drops on failure.
void read_entry(platform::BinaryReader& in, int i, ContourFileEntry& e)
{
    e.segment_count = in.i16(contour_what(i, "segment count"));
    e.point_count = in.i16(contour_what(i, "point count"));
    const int n = e.point_count;
    // A contour is a closed chain of 3-point segments: point 2s+1 of the last
    // segment is point 1, so n = 2 x segments, and at least two segments.
    if (n < 4 || n % 2 != 0)
        in.fail(contour_what(i, "") + " has " + std::to_string(n) +
                " points; a closed contour needs an even count of at least 4");
    if (e.segment_count != n / 2)
        in.fail(contour_what(i, "") + " has " + std::to_string(e.segment_count) + " segments for " +
                std::to_string(n) + " points; a closed contour has half as many segments as points");
    // Eight bytes per point, a 4-byte x and a 4-byte y: 8 points need 64 bytes. Testing this
    // before the arrays are made keeps a truncated file from leaving a partly filled contour.
    if (in.ok() && in.remaining() < static_cast<std::size_t>(n) * 8)
        in.fail("file ends after " + std::to_string(in.size()) + " bytes, before the " + std::to_string(n) +
                " points of contour " + std::to_string(i));
    if (!in.ok())
        return;
    e.x = platform::Array1<float>(n);
    e.y = platform::Array1<float>(n);
    for (int k = 1; k <= n; ++k)
        e.x(k) = in.r4(contour_what(i, "x values"));
    for (int k = 1; k <= n; ++k)
        e.y(k) = in.r4(contour_what(i, "y values"));
}

// Compares the whole fixed-length name, so no terminating zero is needed. The fifth character of
// WPIECE is 'C', so the workpiece matches none of the tool digits.
bool is_workpiece(const ContourFileEntry& e)
{
    return std::string_view(e.name.data(), e.name.size()) == "WPIECE";
}

}  // namespace

// One state for the process, made at the first call. Its entries outlive a read.
ContourFileState& contour_file_state()
{
    static ContourFileState state;
    return state;
}

std::string slot_role(int slot, std::int32_t layout)
{
    switch (slot) {
    case 1: return "the workpiece (name \"WPIECE\")";
    case 2: return "tool 1 (fifth character of the name '1')";
    case 3: return "tool 2 (fifth character of the name '2')";
    case 4:
        return layout == 2 ? "tool 3 (fifth character of the name '3')"
                           : "tool 3 or 4 (fifth character of the name '3' or '4')";
    default: return "tool 4 (fifth character of the name '4')";
    }
}

bool read_contour_file(const std::string& path, ContourEntries& entries, ContourSlots& slots, ContourFileRead& read,
                       std::string& error)
{
    // The read works on copies, so that a refused file changes nothing.
    ContourEntries read_entries = entries;
    ContourSlots read_slots = slots;
    platform::BinaryReader in(path, platform::OnError::flag);
    const int k = in.i16("the contour count");
    // The sign is a flag: -3 means three contours followed by their names, 3 means three contours
    // without names.
    const int count = std::abs(k);
    if (count > crs_slot_count)
        in.fail("announces " + std::to_string(count) + " contours; a contour file holds at most " +
                std::to_string(crs_slot_count));
    for (int i = 1; i <= count && in.ok(); ++i)
        read_entry(in, i, read_entries[static_cast<std::size_t>(i - 1)]);
    // The names follow after the last contour, in the same order. For a count of zero or more none
    // are read, and the entries keep the names they brought in, which then choose the slots.
    if (k < 0)
        for (int i = 1; i <= count && in.ok(); ++i) {
            auto& name = read_entries[static_cast<std::size_t>(i - 1)].name;
            std::array<std::byte, crs_name_length> raw{};
            in.bytes(raw, "the name of " + contour_what(i, "6 characters"));
            std::transform(raw.begin(), raw.end(), name.begin(), [](std::byte b) { return static_cast<char>(b); });
        }
    if (!in.ok()) {
        error = in.error();
        return false;
    }

    ContourFileRead r;
    r.count = count;
    // Copies the entry into a 1-based slot. When two contours claim the same slot, the later one
    // in file order stays.
    auto place = [&](int slot, const ContourFileEntry& e) {
        read_slots[static_cast<std::size_t>(slot - 1)] = e;
        r.filled[static_cast<std::size_t>(slot - 1)] = true;
    };
    // Two passes: a '4' that comes before the '3' moves to slot 5 in the second.
    for (int pass = 1; pass <= 2; ++pass)
        for (int i = 1; i <= count; ++i) {
            const ContourFileEntry& e = read_entries[static_cast<std::size_t>(i - 1)];
            const char fifth = e.name[4];
            if (fifth == '1')
                place(2, e);
            if (fifth == '2')
                place(3, e);
            if (is_workpiece(e))
                place(1, e);
            if (fifth == '3') {
                place(4, e);
                r.layout = 2;
            }
            if (fifth == '4') {
                // For the order '4', '3', pass one puts '4' in slot 4, then '3' overwrites it and
                // sets layout 2; pass two sends '4' to slot 5. Without a '3' both passes use slot
                // 4.
                place(r.layout == 2 ? 5 : 4, e);
                r.tool4 = 1;
            }
        }
    entries = std::move(read_entries);
    slots = std::move(read_slots);
    read = r;
    return true;
}

// A refused file ends in fatal_stop instead of an error return. The shared entries serve as input
// and output, so names carry over between calls.
ContourFileRead read_contour_slots(const std::string& path, ContourSlots& slots)
{
    ContourFileRead r;
    std::string error;
    if (!read_contour_file(path, contour_file_state().entries, slots, r, error))
        platform::fatal_stop(error);
    return r;
}

void R_FILE_CRS(const char* name, std::int32_t length, std::int32_t& count, std::int32_t& layout,
                std::int32_t& tool4, ContourSlots& slots)
{
    platform::guarded_entry("R_FILE_CRS", [&] {
        std::string path(name, static_cast<std::size_t>(std::clamp(length, 0, crs_path_length)));
        // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // text is erased.
        path.erase(path.find_last_not_of(' ') + 1);
        const ContourFileRead r = read_contour_slots(path, slots);
        count = r.count;
        layout = r.layout;
        tool4 = r.tool4;
    });
}

// `slot` counts from 1 and must lie within the table.
void CRS_TO_CONT(contour::Contour2D& contour, std::int32_t slot, const ContourSlots& slots)
{
    const ContourFileEntry& e = slots[static_cast<std::size_t>(slot - 1)];
    contour.segments = e.segment_count;
    contour.points = e.point_count;
    // A negative point count gives an empty array, and the loop then runs zero times.
    contour.xy = platform::Array1<contour::Point2>(std::max<std::int32_t>(e.point_count, 0));
    for (std::int32_t j = 1; j <= e.point_count; ++j)
        contour.xy(j) = contour::Point2{static_cast<double>(e.x(j)), static_cast<double>(e.y(j))};
}

}  // namespace kalvix::model
