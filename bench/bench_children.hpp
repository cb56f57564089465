// Work shared by the benchmarks that compute many cases at once: each case in
// a child process of its own, so that a library's fatal stop or a crash ends
// one case and not the run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <istream>
#include <map>
#include <sstream>
#include <string>

namespace bench {

// Reads the figures a child wrote, a word each, into `figures` in turn.  A
// figure a pass has none of is written "nan", which strtod reads and a stream
// does not.
inline void read_figures(std::istream& items, std::initializer_list<double*> figures)
{
    for (double* v : figures) {
        std::string word;
        items >> word;
        *v = std::strtod(word.c_str(), nullptr);
    }
}

// A child's outcome file: a line of words (its state and figures, each real
// with all its digits) that write_words puts on the stream, then a line of
// text.
template <class Words>
void write_outcome_file(const std::filesystem::path& file, Words&& write_words, const std::string& text)
{
    std::ofstream f(file);
    f.precision(17);
    write_words(f);
    f << '\n' << text << '\n';
}

// Reads an outcome file: read_words takes the words of its first line from a
// stream, and `text` gets its second line.  False, and nothing read, when the
// file holds no line (a child that ended before it wrote one).
template <class Words>
bool read_outcome_file(const std::filesystem::path& file, Words&& read_words, std::string& text)
{
    std::ifstream f(file);
    std::string line;
    if (!std::getline(f, line))
        return false;
    std::istringstream items(line);
    read_words(items);
    std::getline(f, text);
    return true;
}

// Runs case(k) for k = 0 .. count-1, each in a child process of its own
// working in the folder root/k, which holds a copy of `materials`, at most
// `jobs` at a time; finished(k) runs in this process once child k has ended.
// A child that cannot be started ends the program, naming `program`.
template <class Case, class Finished>
void run_in_children(std::size_t count, int jobs, const std::filesystem::path& root,
                     const std::filesystem::path& materials, const char* program, Case&& run_case,
                     Finished&& finished)
{
    std::map<pid_t, std::size_t> running;
    const auto reap_one = [&] {
        int status = 0;
        const pid_t pid = wait(&status);
        const auto it = running.find(pid);
        if (it == running.end())
            return;
        finished(it->second);
        running.erase(it);
    };
    for (std::size_t k = 0; k < count; ++k) {
        while (static_cast<int>(running.size()) >= jobs)
            reap_one();
        const std::filesystem::path dir = root / std::to_string(k);
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(materials, dir / materials.filename());
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            std::filesystem::current_path(dir);
            run_case(k);
            std::_Exit(0);
        }
        if (pid < 0) {
            std::fprintf(stderr, "%s: cannot start a child\n", program);
            std::exit(1);
        }
        running[pid] = k;
    }
    while (!running.empty())
        reap_one();
}

}  // namespace bench
