// Flow stress of a material law and the tabulated law of the host.
#include "kalvix/elements/material.hpp"

#include "platform/c_text.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cmath>
#include <cstdint>
#include <string>

namespace kalvix::elements {

using platform::f32;

namespace {

// The lower limit keeps sigma / rate finite when the material is at rest.
constexpr double rate_low = f32(0.001);
constexpr double rate_high = 10000.0;
constexpr double temp_low = 10.0;
constexpr double temp_high = 1200.0;
// These strain limits serve the analytic law only; the tabulated law limits strain by the ends of
// its own axis.
constexpr double strain_low = f32(0.001);
constexpr double strain_high = 2.0;
constexpr double sigma_floor = f32(1e-6);
constexpr double table_inset = f32(1e-4);  // a point on a table end moves this far inside
constexpr double mu_low = f32(1e-4);
constexpr double mu_high = 1e10;

// Takes its arguments by value, so limiting the strain here does not change the caller's strain,
// unlike table_flow_stress, which moves the caller's values.
double analytic_flow_stress(const MaterialLaw& law, double rate, double strain, double temperature)
{
    double e = strain;
    if (e > strain_high)
        e = strain_high;
    // A strain of 0 is raised as well, because the power below would give 0 there for a positive
    // law_n and infinity for a negative one.
    if (e < strain_low)
        e = strain_low;
    const double sigma = law.law_A * (law.law_KT * std::exp(-law.law_beta * temperature)) *
                         (law.law_Keps * std::pow(e, law.law_n)) * (law.law_Krate * std::pow(rate, law.law_m)) /
                         std::sqrt(3.0);
    return sigma < sigma_floor ? sigma_floor : sigma;
}

// Moves a value inside the axis: first at the upper end, then at the lower.
void move_inside(double& value, const Array1<double>& axis)
{
    // Both ends count as outside: on an axis from 0 to 1 a value of 1 or more becomes about
    // 0.9999, and a value of 0 or less about 0.0001.
    if (value >= axis(axis.size()))
        value = axis(axis.size()) - table_inset;
    if (value <= axis(1))
        value = axis(1) + table_inset;
}

// The cell c of the axis with axis(c) <= value <= axis(c + 1), the first such;
// a value on an inner axis point belongs to the lower cell.
std::int32_t cell_index(double value, const Array1<double>& axis)
{
    const auto n = static_cast<std::int32_t>(axis.size());
    // On the axis 1, 2, 5 the value 2 gives cell 1 and the value 3 gives cell 2.
    for (std::int32_t c = 1; c <= n - 1; ++c)
        if (axis(c) <= value && value <= axis(c + 1))
            return c;
    // Reached when no cell holds the value; the nearest end cell is returned, so the index stays
    // within 1..n - 1.
    return value <= axis(1) ? 1 : n - 1;
}

double table_flow_stress(const MaterialLaw& law, double& rate, double& strain, double& temperature)
{
    const Array1<double>& eps = law.law_axis_eps;
    const Array1<double>& rat = law.law_axis_rate;
    const Array1<double>& tmp = law.law_axis_temp;
    if (eps.size() < 2 || rat.size() < 2 || tmp.size() < 2)
        platform::fatal_stop("FLOW_STRESS: the tabulated material has no usable table");
    // The arguments are references, so the caller gets the moved values back, and FLOW_STRESS then
    // divides by the moved rate.
    move_inside(strain, eps);
    move_inside(rate, rat);
    move_inside(temperature, tmp);
    const std::int32_t i = cell_index(strain, eps);
    const std::int32_t j = cell_index(rate, rat);
    const std::int32_t k = cell_index(temperature, tmp);
    const auto nr = static_cast<std::int32_t>(rat.size());
    const auto nt = static_cast<std::int32_t>(tmp.size());
    // Must number the cells in the order in which REOLOG_TABLE_INI counts them, temperature
    // fastest. With nr = 3, nt = 4 and i, j, k = 2, 1, 2 this is (1 * 2 + 0) * 3 + 2 = 8: six
    // cells lie under i = 1, and this is the second after them.
    const std::int32_t cell = ((i - 1) * (nr - 1) + (j - 1)) * (nt - 1) + k;

    std::int32_t c[9];
    for (int r = 1; r <= 8; ++r)
        c[r] = law.law_cells(r, cell);
    const Array1<double>& node_eps = law.law_node_aux(1);
    const Array1<double>& node_rate = law.law_node_aux(2);
    const Array1<double>& node_temp = law.law_node_aux(3);
    // Half-widths and centres come from corner pairs that differ along one axis only: 1 and 2 in
    // strain, 2 and 3 in rate, 5 and 1 in temperature. The axes strictly increase, so the
    // half-widths used as divisors below are positive.
    const double he = (node_eps(c[2]) - node_eps(c[1])) / 2.0;
    const double ce = (node_eps(c[2]) + node_eps(c[1])) / 2.0;
    const double hr = (node_rate(c[3]) - node_rate(c[2])) / 2.0;
    const double cr = (node_rate(c[3]) + node_rate(c[2])) / 2.0;
    const double ht = (node_temp(c[1]) - node_temp(c[5])) / 2.0;
    const double ct = (node_temp(c[1]) + node_temp(c[5])) / 2.0;
    // Maps the cell to -1..+1. In a strain cell from 0.2 to 0.6 the centre is 0.4 and the
    // half-width 0.2, so strain 0.5 gives x = 0.5: the upper strain side then weighs 0.75 and the
    // lower 0.25.
    const double x = (strain - ce) / he;
    const double y = (rate - cr) / hr;
    const double z = (temperature - ct) / ht;

    // The signs follow the corner order of law_cells, and entry 0 is unused so that the indices
    // match. The eight weights sum to 1, and at a corner that corner's weight alone is 1.
    const double w[9] = {0.0,
                         0.125 * (1.0 - x) * (1.0 - y) * (1.0 + z),
                         0.125 * (1.0 + x) * (1.0 - y) * (1.0 + z),
                         0.125 * (1.0 + x) * (1.0 + y) * (1.0 + z),
                         0.125 * (1.0 - x) * (1.0 + y) * (1.0 + z),
                         0.125 * (1.0 - x) * (1.0 - y) * (1.0 - z),
                         0.125 * (1.0 + x) * (1.0 - y) * (1.0 - z),
                         0.125 * (1.0 + x) * (1.0 + y) * (1.0 - z),
                         0.125 * (1.0 - x) * (1.0 + y) * (1.0 - z)};
    double sigma = 0.0;
    for (int r = 1; r <= 8; ++r)
        sigma += w[r] * law.law_tab_values(c[r]);
    // REOLOG_TABLE_INI checks only the layout, so a stress of 0 or less can get this far; the
    // value 1 replaces it and keeps sigma positive.
    return sigma <= 0.0 ? 1.0 : sigma;
}

// A header count as REOLOG_TABLE_INI works with it: 0 or less works as 2.
std::int64_t working_count(std::int32_t count) { return count <= 0 ? 2 : count; }

}  // namespace

// Returns the text of the first fault found, or an empty string when the table passes. The length
// is tested before the table is read, so the loops below stay inside table_length.
std::string host_table_fault(const std::int32_t* header, std::int32_t table_length, const double* table,
                             HostTableRules rules)
{
    const std::int64_t count[3] = {working_count(header[4]), working_count(header[5]), working_count(header[6])};
    // Each count is below 2^31, so no product overflows: the node count is
    // only multiplied on while it fits in the table.
    std::int64_t nodes = count[0] * count[1];
    const bool fits = nodes <= table_length;
    if (fits)
        nodes *= count[2];
    // Counts of 3, 4 and 5 need 3 + 4 + 5 axis values and 60 stresses, 72 in all. When the first
    // product alone is too large, nodes is incomplete and the message says "more" instead of a
    // number.
    const std::int64_t needed = count[0] + count[1] + count[2] + nodes;
    if (!fits || table_length < needed)
        return "the host's flow-stress table holds " + std::to_string(table_length) + " values; its axis counts " +
               std::to_string(count[0]) + ", " + std::to_string(count[1]) + ", " + std::to_string(count[2]) +
               " need " + (fits ? std::to_string(needed) : "more");

    static constexpr const char* axis_name[3] = {"strain", "strain-rate", "temperature"};
    std::int64_t first = 0;
    for (int a = 0; a < 3; ++a) {
        const std::string axis = std::string("the ") + axis_name[a] + " axis of the host's table";
        // Only a count of 1 can fail here, since working_count has already turned 0 and negative
        // counts into 2.
        if (count[a] < 2)
            return axis + " has " + std::to_string(count[a]) + " value; a table needs at least 2 on every axis";
        for (std::int64_t v = 1; v <= count[a]; ++v) {
            const double value = table[first + v - 1];
            if (rules == HostTableRules::values && !std::isfinite(value))
                return axis + " holds a value that is not a number at value " + std::to_string(v);
            // Written as a negation so that NaN fails too, even under the layout rules, which skip
            // the test above. Equal neighbours must fail because they would give a cell of zero
            // width, by which table_flow_stress divides.
            if (v >= 2 && !(value > table[first + v - 2]))
                return axis + " does not increase at value " + std::to_string(v);
        }
        // After the third axis this is the offset of the first stress, 12 for counts of 3, 4 and
        // 5.
        first += count[a];
    }
    if (rules == HostTableRules::values)
        for (std::int64_t p = 1; p <= nodes; ++p) {
            const double sigma = table[first + p - 1];
            if (!(std::isfinite(sigma) && sigma > 0.0))
                return "flow stress " + std::to_string(p) + " of the host's table (value " +
                       std::to_string(first + p) + ") is " + platform::c_number(sigma) + ", must be > 0";
        }
    return {};
}

// Limits rate and temperature in the caller's variables, takes sigma from the law that law_model
// selects, and derives mu from the limited rate.
void FLOW_STRESS(double& rate, double& strain, double& temperature, double& sigma, double& mu,
                 const MaterialLaw& law)
{
    if (rate < rate_low)
        rate = rate_low;
    if (rate > rate_high)
        rate = rate_high;
    if (temperature < temp_low)
        temperature = temp_low;
    if (temperature > temp_high)
        temperature = temp_high;

    if (law.law_model == 1) {
        sigma = analytic_flow_stress(law, rate, strain, temperature);
        mu = sigma / rate;
    } else if (law.law_model == 2) {
        sigma = table_flow_stress(law, rate, strain, temperature);
        mu = sigma / rate;
    } else {
        // Without a known law sigma keeps the value the caller passed in.
        mu = 1.0;
    }
    // Only mu is limited, so mu * rate can differ from sigma afterwards: sigma 0.5 at rate 10000
    // gives 0.00005, which is raised to about 0.0001.
    if (mu <= mu_low)
        mu = mu_low;
    if (mu >= mu_high)
        mu = mu_high;
}

void REOLOG_TABLE_INI(MaterialLaw& law, const std::int32_t* header, const std::int32_t& table_length,
                      const double* table)
{
    // Runs before the law is changed, and also guarantees that the node count fits the 32-bit
    // fields set below.
    if (const std::string fault = host_table_fault(header, table_length, table, HostTableRules::layout);
        !fault.empty())
        platform::fatal_stop("REOLOG_TABLE_INI: " + fault);
    for (int h = 1; h <= 7; ++h)
        law.law_header(h) = header[h - 1];
    // law_header keeps the host's counts as given, 0 included, while the arrays are sized by these
    // working counts.
    const std::int64_t ne = working_count(header[4]);
    const std::int64_t nr = working_count(header[5]);
    const std::int64_t nt = working_count(header[6]);

    const auto axis_from = [table](Array1<double>& axis, std::int64_t count, std::int64_t first) {
        axis.assign(count);
        for (std::int64_t v = 1; v <= count; ++v)
            axis(v) = table[first + v - 1];
    };
    // The host's table holds the strain, rate and temperature axes one after another, then the
    // stresses. For counts of 3, 4 and 5 the axes start at offsets 0, 3 and 7.
    axis_from(law.law_axis_eps, ne, 0);
    axis_from(law.law_axis_rate, nr, ne);
    axis_from(law.law_axis_temp, nt, ne + nr);

    law.law_node_count = static_cast<std::int32_t>(ne * nr * nt);
    law.law_cell_count = static_cast<std::int32_t>((ne - 1) * (nr - 1) * (nt - 1));
    law.law_tab_values.assign(law.law_node_count);
    for (std::int32_t p = 1; p <= law.law_node_count; ++p)
        law.law_tab_values(p) = table[ne + nr + nt + p - 1];

    // Nodes, temperature fastest and strain slowest.
    for (int a = 1; a <= 3; ++a)
        law.law_node_aux(a).assign(law.law_node_count);
    // Has to match the order of the host's stresses, which are copied without reordering. With nr
    // = 4 and nt = 5, node (2, 1, 3) is (1 * 4 + 0) * 5 + 3 = 23.
    const auto node = [nr, nt](std::int64_t i, std::int64_t j, std::int64_t k) {
        return static_cast<std::int32_t>(((i - 1) * nr + (j - 1)) * nt + k);
    };
    for (std::int64_t i = 1; i <= ne; ++i)
        for (std::int64_t j = 1; j <= nr; ++j)
            for (std::int64_t k = 1; k <= nt; ++k) {
                const std::int32_t p = node(i, j, k);
                law.law_node_aux(1)(p) = law.law_axis_eps(i);
                law.law_node_aux(2)(p) = law.law_axis_rate(j);
                law.law_node_aux(3)(p) = law.law_axis_temp(k);
            }

    // Cells in the same order; corners 1 to 4 at the upper temperature.
    law.law_cells.assign(8, law.law_cell_count);
    std::int32_t c = 0;
    for (std::int64_t i = 1; i <= ne - 1; ++i)
        for (std::int64_t j = 1; j <= nr - 1; ++j)
            for (std::int64_t k = 1; k <= nt - 1; ++k) {
                ++c;
                // Table_flow_stress relies on this corner order for its weights and half-widths,
                // so a change here must be made there as well.
                const std::int32_t corners[8] = {node(i, j, k + 1),     node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                                                 node(i, j + 1, k + 1), node(i, j, k),         node(i + 1, j, k),
                                                 node(i + 1, j + 1, k), node(i, j + 1, k)};
                for (int r = 1; r <= 8; ++r)
                    law.law_cells(r, c) = corners[r - 1];
            }
    // Set once all arrays are filled, since this value makes FLOW_STRESS read them.
    law.law_model = 2;
}

}  // namespace kalvix::elements
