#include "kalvix/step/front_size.hpp"

#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kalvix::step {

namespace {

// Per element: entered (cumulative), new, leaving (cumulative); index 0 holds
// the zeros before the first element.
struct ElementCounts {
    std::vector<std::int64_t> entered, fresh, leaving;
};

ElementCounts count_elements(std::int32_t equations, std::int32_t ncn, std::int32_t element_count,
                             const EquationLists& lists)
{
    const auto ne = static_cast<std::size_t>(element_count);
    ElementCounts c{std::vector<std::int64_t>(ne + 1), std::vector<std::int64_t>(ne + 1),
                    std::vector<std::int64_t>(ne + 1)};
    std::vector<char> entered_flag(static_cast<std::size_t>(equations) + 1, 0);
    std::vector<std::int32_t> list(static_cast<std::size_t>(ncn));
    std::int64_t entered = 0, leaving = 0;
    for (std::int32_t e = 1; e <= element_count; ++e) {
        std::fill(list.begin(), list.end(), 0);
        lists(e, list.data());
        std::int64_t fresh = 0;
        for (const std::int32_t v : list) {
            if (v == 0)
                continue;
            const std::int64_t q = v < 0 ? -static_cast<std::int64_t>(v) : v;
            if (q > equations)
                platform::fatal_stop("FRONT_SIZE: element " + std::to_string(e) + " lists equation " +
                                     std::to_string(q) + ", outside 1.." + std::to_string(equations));
            if (!entered_flag[static_cast<std::size_t>(q)]) {
                entered_flag[static_cast<std::size_t>(q)] = 1;
                ++entered;
                ++fresh;
            }
            if (v < 0)
                ++leaving;
        }
        const auto k = static_cast<std::size_t>(e);
        c.entered[k] = entered;
        c.fresh[k] = fresh;
        c.leaving[k] = leaving;
    }
    return c;
}

}  // namespace

std::int64_t FRONT_WORDS(std::int64_t n) { return 2 * n * n + 6 * n; }

FrontSizing FRONT_SIZE(std::int32_t equations, std::int32_t ncn, std::int32_t element_count, std::int32_t cap,
                       const EquationLists& lists)
{
    FrontSizing out;
    if (element_count < 1)
        return out;
    const ElementCounts c = count_elements(equations, ncn, element_count, lists);
    const auto at = [](const std::vector<std::int64_t>& v, std::int32_t e) { return v[static_cast<std::size_t>(e)]; };

    for (std::int32_t e = 1; e < element_count && out.split_element == 0; ++e)
        if (at(c.entered, e) == at(c.leaving, e))
            out.split_element = e;

    // The largest front: after the fully summed equations of element e are
    // gone, plus what element e + 1 brings.
    std::int64_t front = at(c.entered, 1);
    for (std::int32_t e = 1; e < element_count; ++e)
        front = std::max(front, at(c.entered, e) - at(c.leaving, e) + at(c.fresh, e + 1));

    // The front and one equation record must fit the cap, and the buffers get
    // at most half of it.
    const std::int64_t half = cap / 2;
    if (3 * front + 3 > half)
        return out;
    const double root = std::sqrt(8.0 * static_cast<double>(cap) + 57.0);
    std::int64_t allowed = static_cast<std::int64_t>((root - 9.0) * 0.25);
    if (3 * allowed + 3 > half)
        allowed = (half - 3) / 3;
    allowed = std::min<std::int64_t>(allowed, equations);
    out.largest_allowed = static_cast<std::int32_t>(allowed);
    if (allowed < front)
        return out;

    // Elimination waits while the front can still take the most new equations
    // that a later element brings.
    std::int64_t most_new = 0;
    for (std::int32_t e = 2; e <= element_count; ++e)
        if (at(c.entered, e) > front)
            most_new = std::max(most_new, at(c.fresh, e));
    const std::int64_t threshold = front - most_new;

    const std::int64_t room = std::min(static_cast<std::int64_t>(cap) - FRONT_WORDS(front), half);

    // The elimination of FRONT_SOLVE replayed in counts: after each element,
    // while the front is longer than the threshold (or the last element is
    // in) and fully summed equations remain.
    std::int64_t f = 0, pending = 0, ints = 0, reals = 0, used = 0;
    std::int64_t int_buffer = 0, real_buffer = 0, spills = 0;
    for (std::int32_t e = 1;; ++e) {
        if (e > element_count)
            platform::fatal_stop("FRONT_SIZE: " + std::to_string(f) +
                                 " equations are never fully summed (an element list without its last marks)");
        f += at(c.fresh, e);
        pending += at(c.leaving, e) - at(c.leaving, e - 1);
        bool done = false;
        for (;;) {
            if (f == 0 && e == element_count) {
                done = true;
                break;
            }
            if (pending == 0 || (f <= threshold && e < element_count))
                break;
            if (3 * f + used + 3 > room ||
                std::max(f + ints + 3, int_buffer) + 2 * std::max(f + reals, real_buffer) > room) {
                int_buffer = std::max(int_buffer, ints);
                real_buffer = std::max(real_buffer, reals);
                ints = reals = 0;
                ++spills;
            }
            ints += f + 3;
            reals += f;
            used = ints + 2 * reals;
            --f;
            --pending;
        }
        if (done)
            break;
    }
    int_buffer = std::max(int_buffer, ints);
    real_buffer = std::max(real_buffer, reals);

    out.fits = true;
    out.threshold = static_cast<std::int32_t>(threshold);
    out.front = static_cast<std::int32_t>(front);
    out.int_buffer = static_cast<std::int32_t>(int_buffer);
    out.real_buffer = static_cast<std::int32_t>(real_buffer);
    out.spills = static_cast<std::int32_t>(spills);
    return out;
}

}  // namespace kalvix::step
