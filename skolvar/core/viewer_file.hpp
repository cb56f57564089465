// Reading the viewer's input files.
//
// "funcname.dat" names the result functions: a count, then that many words of
// at most 20 characters.  Without it the 15 built-in names apply.
//
// A viewer mesh file ("visual.tmp", "visual_1.tmp" ... , "vis_gr_50.tmp" ...)
// holds, in text:
//   x offset, y offset, z offset, scale           (file coordinates times the
//                                                  scale plus the offset give mm)
//   one integer, not used
//   three presence flags: workpiece, upper tool, lower tool (a body is in the
//   file only when its flag is 1)
//   per present body: vertex count V and face count F; V vertex lines; F faces,
//   each a corner count followed by that many 1-based vertex numbers.
// A workpiece vertex line holds x y z and one value per result function; a
// tool vertex line holds x y z and six values, which the viewer does not use.
//
// Vertex lines are read line by line, so a line with more or fewer values than
// expected never shifts the lines after it: extra values are ignored, missing
// ones read as 0, and a warning says so.  Faces of other than 3 or 4 corners
// are skipped with a warning.  A file that ends early, a count that is not a
// number or a face that names a vertex the body lacks make the whole file
// refused, with a message naming the file and the line.
#pragma once

#include "platform/scene/transform.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace skolvar {

inline constexpr int max_function_names = 15;
inline constexpr int max_function_name_length = 20;
inline constexpr int tool_vertex_values = 6;
inline constexpr int max_face_corners = 4;

// "Vx", "Vy", "Vz", "Ti", "T", "Def", "EpsX", "EpsY", "EpsZ", "H", "S0", "Sx", "Sy", "Sz", "M".
const std::vector<std::string>& builtin_function_names();

struct FunctionNames {
    bool from_file = false;              // false: the built-in names
    std::vector<std::string> names;
    std::vector<std::string> warnings;   // each names the file
};

// Reads the names file; more than 15 names keep the first 15, and longer
// names are cut to 20 characters, each with a warning.
FunctionNames read_function_names(const std::filesystem::path& file);

enum BodyIndex { workpiece = 0, upper_tool = 1, lower_tool = 2 };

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

}  // namespace skolvar
