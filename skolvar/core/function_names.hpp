// The names of the result functions.
//
// "funcname.dat" names the result functions of the workpiece vertices in a
// viewer file: a count, then that many words of at most 20 characters.
// Without it the 15 built-in names apply.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace skolvar {

inline constexpr int max_function_names = 15;
inline constexpr int max_function_name_length = 20;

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

}  // namespace skolvar
