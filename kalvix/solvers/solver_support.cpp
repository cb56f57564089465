/*
 * Gives the solvers a common line log, numbered stopwatches and a small dense equation solver. Log
 * and stopwatches share the one state object returned by solver_support(), so a section id stays
 * valid only until that object is reset. A section is registered first, then started and stopped
 * in pairs; each stop adds to the total that the report later sorts and sends through the log
 * writer. The dense routines keep no state: LU_DECOMP overwrites the matrix and fills ip, and
 * lu_solve needs both unchanged.
 */
#include "kalvix/solvers/solver_support.hpp"

#include "platform/codepage.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"
#include "platform/text_format.hpp"

#include <cassert>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace kalvix::solvers {

namespace {

// Ids count from 1, so the 0 that TIMER_REGISTER hands out for a full table is refused here as
// well.
bool no_such_section(std::int32_t id)
{
    return id < 1 || id > solver_support().section_count;
}

// Does no range check of its own; the timer calls that take an id from outside test it with
// no_such_section first.
TimerSection& section(std::int32_t id)
{
    return solver_support().sections[static_cast<std::size_t>(id - 1)];
}

}  // namespace

SolverSupportState& solver_support()
{
    static SolverSupportState state;
    return state;
}

void SolverSupportState::reset()
{
    // The file must be closed before the assignment below, which overwrites the handle. The
    // assignment also drops a replacement clock.
    if (log)
        std::fclose(log);
    *this = SolverSupportState{};
}

void open_solver_log()
{
    SolverSupportState& s = solver_support();
    s.log_unit = solver_log_unit;
    if (s.log)
        return;  // already open: the log of the process goes on
    // An existing log is reused from its beginning: it is emptied only when the
    // first line of this process is written.
    const int fd = ::open(solver_log_name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // If either call fails, log stays null and the lines go on to standard error; no error is
    // reported to the caller.
    if (fd >= 0) {
        s.log = ::fdopen(fd, "r+");
        if (!s.log)
            ::close(fd);
    }
    s.log_written = false;
}

void write_solver_log(std::string_view line)
{
    SolverSupportState& s = solver_support();
    std::FILE* out = s.log ? s.log : stderr;
    if (s.log && !s.log_written) {
        s.log_written = true;
        if (::ftruncate(::fileno(s.log), 0) == 0)
            std::rewind(s.log);
    }
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    // Flushed line by line, so that what was logged before a fatal stop is already out of the
    // stream buffer.
    std::fflush(out);
}

void STOP_MSG(std::string_view message)
{
    // The line goes to the log; the fatal stop repeats it on standard error,
    // which is where it already went when the log is not open.
    if (solver_support().log)
        write_solver_log(message);
    platform::fatal_stop(message);
}

double wall_seconds_from(int day, int hour, int minute, int second, int millisecond)
{
    // Day 2, 01:00:30 gives ((2 * 24 + 1) * 60 + 0) * 60 + 30 = 176430; 500 ms add about 0.5.
    const std::int32_t whole = ((day * 24 + hour) * 60 + minute) * 60 + second;
    return static_cast<double>(whole) + millisecond * platform::f32(0.001);
}

double wall_seconds()
{
    if (solver_support().clock)
        return solver_support().clock();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return wall_seconds_from(local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                             static_cast<int>(now.tv_nsec / 1000000));
}

void WALL_SECONDS(double& seconds)
{
    seconds = wall_seconds();
}

// Names are not compared: registering the same name twice makes two sections. A full table shows
// only in id, not in the return value.
std::int32_t TIMER_REGISTER(std::string_view name, std::int32_t& id)
{
    SolverSupportState& s = solver_support();
    if (s.section_count >= max_timer_sections) {
        id = 0;
        return 0;
    }
    id = ++s.section_count;
    section(id) = TimerSection{platform::fixed_length(name, timer_name_length), 0, 0.0f, 0.0f, 0};
    return 0;
}

std::int32_t TIMER_START(std::int32_t id)
{
    if (no_such_section(id))
        return -2;
    TimerSection& t = section(id);
    // The value -1 has its lowest bit set, so this test holds for a running section.
    if (t.running & 1)
        return -1;
    ++t.calls;
    t.start = static_cast<float>(wall_seconds());
    t.running = -1;
    return 0;
}

std::int32_t TIMER_STOP(std::int32_t id)
{
    if (no_such_section(id))
        return -2;
    TimerSection& t = section(id);
    if (!(t.running & 1))
        return -1;
    const double now = wall_seconds();
    // The sum is formed in double, because now is a double, and rounded to float once. With total
    // 2, start 100 and now 103.5 the new total is 5.5.
    t.total = static_cast<float>(now + t.total - t.start);
    t.start = 0.0f;
    t.running = 0;
    return 0;
}

std::int32_t TIMER_RESET(std::int32_t id)
{
    if (no_such_section(id))
        return -1;
    // Name and id survive a reset; a run in progress is dropped without being added to the total.
    TimerSection& t = section(id);
    t.calls = 0;
    t.total = 0.0f;
    t.start = 0.0f;
    t.running = 0;
    return 0;
}

std::int32_t TIMER_RESET_ALL()
{
    for (std::int32_t id = 1; id <= solver_support().section_count; ++id)
        TIMER_RESET(id);
    return 0;
}

// Totals change only in TIMER_STOP, so the current run of a section that is still running is not
// in its figures.
std::int32_t TIMER_REPORT()
{
    SolverSupportState& s = solver_support();
    const std::int32_t count = s.section_count;
    if (count == 0)
        return 0;
    // Maps rank to section id. Only these ids are sorted, since callers hold ids that index the
    // sections: totals 1, 5, 3 give the order 2, 3, 1.
    auto order = [&](std::int32_t i) -> std::int32_t& { return s.report_order[static_cast<std::size_t>(i - 1)]; };
    for (std::int32_t i = 1; i <= count; ++i)
        order(i) = i;
    // Exchange sort, largest total first; equal totals are not exchanged.
    for (std::int32_t i = 1; i <= count - 1; ++i)
        for (std::int32_t j = i + 1; j <= count; ++j)
            if (section(order(i)).total < section(order(j)).total)
                std::swap(order(i), order(j));

    using platform::blanks;
    write_solver_log("");
    write_solver_log(blanks(20) + " ===== Timer ======");
    write_solver_log(blanks(20) + " " + std::string(18, '-'));
    write_solver_log("");
    write_solver_log(platform::TextLine()
                         .x(10)
                         .a(platform::to_cp1251(" Секция "))
                         .x(10)
                         .a(platform::to_cp1251("Число вызовов"))
                         .x(5)
                         .a(platform::to_cp1251("Время работы: сек.(мин.)"))
                         .x(5)
                         .a(platform::to_cp1251("На вызов: сек."))
                         .str());
    for (std::int32_t i = 1; i <= count; ++i) {
        const TimerSection& t = section(order(i));
        platform::TextLine line;
        line.a(" ")
            .a(std::string_view(t.name).substr(0, 25))
            .i(t.calls, 10)
            .x(10)
            .es(t.total, 10, 3)
            .a(" (")
            .es(t.total / 60.0f, 10, 3)
            .a(" )");
        // A section that was never started gets no per-call figure, which avoids a division by
        // zero.
        if (t.calls != 0)
            line.x(5).es(t.total / static_cast<float>(t.calls), 10, 3);
        write_solver_log(line.str());
    }
    return 0;
}

void LU_DECOMP(std::int32_t ndim, std::int32_t n, double* a_data, std::int32_t* ip_data, double& det)
{
    assert(n >= 1 && ndim >= n);
    auto a = [&](std::int32_t i, std::int32_t j) -> double& {
        return a_data[static_cast<std::ptrdiff_t>(j - 1) * ndim + (i - 1)];
    };
    auto ip = [&](std::int32_t k) -> std::int32_t& { return ip_data[k - 1]; };

    ip(n) = 1;
    if (n == 1) {
        det = a(1, 1);
        return;
    }
    for (std::int32_t k = 1; k <= n - 1; ++k) {
        std::int32_t m = k;
        // The strict comparison keeps the uppermost row among equal candidates.
        for (std::int32_t i = k + 1; i <= n; ++i)
            if (std::fabs(a(i, k)) > std::fabs(a(m, k)))
                m = i;
        ip(k) = m;
        double t = a(m, k);
        if (m != k) {
            ip(n) = -ip(n);
            a(m, k) = a(k, k);
            a(k, k) = t;
        }
        // Tested before the division by t. On this exit the matrix is only partly factored and
        // later entries of ip are not set, so det must be checked before lu_solve is called.
        if (std::fabs(t) < 2.2250738585072014e-308) {
            det = 0.0;
            return;
        }
        for (std::int32_t i = k + 1; i <= n; ++i)
            a(i, k) = -a(i, k) / t;
        // Rows k and m are exchanged only in the columns right of k; multipliers of earlier steps
        // stay where they are. For rows (1 2), (3 4), the first step leaves pivot 3, multiplier
        // -1/3 and a(2,2) = 4 * (-1/3) + 2 = 2/3.
        for (std::int32_t j = k + 1; j <= n; ++j) {
            t = a(m, j);
            a(m, j) = a(k, j);
            a(k, j) = t;
            for (std::int32_t i = k + 1; i <= n; ++i)
                a(i, j) = t * a(i, k) + a(i, j);
        }
    }
    // In the example ip(2) is -1 after one exchange, so det = -1 * 3 * 2/3 = -2.
    det = static_cast<double>(ip(n));
    for (std::int32_t k = 1; k <= n; ++k)
        det *= a(k, k);
}

void lu_solve(std::int32_t ndim, std::int32_t n, const double* a_data, const std::int32_t* ip, double* b_data)
{
    assert(n >= 1 && ndim >= n);
    auto a = [&](std::int32_t i, std::int32_t j) {
        return a_data[static_cast<std::ptrdiff_t>(j - 1) * ndim + (i - 1)];
    };
    auto b = [&](std::int32_t i) -> double& { return b_data[i - 1]; };
    // Each exchange must come just before its own elimination step, matching the unmoved
    // multipliers. The loop ends at n - 1 because ip(n) holds a sign, not a row. With the factors
    // above, b = (5, 11) becomes (11, 4/3).
    for (std::int32_t k = 1; k <= n - 1; ++k) {
        const std::int32_t m = ip[k - 1];
        const double t = b(m);
        b(m) = b(k);
        b(k) = t;
        for (std::int32_t i = k + 1; i <= n; ++i)
            b(i) += a(i, k) * t;
    }
    // Divides by each pivot without a test. The example continues with x(2) = (4/3) / (2/3) = 2,
    // then b(1) = 11 - 4 * 2 = 3 and x(1) = 3 / 3 = 1.
    for (std::int32_t k = n; k >= 1; --k) {
        b(k) /= a(k, k);
        const double t = -b(k);
        for (std::int32_t i = 1; i <= k - 1; ++i)
            b(i) += a(i, k) * t;
    }
}

}  // namespace kalvix::solvers
