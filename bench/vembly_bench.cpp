// libvembly: commits of result-storage tasks and reads of one stream.
//
// Commit: a task of 1, 10 and 100 MB (the solid stream, node fields, state
// streams and "stat_pro.sta") is written through the zkf functions into a new
// file and committed; beside it the same number of bytes is written to a plain
// file and synced.  Both include the fsync; the commit also its rename and the
// sync of the folder.  The ratio commit / plain write is the figure to watch
// (target: within 2).
//
// Read: a 1 MB stream is read from a 2 MB and a 200 MB file (the rest of each
// file is other streams).  Connect (which checks the whole file's structure),
// select and read, and the revert are timed apart; the file is in the page
// cache.  Target: the select and read within 2x across the two sizes.
//
// Each figure is the median of several runs.  Works in the current folder.
#include "vembly/exports.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string bytes_of(std::size_t size, unsigned seed)
{
    std::string s(size, '\0');
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < size; i += 4) {
        x = x * 1664525u + 1013904223u;
        for (std::size_t k = 0; k < 4 && i + k < size; ++k)
            s[i + k] = static_cast<char>(x >> (8 * k));
    }
    return s;
}

void put(const char* path, const std::string& bytes)
{
    zkfSelectStream(path);
    zkfWriteStream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    zkfUnSelectStream();
}

// The streams of a task of about `total` bytes: a solid stream of half, eight
// node fields and six state streams sharing the rest.
std::vector<std::pair<std::string, std::string>> task(std::size_t total)
{
    std::vector<std::pair<std::string, std::string>> streams;
    streams.emplace_back("stat_pro.sta", bytes_of(256, 1));
    streams.emplace_back("step\\step0\\wpiece\\solid.sd3", bytes_of(total / 2, 2));
    const char* fields[] = {"temperature.fg3", "speed.fg3", "stress.fg3", "strain.fg3",
                            "rate.fg3",        "pressure.fg3", "density.fg3", "grain.fg3"};
    for (int k = 0; k < 8; ++k)
        streams.emplace_back(std::string("step\\step0\\wpiece\\") + fields[k], bytes_of(total / 20, 10 + k));
    for (int k = 0; k < 6; ++k)
        streams.emplace_back("extrusion\\state" + std::to_string(k) + ".ex3", bytes_of(total / 60, 20 + k));
    return streams;
}

void bench_commit()
{
    std::printf("Commit of a task against a plain write of its bytes (fsync in both; median of runs)\n");
    std::printf("%10s %12s %12s %12s %8s\n", "task MB", "streams s", "commit s", "plain s", "ratio");
    for (const std::size_t mb : {1, 10, 100}) {
        const auto streams = task(mb << 20);
        std::size_t total = 0;
        for (const auto& s : streams)
            total += s.second.size();
        const int runs = mb >= 100 ? 3 : mb >= 10 ? 7 : 15;
        std::vector<double> write_times, commit_times, plain_times;
        // Both files exist from the first run on: the commit replaces the
        // task, the plain write rewrites its file in place.
        for (int r = 0; r < runs; ++r) {
            zkfInit("task.sst");
            zkfCreateFile("task.sst");
            zkfConnect();
            auto t0 = Clock::now();
            for (const auto& [path, bytes] : streams)
                put(path.c_str(), bytes);
            write_times.push_back(seconds_since(t0));
            t0 = Clock::now();
            if (zkfCommit() != 1)
                std::printf("commit failed\n");
            commit_times.push_back(seconds_since(t0));
            zkfDeinit();

            t0 = Clock::now();
            const int fd = open("plain.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (const auto& s : streams)
                if (write(fd, s.second.data(), s.second.size()) < 0)
                    std::printf("write failed\n");
            fsync(fd);
            close(fd);
            plain_times.push_back(seconds_since(t0));
        }
        const double c = median(commit_times), p = median(plain_times);
        std::printf("%10.1f %12.4f %12.4f %12.4f %8.2f\n", static_cast<double>(total) / (1 << 20),
                    median(write_times), c, p, c / p);
    }
    std::remove("task.sst");
    std::remove("plain.bin");
}

void bench_read()
{
    std::printf("\nReading a 1 MB stream (median of 21 runs)\n");
    std::printf("%10s %12s %14s %12s\n", "file MB", "connect s", "select+read s", "revert s");
    const std::string wanted = bytes_of(1 << 20, 99);
    std::string got(wanted.size(), '\0');
    for (const std::size_t mb : {2, 200}) {
        zkfInit("read.sst");
        zkfCreateFile("read.sst");
        zkfConnect();
        put("step\\step0\\wpiece\\solid.sd3", wanted);
        const std::string filler = bytes_of(1 << 20, 7);
        for (std::size_t k = 0; k + 1 < mb; ++k)
            put(("filler\\f" + std::to_string(k)).c_str(), filler);
        zkfCommit();
        zkfDeinit();
        std::vector<double> connect, read, revert;
        for (int r = 0; r < 21; ++r) {
            auto t0 = Clock::now();
            zkfInit("read.sst");
            zkfConnect();
            connect.push_back(seconds_since(t0));
            std::fill(got.begin(), got.end(), '\0');
            t0 = Clock::now();
            zkfSelectStream("step\\step0\\wpiece\\solid.sd3");
            const std::uint32_t n = zkfReadStream(got.data(), zkfGetStreamLen());
            zkfUnSelectStream();
            read.push_back(seconds_since(t0));
            if (n != wanted.size() || got != wanted)
                std::printf("read back wrong\n");
            t0 = Clock::now();
            zkfRevert();
            zkfDeinit();
            revert.push_back(seconds_since(t0));
        }
        std::printf("%10zu %12.6f %14.6f %12.6f\n", mb, median(connect), median(read), median(revert));
    }
    std::remove("read.sst");
}

}  // namespace

int main()
{
    bench_commit();
    bench_read();
    return 0;
}
