// The cross-section contour file of the host's 2D preprocessor.
//
// The file holds up to five closed contours of a cross-section: the workpiece,
// named "WPIECE", and up to four tools.  Layout (little-endian, no header,
// magic or record marks):
//   int16 K                      abs(K) contours, 1 to 5; K < 0: names follow
//   per contour:  int16 segment count, int16 point count n,
//                 n x float32 x values, then n x float32 y values
//   when K < 0, per contour:  6 bytes name, blank-padded
//
// R_FILE_CRS reads the contours into the reader's own table of five entries
// and copies each into the slot of its role, chosen by its name:
//   "WPIECE"             slot 1
//   fifth character '1'  slot 2        '2'  slot 3
//   fifth character '3'  slot 4, layout code 2
//   fifth character '4'  slot 5 when the layout code is 2, else slot 4; tool-4 flag 1
//   anything else        no slot
// The slots are assigned in two passes over the contours, so that a '4'
// contour that comes before the '3' contour still ends in slot 5.  A file
// with K >= 0 carries no names: its contours take the names that the reader's
// table kept from an earlier read (none in a fresh process).
//
// A file is refused, with a message naming it, when it cannot be read, ends
// before its counts, announces more than five contours, or holds a contour
// that is not a closed chain of quadratic segments (fewer than 4 points, an
// odd point count, or a segment count other than half the point count).
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "platform/array1.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace kalvix::model {

inline constexpr int crs_slot_count = 5;
inline constexpr int crs_name_length = 6;
// The longest file name that the entry point takes.
inline constexpr int crs_path_length = 60;

// One contour as read from the file.
struct ContourFileEntry {
    platform::Array1<float> x;
    platform::Array1<float> y;
    std::int16_t point_count = 0;
    std::int16_t segment_count = 0;
    std::array<char, crs_name_length> name{' ', ' ', ' ', ' ', ' ', ' '};
};

// Slot 1 the workpiece, slots 2 to 5 the tools.
using ContourSlots = std::array<ContourFileEntry, crs_slot_count>;
// The reader's table: the entries in file order.
using ContourEntries = std::array<ContourFileEntry, crs_slot_count>;

// What one read yields besides the slots.
struct ContourFileRead {
    std::int32_t count = 0;   // abs(K)
    std::int32_t layout = 1;  // 2 when a tool '3' exists
    std::int32_t tool4 = 0;   // 1 when a tool '4' exists
    std::array<bool, crs_slot_count> filled{};  // slots that this read filled
};

// The reader's own table, kept for the life of the library (the names in it
// survive between reads).
struct ContourFileState {
    ContourEntries entries;
    void reset() { *this = ContourFileState{}; }
};
ContourFileState& contour_file_state();

// Reads `path` into `entries` (the table whose names a file without names
// takes) and the slots.  Slots that no name selects keep what they held.  A
// file that cannot be read, or is refused, gives false with the message
// naming the file in `error`, and changes neither `entries` nor `slots`.
bool read_contour_file(const std::string& path, ContourEntries& entries, ContourSlots& slots, ContourFileRead& read,
                       std::string& error);

// read_contour_file on the reader's own table; a file it refuses is a fatal
// stop with the message.
ContourFileRead read_contour_slots(const std::string& path, ContourSlots& slots);

// The role of a slot in words, for messages ("the workpiece \"WPIECE\"", ...).
std::string slot_role(int slot, std::int32_t layout);

// R_FILE_CRS, the entry point, is declared in kalvix/exports.hpp.

// Slot `slot` (1..5) as a contour: counts from the slot, points widened to
// 64-bit reals.
void CRS_TO_CONT(contour::Contour2D& contour, std::int32_t slot, const ContourSlots& slots);

}  // namespace kalvix::model
