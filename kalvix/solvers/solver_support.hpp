// Services shared by the sparse solver modules of kalvix.
//
// - The solver log "Corvel.log" in the working directory: every solver module
//   writes its progress lines there.  The structure set-ups open it
//   (open_solver_log); it stays open for the life of the process, so the log
//   of one process grows across all solves, and its first line replaces what
//   an earlier process left in the file.  Until it is opened, log lines go to
//   the standard error stream.
// - STOP_MSG: the fatal stop of the solver modules; the message is the last
//   line of the log and the process ends with a non-zero status.
// - WALL_SECONDS: seconds since the start of the month, from the local time.
// - Up to 50 named timing sections (TIMER_*), with a report written to the log.
// - LU_DECOMP: dense LU decomposition with partial pivoting and determinant;
//   lu_solve, the solution of a system with its factors.
// - allocate_or_stop: creation of a module array that stops through STOP_MSG
//   with the module's message when the storage cannot be had.
//
// The state of the module (log handle, timer table) lives in one object,
// solver_support(), which tests reset.  Nothing here is re-entrant: the
// solvers run on one calculation thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvix::solvers {

// The handle number the solver modules share for the log, once it is open.
inline constexpr std::int32_t solver_log_unit = 43;
inline constexpr const char* solver_log_name = "Corvel.log";
inline constexpr std::int32_t max_timer_sections = 50;
inline constexpr std::size_t timer_name_length = 80;

struct TimerSection {
    std::string name;          // 80 characters, blank-padded
    std::int32_t calls = 0;    // number of starts
    float total = 0.0f;        // accumulated seconds
    float start = 0.0f;        // WALL_SECONDS of the last start, 0.0 when idle
    std::int32_t running = 0;  // logical: -1 running, 0 idle; tested on its lowest bit
};

struct SolverSupportState {
    std::int32_t log_unit = 0;        // 0 until the log is opened, then solver_log_unit
    std::FILE* log = nullptr;         // the open log file
    bool log_written = false;         // the first line of a process empties the old log
    std::int32_t section_count = 0;
    std::array<TimerSection, max_timer_sections> sections{};
    std::array<std::int32_t, max_timer_sections> report_order{};
    // Replaces the system clock for WALL_SECONDS when set (tests).
    double (*clock)() = nullptr;

    // Closes the log and empties the timer table: the state at process start.
    void reset();
};

SolverSupportState& solver_support();

// Opens "Corvel.log" in the working directory, or keeps it when it is open.
void open_solver_log();

// Writes one line to the solver log (to standard error while it is not open),
// with its whole length.
void write_solver_log(std::string_view line);

[[noreturn]] void STOP_MSG(std::string_view message);

// Runs create(), which makes a module array; when the storage cannot be had
// the run stops through STOP_MSG(message), which names the routine and the
// array (" calcSmStruct: Error ALLOCATE smCol").
template <class Create>
void create_or_stop(Create&& create, std::string_view message)
{
    try {
        create();
    } catch (const std::bad_alloc&) {
        STOP_MSG(message);
    } catch (const std::length_error&) {
        STOP_MSG(message);
    }
}

// (Re-)creates `array` with n values of `init`, or stops as create_or_stop
// (also for a negative n).
template <class Array, class T = typename Array::value_type>
void allocate_or_stop(Array& array, std::int64_t n, std::string_view message, const T& init = T{})
{
    create_or_stop(
        [&] {
            if (n < 0)
                throw std::length_error("negative size");
            array.assign(static_cast<std::ptrdiff_t>(n), init);
        },
        message);
}

void WALL_SECONDS(double& seconds);
double wall_seconds();
// ((day * 24 + hour) * 60 + minute) * 60 + second + millisecond * 0.001, the
// last factor a 32-bit constant: what WALL_SECONDS makes of a clock reading.
double wall_seconds_from(int day, int hour, int minute, int second, int millisecond);

// Registers a section under the first 80 characters of `name`; id is 0 when
// the table is full.  Returns 0.
std::int32_t TIMER_REGISTER(std::string_view name, std::int32_t& id);
// 0 started; -1 already running; -2 no such section.
std::int32_t TIMER_START(std::int32_t id);
// 0 stopped; -1 not running; -2 no such section.
std::int32_t TIMER_STOP(std::int32_t id);
// 0 reset; -1 no such section.
std::int32_t TIMER_RESET(std::int32_t id);
std::int32_t TIMER_RESET_ALL();
// Writes the sections to the log, largest total first.  Returns 0.
std::int32_t TIMER_REPORT();

// LU decomposition of the n x n matrix a (column-major, leading dimension
// ndim) in place, multipliers stored negated; ip(k) the pivot row of step k,
// ip(n) the sign of the permutation; det the determinant (0.0 for a pivot
// below the smallest normalised double).
void LU_DECOMP(std::int32_t ndim, std::int32_t n, double* a, std::int32_t* ip, double& det);
// Solves a x = b, b (n values) in, x out, with the factors that LU_DECOMP left
// in a and ip for a determinant other than 0: the row exchanges and
// multipliers step by step, then the upper triangle column by column.  The
// small dense systems of the library are solved this way rather than through
// the BLAS, whose results change in the last bits with its threads and with
// the kernels it picks for the processor.
void lu_solve(std::int32_t ndim, std::int32_t n, const double* a, const std::int32_t* ip, double* b);

}  // namespace kalvix::solvers
