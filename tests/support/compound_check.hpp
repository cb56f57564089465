// Checks of compound files against the independent readers and writers of the
// machine (python3-olefile, gsf of libgsf-bin) and helpers to compare trees.
//
// A tree is compared as a map from element paths ("step/step0/solid.sd3", names
// in UTF-8) to contents; a storage maps to "<storage>".
#pragma once

#include "platform/compound_file.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

using TreeContents = std::map<std::string, std::string>;

inline const std::string storage_mark = "<storage>";

std::string utf8(const std::u16string& text);
std::u16string utf16(const std::string& utf8_text);

// Output of a shell command; `status` gets its exit status.
std::string run_capture(const std::string& command, int& status);

TreeContents tree_contents(const platform::CfbNode& root);
// Reads a file with our reader; the defect text when it is refused.
TreeContents read_tree(const std::filesystem::path& file, std::string* defect = nullptr);
// The paths whose contents differ between two trees, or that only one holds,
// each once, in order.
std::vector<std::string> differing_paths(const TreeContents& a, const TreeContents& b);
// Lays a tree out as folders and files (for the outside tools to compare with).
void write_tree_as_folders(const TreeContents& tree, const std::filesystem::path& folder);
// Adds the paths of a tree to a compound file's root.
void add_tree(platform::CfbNode& root, const TreeContents& tree);

// Empty when olefile reads `file` at DEFECT_INCORRECT without parsing issues
// and finds exactly the tree; otherwise what differed.
std::string olefile_check(const std::filesystem::path& file, const TreeContents& tree);
// The same with `gsf list` and `gsf cat`.
std::string gsf_check(const std::filesystem::path& file, const TreeContents& tree);

}  // namespace testing_support
