// A fresh working directory for one test.
//
// The system's exchange files have fixed names in the current directory, so a
// test that writes them runs in a directory of its own, removed afterwards.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

// Path of a shared fixture under tests/data.
std::filesystem::path data_file(const std::string& name);

// Whole contents of a file as bytes (empty when missing).
std::string read_bytes(const std::filesystem::path& file);

// Writes bytes to a file as they are, replacing what it held.
void write_bytes(const std::filesystem::path& file, const std::string& bytes);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The lines of a file, without their line ends (none when it is missing).
std::vector<std::string> lines_of_file(const std::filesystem::path& file);

// The names of the entries of the current directory.
std::set<std::string> files_here();

}  // namespace testing_support
