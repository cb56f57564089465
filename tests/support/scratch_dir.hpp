// A fresh working directory for one test.
//
// The system's exchange files have fixed names in the current directory, so a
// test that writes them runs in a directory of its own, removed afterwards.
#pragma once

#include <filesystem>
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

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace testing_support
