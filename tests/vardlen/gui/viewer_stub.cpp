// A stand-in for the viewer, installed as "skolvar" beside the viewer-start
// tests: it records how it was started in "viewer-started.txt" of its current
// directory (one line per start: the argument count and the working
// directory; then whether "visual.tmp" was there and its size).
#include <filesystem>
#include <fstream>

int main(int argc, char**)
{
    namespace fs = std::filesystem;
    std::ofstream record("viewer-started.txt", std::ios::app);
    std::error_code ec;
    const auto size = fs::file_size("visual.tmp", ec);
    record << argc - 1 << ' ' << fs::current_path().string() << ' '
           << (ec ? std::string("no-visual.tmp") : "visual.tmp=" + std::to_string(size)) << '\n';
    return 0;
}
