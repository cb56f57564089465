// The viewer mesh files: "visual.tmp", "visual_1.tmp" .. "visual_20.tmp" and
// "vis_gr_50.tmp" .. "vis_gr_175.tmp", which the drawing application writes
// and the viewer reads.
//
// Text, numbers in the "C" conventions:
//   x offset, y offset, z offset, scale           (file coordinates times the
//                                                  scale plus the offset give mm)
//   one integer, not used (1)
//   three presence flags: workpiece, upper tool, lower tool (a body is in the
//   file only when its flag is 1; the reader stops after the bodies it expects)
//   per body: vertex count V and face count F; V vertex lines; F faces,
//   each a corner count followed by that many 1-based vertex numbers, one
//   number a line.
// A workpiece vertex line holds x y z and one value per result function; a
// tool vertex line holds x y z and six values, which the viewer does not use.
// The writer prints every real as "%f".
//
// Vertex lines are read line by line, so a line with more or fewer values than
// expected never shifts the lines after it: extra values are ignored, missing
// ones read as 0, and a warning says so.  Faces of other than 3 or 4 corners
// are skipped with a warning.  A file that ends early, a count that is not a
// number or a face that names a vertex the body lacks make the whole file
// refused, with a message naming the file and the line.
#pragma once

#include "platform/c_text.hpp"
#include "platform/scene/transform.hpp"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace exchange {

inline constexpr const char* viewer_file_name = "visual.tmp";
inline constexpr int tool_vertex_values = 6;
inline constexpr int max_face_corners = 4;

enum BodyIndex { workpiece = 0, upper_tool = 1, lower_tool = 2 };

// Writes a viewer file in order: the header, then per body its counts, its
// vertex lines and its faces.  Numbers are written in the "C" conventions
// while the writer lives.
class ViewerFileWriter {
public:
    // Creates (or empties) the file; ok() tells whether that worked.
    explicit ViewerFileWriter(const std::string& path);

    bool ok() const { return static_cast<bool>(file_); }

    void header(double x_offset, double y_offset, double z_offset, double scale, const std::array<int, 3>& present);
    // The counts that open a body.
    void body(int vertices, int faces);
    // One vertex line: x y z, then its values.
    void vertex(std::span<const double> values);
    void vertex(std::initializer_list<double> values) { vertex(std::span<const double>(values.begin(), values.size())); }
    // One face by its 0-based vertex numbers.
    void face(std::span<const int> corners);
    void face(std::initializer_list<int> corners) { face(std::span<const int>(corners.begin(), corners.size())); }

    // Closes the file; false when it could not be created, a write failed or
    // the close did.
    bool close();

private:
    platform::CNumericLocale c_numbers_;
    platform::CFile file_;
};

struct ViewerBody {
    std::vector<platform::scene::Vec3> vertices;  // file coordinates
    int value_count = 0;                          // values kept per vertex
    std::vector<float> values;                    // vertex by vertex
    std::vector<int> corner_counts;               // per face, 3 or 4
    std::vector<int> corners;                     // 0-based vertex indices
};

struct ViewerFile {
    float x_offset = 0, y_offset = 0, z_offset = 0, scale = 0;
    std::array<bool, 3> present{};
    std::array<ViewerBody, 3> bodies;
};

struct ViewerFileResult {
    bool opened = false;               // false: the file could not be opened
    std::string error;                 // non-empty: the file is refused
    std::vector<std::string> warnings;
    ViewerFile file;
};

// Reads a viewer mesh file whose workpiece vertices carry `function_count`
// values.  `shown_name` is the name used in messages (defaults to the path).
ViewerFileResult read_viewer_file(const std::filesystem::path& file, int function_count,
                                  const std::string& shown_name = {});

}  // namespace exchange
