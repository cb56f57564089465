/*
 * Runs the fixed-point loop that settles one pass, working on the process-wide ModuleData. ITERATE
 * seeds vp from the node velocities; each round then derives the node fields from v, lets PROGON
 * solve, and has take_solved_velocities bring vp back into v and return the speed measure. The
 * measures collect in IterControl, and update_gate and keep_iterating decide from them what runs
 * next. The mesh, the node state and vmax_in must be loaded beforehand. ITERATE starts the log
 * afresh, so log_note belongs after it.
 */
#include "tolvex/iterate.hpp"

#include "tolvex/heat.hpp"
#include "tolvex/module_data.hpp"
#include "tolvex/node_fields.hpp"
#include "tolvex/progon.hpp"

#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace tolvex {

namespace {

// One text file written line by line; every line reaches the disk at once, so
// that a fatal stop inside a solve leaves the lines written so far.
class LogFile {
public:
    LogFile(const std::string& name, const char* mode) : file_(std::fopen(name.c_str(), mode))
    {
        if (!file_)
            platform::fatal_file(name, "cannot write the iteration log");
    }
    ~LogFile() { std::fclose(file_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void line(const std::string& text)
    {
        std::fputs(text.c_str(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_;
};

}  // namespace

double relative_change(double a, double b)
{
    // The zero test comes before the division, so two zeros do not end in 0/0. From 0.50 to 0.52
    // the result is 0.02 / 0.52, about 0.038.
    const double change = std::fabs(a - b);
    return change == 0.0 ? 0.0 : change / std::max(a, b);
}

exchange::IterationMeasures measures(const IterControl& it) { return {it.krit_gs, it.krit_v, it.krit_def, it.krit_t}; }

bool converged(const exchange::IterationMeasures& m) { return exchange::open_measures(m).empty(); }

namespace {

// Whether the last strain or temperature update left its measure open.
bool updates_open(const exchange::IterationMeasures& m)
{
    for (const exchange::Measure open : exchange::open_measures(m))
        if (open == exchange::Measure::def || open == exchange::Measure::t)
            return true;
    return false;
}

}  // namespace

bool update_gate(int k, const exchange::IterationMeasures& m, double v_min, double v_scale)
{
    // ITERATE calls this before the updates of iteration k, so Krit_Def and Krit_t are still those
    // of the last update. In iteration 30 the window is open only if one of them is; with a scale
    // of 1000 the slowest node must also reach 250.
    const bool window = k <= last_update_iteration || (k <= last_repeated_update_iteration && updates_open(m));
    return k >= first_update_iteration && window && 0.25 * v_scale <= v_min;
}

bool keep_iterating(int k, int kmax, const exchange::IterationMeasures& m, bool updated)
{
    // One more iteration than kmax can run: with kmax 14, iteration 14 may be followed by a 15th,
    // which is the last.
    if (k > kmax)
        return false;
    for (const exchange::Measure open : exchange::open_measures(m))
        if (k <= last_update_iteration || updated || open == exchange::Measure::gs || open == exchange::Measure::v)
            return true;
    return false;
}

void log_note(const std::string& text)
{
    LogFile(exchange::iteration_log_name(data().run_mode.pass_index), "a").line(" " + text);
}

double take_solved_velocities(bool damped)
{
    SolverFields& f = data().f;
    const int nn = data().sizes.nn;
    double krit_v = 0.0;
    for (int i = 1; i <= nn; ++i) {
        // The measure compares the last velocities with the solved ones, not
        // with the half step a damped iteration takes: it is the change the
        // solve made, and a damped pass converges only once that is small.
        const double s_old = std::sqrt(f.v(1, i) * f.v(1, i) + f.v(2, i) * f.v(2, i));
        // vp holds all x velocities first, then all y velocities: with 100 nodes, node 7 reads
        // entries 7 and 107. A node going from speed 100 to a solved 80 in the same direction
        // measures 0.2, while a damped step stores 90.
        const double s_solved = std::sqrt(f.vp(i) * f.vp(i) + f.vp(nn + i) * f.vp(nn + i));
        if (damped) {
            f.v(1, i) = (f.v(1, i) + f.vp(i)) / 2.0;
            f.v(2, i) = (f.v(2, i) + f.vp(nn + i)) / 2.0;
        } else {
            f.v(1, i) = f.vp(i);
            f.v(2, i) = f.vp(nn + i);
        }
        // Two zero speeds would give 0/0, and that NaN would hold the measure open.
        if (s_old == 0.0 && s_solved == 0.0)
            continue;
        const double r = std::fabs(s_old - s_solved) / std::max(s_old, s_solved);
        // No comparison with NaN is true, so a NaN needs its own test to get in, and afterwards no
        // ordinary r can replace it.
        if (std::isnan(r) || r > krit_v)
            krit_v = r;  // a NaN stays
    }
    return krit_v;
}

int SLIDE_SPEED()
{
    ModuleData& d = data();
    for (int m = 1; m <= d.sizes.nb; ++m) {
        BndNode& b = d.bnd.node(m);
        const int n = b.node;
        const int code = d.f.node_code(n);
        const double vx = d.f.v(1, n), vy = d.f.v(2, n);
        // On nodes coded 10 or 74 (10 with bit 64 added) just the x component counts; elsewhere
        // the full speed does.
        b.slide_speed = (code == 10 || code == 74) ? std::fabs(vx) : std::sqrt(vx * vx + vy * vy);
    }
    return 0;
}

int SPEED_RANGE(double& v_min, double& v_max)
{
    const ModuleData& d = data();
    v_min = 1e10;
    v_max = -1e10;
    for (int n = 1; n <= d.sizes.nn; ++n) {
        const double s = std::sqrt(d.f.v(1, n) * d.f.v(1, n) + d.f.v(2, n) * d.f.v(2, n));
        if (s <= v_min)
            v_min = s;
        if (s >= v_max)
            v_max = s;
    }
    return 0;
}

int MAX_DEF(double& m)
{
    m = -1e10;
    for (const double v : data().f.def)
        m = std::max(m, v);
    return 0;
}

int MAX_TEMP(double& m)
{
    m = -1e10;
    for (const double v : data().f.temp)
        m = std::max(m, v);
    return 0;
}

int ITERATE()
{
    ModuleData& d = data();
    SolverFields& f = d.f;
    IterControl& it = d.iter;
    const int nn = d.sizes.nn;
    const int kmax = d.run_mode.update_on == 1 ? 120 : 14;

    if (d.run_mode.formulation == 3) {
        d.sizes.ndof_el = 12;
        d.sizes.np_el = 0;
        d.sizes.neq = 2 * nn;
    } else {
        // Six nodes with two velocities each and three corner pressures make 15 unknowns; 100
        // nodes with 30 corners give 230 equations.
        d.sizes.nn_el = 6;
        d.sizes.np_el = 3;
        d.sizes.ndof_el = 15;
        d.sizes.neq = 2 * nn + d.sizes.nv;
    }

    std::vector<std::string> notes;
    {
        LogFile log(exchange::iteration_log_name(d.run_mode.pass_index), "w");
        log.line(exchange::iteration_log_header());

        try {
            f.vp.assign(d.sizes.neq, 0.0);
        } catch (const std::bad_alloc&) {
            platform::fatal_stop("error in allocate vpValueSlv");
        }
        for (int i = 1; i <= nn; ++i) {
            f.vp(i) = f.v(1, i);
            f.vp(nn + i) = f.v(2, i);
            // NODE_FIELDS averages visc before recomputing it, so the first Krit_Gs is measured
            // against a mean of 1.
            f.visc(i) = 1.0;
        }

        int k = 0;
        int last_update = 0;
        it.krit_gs = 0.0;
        // IterControl outlives the call, so the measures start over. At 1 these two stay open
        // until an update has run, which keeps a drawing pass from converging before that.
        it.krit_def = 1.0;
        it.krit_t = 1.0;
        bool go_on = true;
        while (go_on) {
            ++k;
            SLIDE_SPEED();
            NODE_FIELDS(nn);
            PROGON(d.run_mode.formulation);

            // krit_v is still the measure of the iteration before; k is tested first, so a value
            // left by an earlier call is not used.
            const bool damped = k > damped_from_iteration && it.krit_v >= exchange::speed_measure_limit;
            it.krit_v = take_solved_velocities(damped);

            double v_max;
            SPEED_RANGE(it.v_min, v_max);
            it.v_scale = d.vmax_in;
            const bool gate = update_gate(k, measures(it), it.v_min, it.v_scale);

            if (d.run_mode.update_on == 0) {
                it.krit_def = 0.0;
                it.krit_t = 0.0;
            } else if (gate) {
                last_update = k;
                MAX_DEF(it.def_before);
                STRAIN_UPDATE();
                MAX_DEF(it.def_after);
                it.krit_def = relative_change(it.def_before, it.def_after);
                MAX_TEMP(it.t_before);
                const HeatReport heat = HEAT_SOLVE();
                if (!heat.failure.empty())
                    notes.push_back("heat task of iteration " + std::to_string(k) + " cut short: " + heat.failure);
                MAX_TEMP(it.t_after);
                it.krit_t = relative_change(it.t_before, it.t_after);
            }

            log.line(exchange::iteration_log_line(k, measures(it)));

            it.converged = converged(measures(it));
            go_on = keep_iterating(k, kmax, measures(it), gate && d.run_mode.update_on != 0);

            // The pressures sit behind the 2*nn velocities in vp and have to be read before vp is
            // cleared. NODE_FIELDS adds s0 to the normal stresses in the next iteration.
            for (int j = 1; j <= d.sizes.nv; ++j)
                f.s0(j) = d.run_mode.formulation == 1 ? f.vp(2 * nn + j) : 0.0;
            const auto& conn = f.elem_conn;
            // The corners have to be filled first, as the mid-side nodes average them.
            for (int e = 1; e <= d.sizes.ne; ++e) {
                const int n1 = std::abs(conn(1, e)), n2 = std::abs(conn(2, e)), n3 = std::abs(conn(3, e));
                f.s0(std::abs(conn(4, e))) = (f.s0(n3) + f.s0(n1)) / 2.0;
                f.s0(std::abs(conn(5, e))) = (f.s0(n1) + f.s0(n2)) / 2.0;
                f.s0(std::abs(conn(6, e))) = (f.s0(n2) + f.s0(n3)) / 2.0;
            }
        }
        it.iterations = k;

        f.vp.clear();
        log.line(exchange::iteration_log_closing());
        for (const std::string& note : notes)
            log.line(" " + note);
        // Leaving the loop with k still within kmax means that nothing but Krit_Def or Krit_t is
        // open and neither was updated in this round.
        if (!it.converged && k <= kmax) {
            const std::vector<exchange::Measure> open = exchange::open_measures(measures(it));
            std::string frozen;
            for (const exchange::Measure m : open)
                frozen += std::string(frozen.empty() ? "" : " and ") + exchange::name_of(m);
            frozen += open.size() == 1 ? " stays above its limit" : " stay above their limits";
            // The loop does not give up on these measures before iteration 25, hence the larger of
            // the two: a last update in 18 reads as 25, one in 40 as 40.
            const std::string updates =
                last_update == 0 ? "with no strain or temperature update"
                                 : "with no strain or temperature update after iteration " +
                                       std::to_string(std::max(last_update, last_update_iteration));
            log.line(" no convergence: " + frozen + ", " + updates + "; stopped after " + std::to_string(k) +
                     " iterations, once nothing still open could change");
        } else if (!it.converged) {
            log.line(" no convergence within " + std::to_string(k) + " iterations; the results are those of the last one");
        }
        // The node temperatures and strains are still those the pass was
        // given: the drawing application shows no exit temperature or
        // strength of such a pass.
        if (d.run_mode.update_on != 0 && last_update == 0)
            log.line(" " + exchange::iteration_log_no_update_note());
    }
    return 0;
}

}  // namespace tolvex
