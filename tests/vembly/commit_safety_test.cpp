// A commit replaces the file atomically: a process killed anywhere in it
// leaves the old tree or the new one, and a commit that cannot write (a full
// disk, here a file size limit) leaves the file and the connection as they were.
#include "vembly_fixture.hpp"

#include "support/compound_check.hpp"
#include "support/scratch_dir.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace vembly_test;
using testing_support::storage_mark;
using testing_support::TreeContents;

// The low byte of 31 * i repeats every 256 bytes, so without the (i >> 9) term the 512-byte blocks
// would be equal and a misplaced one would go unnoticed. With it, seed 'o' (111) gives 111 at 0
// and 112 at 512.
std::string pattern(std::size_t size, char seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + i * 31 + (i >> 9));
    return s;
}

// Keys use '/' and list the storages too, while the library's calls take '\'. Both shared streams
// differ between the trees, so a file with one old and one new stream matches neither.
const TreeContents old_tree = {{"stat_pro.sta", "old"},
                               {"step", storage_mark},
                               {"step/step0", storage_mark},
                               {"step/step0/wpiece", storage_mark},
                               {"step/step0/wpiece/solid.sd3", pattern(50000, 'o')}};

// A task of several megabytes.
const TreeContents new_tree = {{"stat_pro.sta", "new"},
                               {"step", storage_mark},
                               {"step/step0", storage_mark},
                               {"step/step0/wpiece", storage_mark},
                               {"step/step0/wpiece/solid.sd3", pattern(3 << 20, 'n')},
                               {"extrusion", storage_mark},
                               {"extrusion/inp_dat.ex3", pattern(1 << 20, 'e')}};

void write_old_file()
{
    platform::CompoundFile file;
    testing_support::add_tree(file.root(), old_tree);
    std::string error;
    ASSERT_TRUE(file.write("task.sst", error)) << error;
}

// In a child: opens the old file and writes the new tree's streams.
void write_new_streams()
{
    zkfInit("task.sst");
    zkfConnect();
    put_stream("stat_pro.sta", new_tree.at("stat_pro.sta"));
    put_stream("step\\step0\\wpiece\\solid.sd3", new_tree.at("step/step0/wpiece/solid.sd3"));
    put_stream("extrusion\\inp_dat.ex3", new_tree.at("extrusion/inp_dat.ex3"));
}

// The hook receives only the step, so the step to die at is passed through this global. It is set
// after the fork and so changes in the child alone.
platform::CfbCommitStep kill_at;
void kill_here(platform::CfbCommitStep step)
{
    // SIGKILL cannot be caught: no destructor or cleanup code runs, and the file is left just as
    // it is at this step.
    if (step == kill_at)
        raise(SIGKILL);
}

std::string which_tree()
{
    std::string defect;
    const TreeContents tree = testing_support::read_tree("task.sst", &defect);
    return tree == old_tree ? "old" : tree == new_tree ? "new" : "neither: " + defect;
}

int wait_child(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

using CommitSafety = VemblyTest;

TEST_F(CommitSafety, KilledAtEveryStepOfTheCommit)
{
    testing_support::ScratchDir dir;
    using platform::CfbCommitStep;
    // The rename is the dividing line: up to file_synced the name task.sst still leads to the old
    // file, from renamed on to the new one.
    struct Case {
        CfbCommitStep step;
        const char* expected;
    } const cases[] = {
        {CfbCommitStep::temp_created, "old"}, {CfbCommitStep::data_written, "old"},
        {CfbCommitStep::file_synced, "old"},  {CfbCommitStep::renamed, "new"},
        {CfbCommitStep::directory_synced, "new"},
    };
    for (const auto& c : cases) {
        write_old_file();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            write_new_streams();
            kill_at = c.step;
            platform::set_cfb_commit_hook(kill_here);
            zkfCommit();
            // Reached only if the hook never saw this step; the exit without a signal then fails
            // the WIFSIGNALED check below.
            _exit(0);
        }
        const int status = wait_child(pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << static_cast<int>(c.step);
        EXPECT_EQ(which_tree(), c.expected) << "killed at step " << static_cast<int>(c.step);
    }
}

TEST_F(CommitSafety, KilledAtRandomMoments)
{
    testing_support::ScratchDir dir;
    // A child that says when its commit starts and commits.
    const auto start_child = [] {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            write_new_streams();
            // Sent after the streams are prepared, so the parent's delay counts from the commit,
            // not from the preparation.
            const char go = 'g';
            (void)!write(fds[1], &go, 1);
            _exit(zkfCommit() == 1 ? 0 : 1);
        }
        // With the parent's write end closed, read() returns 0 if the child dies before sending
        // its byte, where it would otherwise wait for ever.
        close(fds[1]);
        char go;
        EXPECT_EQ(read(fds[0], &go, 1), 1);
        close(fds[0]);
        return pid;
    };
    // The length of an undisturbed commit sets the range of the moments.
    write_old_file();
    pid_t pid = start_child();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_child(pid), 0);
    const auto span = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(which_tree(), "new");

    std::mt19937 rng(7);
    int olds = 0, news = 0;
    for (int k = 0; k < 30; ++k) {
        write_old_file();
        pid = start_child();
        // Moments run from 0 to just under 1.2 times the measured span, so some may fall after the
        // commit has ended. Multiplying before dividing keeps the precision: a span of 10 ms and a
        // draw of 500 give 12000 * 500 / 1000 = 6000 microseconds.
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(span * 1.2) * (rng() % 1000) / 1000;
        std::this_thread::sleep_for(delay);
        // A child that has already finished stays a zombie until wait_child, so its pid cannot
        // have passed to another process.
        kill(pid, SIGKILL);
        wait_child(pid);
        const std::string got = which_tree();
        ASSERT_TRUE(got == "old" || got == "new") << "moment " << k << ": " << got;
        (got == "old" ? olds : news)++;
    }
    RecordProperty("old", olds);
    RecordProperty("new", news);
}

TEST_F(CommitSafety, FailedCommitKeepsFileAndConnection)
{
    testing_support::ScratchDir dir;
    write_old_file();
    const std::string before = testing_support::read_bytes("task.sst");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A process with a file size limit must ignore the signal to see the error.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t hard = limit.rlim_max;
        // Only the soft limit is lowered, so the child may raise it again below. The new tree's
        // two large streams take 3 MiB and 1 MiB, so a commit under 1 MiB must fail.
        limit.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        write_new_streams();
        // Assertions failing in a child would not reach the parent's result, so each check has its
        // own exit code, which the parent compares with 0.
        if (zkfCommit() != 0)
            _exit(1);
        if (testing_support::read_bytes("task.sst") != before)
            _exit(2);
        int files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("."))
            ++files;
        if (files != 1)
            _exit(3);  // no half-written file left behind
        // No new connect and no stream written again: this commit can give the new tree only if
        // the failed one kept the connection and its changes.
        limit.rlim_cur = hard;
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(zkfCommit() == 1 ? 0 : 4);
    }
    const int status = wait_child(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(which_tree(), "new");
}

}  // namespace
