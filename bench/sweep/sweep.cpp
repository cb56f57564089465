// sweep: draws cases at random from the valid input of the drawing or the
// extrusion road, runs them side by side, and checks every result against
// the invariants of README.md.
//
//   sweep drawing|extrusion [--seed S] [--count N] [--seconds T] [--jobs J]
//                           [--case K] [--out DIR] [--verbose] [--keep] [--prepare]
//                           [--limit L]
//
// Prints the seed first; `--seed S --case K` runs case K of that seed again
// alone.  Each case runs in a process of its own in a folder of its own under
// DIR (kept for a case that broke an invariant).  Exit status 0 when no case
// broke an invariant, 1 when one did, 2 for a command line it does not take.
#include "drawing_sweep.hpp"
#include "extrusion_sweep.hpp"
#include "sweep_case.hpp"
#include "sweep_process.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace sweep;

// A value of -1, or 0 for jobs, means that the option was not given. main then fills in count and
// jobs, while negative seconds stay and mean no time limit. The seed needs a flag of its own,
// because 0 is a seed one may ask for.
struct Options {
    std::string road;
    std::uint64_t seed = 0;
    bool seeded = false;
    int count = -1;
    double seconds = -1.0;
    int jobs = 0;
    int single = -1;
    std::string out;
    bool verbose = false, keep = false, prepare = false;
    double limit = calculate_limit;
};

// The processors this process may run on (a taskset or a container's share),
// not all the machine has.
int usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // The affinity call fails where the kernel's processor mask is larger than the fixed set. The
    // machine's count then serves, raised to 1 because hardware_concurrency may return 0 when it
    // does not know.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int usage()
{
    std::fprintf(stderr,
                 "usage: sweep drawing|extrusion [--seed S] [--count N] [--seconds T] [--jobs J] [--case K]\n"
                 "                               [--out DIR] [--verbose] [--keep] [--prepare] [--limit L]\n");
    return 2;
}

// Takes the road first, since --prepare and --limit are accepted for extrusion only and end in the
// refusal for drawing. Returns false at the first argument it does not take, with `o` partly
// filled.
bool parse(int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.road = argv[1];
    if (o.road != "drawing" && o.road != "extrusion")
        return false;
    for (int k = 2; k < argc; ++k) {
        const std::string arg = argv[k];
        // Steps k onto the option's value and converts it to the target's type. The whole text has
        // to be a number: "12x" leaves `end` on the x and "" leaves it at the start, and both are
        // refused. Integers go through strtoull, so "-5" wraps round and the cast brings it back
        // to -5 for the range check at the call.
        auto value = [&](auto& target) {
            if (k + 1 >= argc)
                return false;
            char* end = nullptr;
            const char* text = argv[++k];
            if constexpr (std::is_same_v<std::decay_t<decltype(target)>, double>)
                target = std::strtod(text, &end);
            else
                target = static_cast<std::decay_t<decltype(target)>>(std::strtoull(text, &end, 10));
            return end != text && *end == '\0';
        };
        if (arg == "--seed") {
            if (!value(o.seed))
                return false;
            o.seeded = true;
        } else if (arg == "--count") {
            if (!value(o.count) || o.count < 1)
                return false;
        } else if (arg == "--seconds") {
            if (!value(o.seconds) || o.seconds <= 0.0)
                return false;
        } else if (arg == "--jobs") {
            if (!value(o.jobs) || o.jobs < 1)
                return false;
        } else if (arg == "--case") {
            if (!value(o.single) || o.single < 1)
                return false;
        } else if (arg == "--out" && k + 1 < argc) {
            o.out = argv[++k];
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--keep") {
            o.keep = true;
        } else if (arg == "--prepare" && o.road == "extrusion") {
            o.prepare = true;
        } else if (arg == "--limit" && o.road == "extrusion") {
            // Written as a negated comparison so that "nan", which strtod accepts, is refused too.
            if (!value(o.limit) || !(o.limit > 0.0))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Runs case `number` in its own folder; the report lands in its report.txt.
void run_case(const Options& o, const Tools& tools, int number, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    // write_report writes to the current directory, so the move has to come before the case is
    // run. A child that cannot move ends here without writing a report.
    if (chdir(folder.c_str()) != 0)
        _exit(1);
    CaseReport report;
    if (o.road == "drawing")
        report = run_drawing_case(draw_drawing_case(o.seed, number, tools), tools);
    else
        report = run_extrusion_case(draw_extrusion_case(o.seed, number), tools, o.prepare, o.limit);
    write_report(report);
}

}  // namespace

// The parent keeps up to o.jobs children running, one per case, and takes a case's result from the
// report.txt in its folder. With 3 jobs and 10 cases it forks cases 1 to 3, waits for whichever
// ends first, prints it and forks case 4, so results appear in the order in which cases end, not
// by number.
int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o))
        return usage();
    // The remainder keeps a seed taken from the clock to ten digits at most, short enough to type
    // again after --seed.
    if (!o.seeded)
        o.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ULL;
    if (o.jobs == 0)
        o.jobs = usable_processors();
    // With a time limit but no count, 1 << 30 stands for "until the time is up" and is printed as
    // -1 below. With neither, 20 cases run.
    if (o.count < 0)
        o.count = o.seconds > 0.0 ? 1 << 30 : 20;
    // --case K makes the range K to K, whatever --count says.
    const int first = o.single > 0 ? o.single : 1;
    const int last = o.single > 0 ? o.single : o.count;
    if (o.single > 0)
        o.keep = o.verbose = true;
    if (o.out.empty())
        o.out = (std::filesystem::temp_directory_path() /
                 ("sweep-" + o.road + "-" + std::to_string(o.seed) + "-" + std::to_string(getpid())))
                    .string();
    // canonical takes only a path that exists, so the folder is made first.
    std::filesystem::create_directories(o.out);
    o.out = std::filesystem::canonical(o.out).string();

    Tools tools;
    tools.bin = own_directory();
    tools.library = tools.bin + "/libkalvix.so";
    tools.examples = EXAMPLES_DIR;

    std::printf("sweep %s, seed %llu, cases %d to %d, %d at a time, in %s\n", o.road.c_str(),
                static_cast<unsigned long long>(o.seed), first, last == (1 << 30) ? -1 : last, o.jobs,
                o.out.c_str());
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::map<pid_t, int> running;
    std::vector<int> broken_cases;
    int next = first, sound = 0, failed = 0, refused = 0, broken = 0;
    // The time limit only stops new cases from starting. While children are still running the loop
    // goes on, so that they are waited for and reported even after the time is up.
    while (!running.empty() || (next <= last && (o.seconds < 0.0 || elapsed() < o.seconds))) {
        while (static_cast<int>(running.size()) < o.jobs && next <= last && (o.seconds < 0.0 || elapsed() < o.seconds)) {
            const std::filesystem::path folder = std::filesystem::path(o.out) / ("case-" + std::to_string(next));
            // Empties the output buffers before the fork. Text still in them would be copied into
            // the child and come out twice once the child flushes.
            std::fflush(nullptr);
            const pid_t child = fork();
            if (child == 0) {
                run_case(o, tools, next, folder);
                // _exit flushes no stdio buffers, so they are emptied first. Leaving by _exit also
                // keeps the child from going on into the parent's loop.
                std::fflush(nullptr);
                _exit(0);
            }
            running[child] = next++;
        }
        int status = 0;
        // Blocks until one child ends, which frees one place for the next case. A negative result,
        // as when no child is left, ends the sweep.
        const pid_t done = wait(&status);
        if (done < 0)
            break;
        const auto it = running.find(done);
        if (it == running.end())
            continue;
        const int number = it->second;
        running.erase(it);
        const std::filesystem::path folder = std::filesystem::path(o.out) / ("case-" + std::to_string(number));
        CaseReport report;
        // The status shown is the raw value from wait, not the exit code: on Linux a child that
        // left with _exit(1) shows as 256, and one killed by signal 9 as 9.
        if (!read_report((folder / "report.txt").string(), report))
            report.breaks("the sweep's own run of the case", "ended without a report (status " +
                                                                 std::to_string(status) + ")");
        const char* verdict = report.verdict == Verdict::sound     ? "sound"
                              : report.verdict == Verdict::failed  ? "FAILED PASSES"
                              : report.verdict == Verdict::refused ? "refused"
                                                                   : "BROKEN";
        std::printf("case %d: %s -- %s: %s\n", number, report.drawn.c_str(), verdict, report.outcome.c_str());
        // A case with failed passes is kept and printed in full like a broken one, yet it does not
        // change the exit status.
        const bool kept = report.verdict == Verdict::broken || report.verdict == Verdict::failed;
        if (o.verbose || kept)
            for (const std::string& f : report.figures)
                std::printf("    %s\n", f.c_str());
        for (const std::string& b : report.broken)
            std::printf("  ! %s\n", b.c_str());
        if (kept) {
            std::printf("    again: sweep %s --seed %llu --case %d", o.road.c_str(),
                        static_cast<unsigned long long>(o.seed), number);
            // The default limit is left out of the command, since a new run takes it by itself.
            if (o.limit != calculate_limit)
                std::printf(" --limit %g", o.limit);
            std::printf("\n");
        }
        std::fflush(stdout);
        if (report.verdict == Verdict::sound)
            ++sound;
        else if (report.verdict == Verdict::failed)
            ++failed;
        else if (report.verdict == Verdict::refused)
            ++refused;
        else {
            ++broken;
            broken_cases.push_back(number);
        }
        // The folder may go only now, after the report has been read from it.
        if (!o.keep && !kept)
            std::filesystem::remove_all(folder);
    }
    std::printf("sweep %s, seed %llu: %d cases in %.0f s: %d sound, %d with failed passes, %d refused, %d broken",
                o.road.c_str(), static_cast<unsigned long long>(o.seed), sound + failed + refused + broken, elapsed(),
                sound, failed, refused, broken);
    if (!broken_cases.empty()) {
        std::printf(" (cases");
        for (const int c : broken_cases)
            std::printf(" %d", c);
        std::printf(")");
    }
    std::printf("\n");
    // With no broken or failed case and no --keep, the case folders were removed as their cases
    // ended, so the sweep's own folder goes too.
    if (broken == 0 && failed == 0 && !o.keep)
        std::filesystem::remove(o.out);
    return broken == 0 ? 0 : 1;
}
