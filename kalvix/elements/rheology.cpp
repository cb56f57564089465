// Rheology of the mesh and the first velocity field.
#include "kalvix/elements/rheology.hpp"

#include "kalvix/elements/material.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kalvix::elements {

using platform::f32;

namespace {

// A denominator of `routine`; zero stops the run naming it.
double nonzero(double value, const char* routine, const char* what)
{
    // Only an exact zero stops the run; a negative or tiny value passes. Returning the value lets
    // the test stand inside a quotient, while calls that drop the result guard divisions made
    // further on.
    if (value == 0.0)
        platform::fatal_stop(std::string(routine) + ": " + what + " is 0");
    return value;
}

double largest_area(const ExtrusionTask& task)
{
    double amax = task.section_area(5);
    for (int k = 4; k >= 1; --k)
        amax = std::max(amax, task.section_area(k));
    return amax;
}

// Strain and strain rate of REOLOG_FIRST at axial position z.
struct FirstEstimate {
    bool three_zone = false;
    double z0 = 0.0, z1 = 0.0, z2 = 0.0, z3 = 0.0;
    // Two-zone constants.
    double lambda = 0.0, r = 0.0, rmin = 0.0;
    // Three-zone constants.
    double lambda1 = 0.0, lambda2 = 0.0, r1 = 0.0, rmin1 = 0.0, r2 = 0.0, rmin2 = 0.0;

    // Computes the constants once, so that at() only interpolates along z. The section areas, the
    // speed and the zone planes must be set before this runs, because a zero denominator ends the
    // run here.
    explicit FirstEstimate(const ExtrusionTask& task)
    {
        static constexpr const char* routine = "REOLOG_FIRST";
        const auto& a = task.section_area;
        const double amax = largest_area(task);
        const double v = task.extrusion_velocity;
        z0 = task.zone_base;
        z1 = task.zone_plane(1);
        z2 = task.zone_plane(2);
        z3 = task.zone_plane(3);
        // A two-zone model has 0.0 in zone_plane(3), so this comparison is false for it. When it
        // is true, z3 - z2 is positive and needs no zero check of its own.
        three_zone = z3 > z2;
        nonzero(v, routine, "extrusion_velocity");
        nonzero(z1 - z0, routine, "zone_plane(1) - zone_base");
        nonzero(z2 - z1, routine, "zone_plane(2) - zone_plane(1)");
        if (!three_zone) {
            // With areas 1000 and 100 and the rest zero, lambda is 1000 / (1100 - 1000) = 10.
            // Further non-zero areas enlarge the denominator and lower the ratio.
            lambda = amax / nonzero(a(1) + a(2) + a(3) + a(4) + a(5) - amax, routine,
                                    "the sum of the section areas less the largest (fewer than two non-zero areas)");
            // With lambda = 10, speed 2 and a zone length of 100, the inner quotient is 100 / 4 =
            // 25 and r is 0.4. The floor rmin, one hundredth of r, keeps the estimated rate above
            // zero at the far ends of the model.
            r = lambda / ((z2 - z1) / (lambda * v * f32(0.2)));
            rmin = f32(0.01) * r;
        } else {
            lambda1 = amax / nonzero(a(2), routine, "section_area(2)");
            // The smallest of the three areas gives the largest ratio, so lambda2 is at least
            // lambda1 and the difference used for r2 is not negative. A zero among these areas
            // stops the run.
            lambda2 = amax / nonzero(std::min({a(1), a(2), a(3)}), routine, "the smallest of section_area(1..3)");
            r1 = lambda1 / (((z3 - z2) / v) * lambda1 * f32(0.2));
            rmin1 = f32(0.01) * r1;
            r2 = (lambda2 - lambda1) / (((z2 - z1) / v) * lambda2 * 0.5);
            rmin2 = f32(0.01) * r2;
        }
    }

    // Both outputs are piecewise linear in z and peak around zone_plane(1). The rate falls from
    // there towards both ends of the model, while the strain stays constant below that plane and
    // shrinks above it.
    void at(double z, double& eps, double& rate) const
    {
        if (!three_zone) {
            if (z <= z1) {
                eps = lambda;
                rate = ((z1 - z0) - (z1 - z)) / (z1 - z0) * r + rmin;
            } else {
                // d / len runs from 1 at the die plane to 0 at the top. Halfway up, the strain is
                // lambda / 2 + 0.01 and the rate r / 2 + rmin, so neither reaches zero at z2.
                const double d = z2 - z, len = z2 - z1;
                eps = d * lambda / len + f32(0.01);
                rate = d * r / len + rmin;
            }
            return;
        }
        if (z <= z1) {
            eps = lambda2;
            rate = ((z1 - z0) - (z1 - z)) / (z1 - z0) * r2 + rmin2;
        }
        if (z >= z2) {
            const double d = z3 - z, len = z3 - z2;
            const double f = 1.0 - (len - d) / len;
            eps = f * lambda1 + f32(0.01);
            rate = f * r1 + rmin1;
        }
        // The range includes both of its ends and is tested last, so it overwrites what the
        // earlier branches set at z1 and z2. At z1 the factor f is 1 and gives lambda2 and r2; at
        // z2 it is 0 and gives lambda1 and r1.
        if (z1 <= z && z <= z2) {
            const double d = z2 - z, len = z2 - z1;
            const double f = 1.0 - (len - d) / len;
            eps = f * (lambda2 - lambda1) + lambda1;
            rate = f * (r2 - r1) + r1;
        }
    }
};

// An element of the mesh in the 15-position form holds a tetrahedron when its
// position 15 is 0.
bool holds_tetrahedron(const model::Grid3D& grid, std::int32_t e)
{
    // The order of the test matters: position 15 is read only when the connectivity has that many
    // rows.
    return grid.elemNodes < 15 || grid.conn(15, e) == 0;
}

// For every node, the elements that hold it among their corner entries as
// stored (a negative entry names no node here).
std::vector<std::vector<std::int32_t>> corner_elements(const model::Grid3D& grid)
{
    // One extra slot lets node numbers, which start at 1, index the lists directly; slot 0 stays
    // empty. REOLOG uses the lists to go from a node at the profile end to the elements around it.
    std::vector<std::vector<std::int32_t>> of(static_cast<std::size_t>(grid.nodeCount) + 1);
    for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
        const int corners = holds_tetrahedron(grid, e) ? 4 : 6;
        for (int k = 1; k <= corners; ++k) {
            const std::int32_t stored = grid.conn(k, e);
            if (stored > 0)
                of[static_cast<std::size_t>(stored)].push_back(e);
        }
    }
    return of;
}

}  // namespace

// Sums the point values times their weights for one element. The determinant enters only the
// volume, not the rates, so a caller whose weights do not add up to 1 must divide by their sum, as
// REOLOG does for tetrahedra.
void ELEM_REOLOG(const double* x, const double* y, const double* z, const ElementTypeTable& type, const double* vx,
                 const double* vy, const double* vz, RateTensor& rates, double& volume, DivRecord& div,
                 double* square_sum)
{
    double squares = 0.0;
    const std::int32_t n = type.node_count, np = type.point_count;
    rates.fill(0.0f);
    volume = 0.0;
    // The limits start crossed, so the first point normally sets both the minimum and the maximum.
    // The comparisons below accept equality, which makes the last of several equal points the
    // recorded one.
    div = DivRecord{10000.0, -10000.0, 0.0, 0, 0};
    double dx[15], dy[15], dz[15];
    for (std::int32_t g = 1; g <= np; ++g) {
        const double det = global_derivatives(type, g, x, y, z, dx, dy, dz);
        const PointRates r = point_strain_rates(n, dx, dy, dz, vx, vy, vz);
        const double e[6] = {r[0], r[1], r[2], r[3], r[4], r[5]};
        const double dv = e[0] + e[1] + e[2];
        const double mean = dv / 3.0;
        if (dv >= div.max) {
            div.max = dv;
            div.point_max = static_cast<std::int8_t>(g);
        }
        if (dv <= div.min) {
            div.min = dv;
            div.point_min = static_cast<std::int8_t>(g);
        }
        const double h = rate_intensity(r);
        const double w = type.weights(g);
        // The square is averaged separately because it cannot be recovered from the averaged
        // intensity. Intensities 1 and 3 with weights 0.5 have the mean 2 but the mean square 5,
        // not 4.
        squares += w * (h * h);
        const double values[8] = {e[0], e[1], e[2], e[3], e[4], e[5], h, mean};
        // The order of the eight values is fixed: REOLOG reads the intensity from position 7, and
        // the sum after the loop takes the three normal rates from positions 1 to 3.
        for (int c = 1; c <= 8; ++c)
            rates(c) = static_cast<float>(rates(c) + values[c - 1] * w);
        volume += det * w;
    }
    div.sum = static_cast<double>(rates(1)) + rates(2) + rates(3);
    if (square_sum != nullptr)
        *square_sum = squares;
}

// Turns the current velocities into nodal viscosity and flow stress in stages: element rates,
// nodal averages, flow law, stiffness cap, profile end, statistics. The field rateDivisor holds
// the old viscosity on entry, the strain rate for a moment in the middle and the new viscosity on
// return.
void REOLOG(model::Mesh3D& mesh, ExtrusionTask& task, const ElementTypeTable& type, double& change)
{
    platform::guarded_entry("REOLOG", [&] {
        const MaterialLaw law = task.law;
        const model::Grid3D& grid = mesh.grid;
        const std::int32_t nn = grid.nodeCount;
        // A huge change stands until the last stage replaces it, so a pass that ends early does
        // not look converged.
        change = f32(1.0e20);

        double old_sum = 0.0;
        for (std::int32_t i = 1; i <= nn; ++i) {
            // The old viscosity has to be summed before it is cleared, since the change measure at
            // the end compares against its mean.
            old_sum += mesh.result(i).rateDivisor;
            mesh.result(i).rateDivisor = 0.0f;
            mesh.result(i).flowStress = 0.0f;
        }
        const double old_mean = old_sum / nn;

        // Element rates, brought to the nodes as power means: per node the
        // sums of V <H^2> and V <H> over its elements, and the volume that
        // tells a node of no element.
        const ElementTypeTable& tetra = element_tables().ET_TETRA10;
        // Dividing by this sum turns the weighted tetrahedron sums into means, so that they can be
        // mixed with the values of the other elements at shared nodes.
        double tetra_weights = 0.0;
        for (std::int32_t g = 1; g <= tetra.point_count; ++g)
            tetra_weights += tetra.weights(g);
        platform::Array1<double> weight(nn, 0.0), power(nn, 0.0), squares(nn, 0.0);
        double point_min = 1000.0, point_max = -1000.0, elem_min = 10000.0, elem_max = -10000.0;
        double x[15], y[15], z[15], vx[15], vy[15], vz[15];
        for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
            const bool tet = holds_tetrahedron(grid, e);
            if (tet && tetra.node_count != 10)
                platform::fatal_stop("REOLOG: element " + std::to_string(e) +
                                     " is a tetrahedron and the tetrahedron table is not built");
            const ElementTypeTable& t = tet ? tetra : type;
            const std::int32_t n = t.node_count;
            for (std::int32_t k = 1; k <= n; ++k) {
                const std::int32_t node = grid.node(k, e);
                const model::Point3& p = grid.coord(node);
                const model::NodeResult& r = mesh.result(node);
                x[k - 1] = p.x;
                y[k - 1] = p.y;
                z[k - 1] = p.z;
                vx[k - 1] = r.vx;
                vy[k - 1] = r.vy;
                vz[k - 1] = r.vz;
            }
            RateTensor rates;
            double volume = 0.0, square_sum = 0.0;
            DivRecord div;
            ELEM_REOLOG(x, y, z, t, vx, vy, vz, rates, volume, div, &square_sum);
            double rate = rates(7), div_sum = div.sum;
            if (tet) {
                rate = static_cast<float>(rate / tetra_weights);
                div_sum /= tetra_weights;
                square_sum /= tetra_weights;
            }
            // The sign of the volume follows the node order of the element. The magnitude is used
            // as the weight so that contributions at a node cannot cancel.
            const double v = std::fabs(volume);
            point_min = std::min(point_min, div.min);
            point_max = std::max(point_max, div.max);
            elem_min = std::min(elem_min, div_sum);
            elem_max = std::max(elem_max, div_sum);
            for (std::int32_t k = 1; k <= n; ++k) {
                const std::int32_t node = grid.node(k, e);
                // Each node of the element, not just its corners, receives the full volume as
                // weight. The later quotient favours fast elements: two equal volumes with uniform
                // rates 2 and 4 give (4 + 16) / (2 + 4) = 3.33 rather than 3.
                weight(node) += v;
                power(node) += v * rate;
                squares(node) += v * square_sum;
            }
        }

        // The flow law at every node.
        double smallest = f32(1.0e20), largest = 0.0;
        for (std::int32_t i = 1; i <= nn; ++i) {
            model::NodeResult& r = mesh.result(i);
            if (weight(i) == 0.0)
                platform::fatal_stop("REOLOG: node " + std::to_string(i) + " belongs to no element");
            // A node whose elements are all at rest has the rate 0.
            r.rateDivisor = static_cast<float>(power(i) > 0.0 ? squares(i) / power(i) : 0.0);
            // Local copies go to the flow law because it may bound its arguments; the node's
            // strain and temperature stay as they were. Only the viscosity and the flow stress are
            // written back, the viscosity replacing the rate just stored.
            double rate = r.rateDivisor, strain = r.effStrain, temperature = r.temperature, flow = 0.0, visc = 0.0;
            FLOW_STRESS(rate, strain, temperature, flow, visc, law);
            r.rateDivisor = static_cast<float>(visc);
            r.flowStress = static_cast<float>(flow);
            smallest = std::min(smallest, visc);
            largest = std::max(largest, visc);
        }

        // No node stiffer than viscosity_range times the smallest; then the
        // profile end takes the largest viscosity left.
        const double cap = viscosity_range * smallest;
        for (std::int32_t i = 1; i <= nn; ++i)
            if (mesh.result(i).rateDivisor > cap)
                mesh.result(i).rateDivisor = static_cast<float>(cap);
        // Without this bound the profile end would receive the uncapped maximum and break the
        // limit just applied.
        largest = std::min(largest, cap);
        const std::vector<std::vector<std::int32_t>> elements_of = corner_elements(grid);
        const double profile_end = task.zone_base;
        for (std::int32_t i = 1; i <= nn; ++i) {
            // The small tolerance also catches nodes that rounding has placed just above the end
            // plane. From each such corner node the largest viscosity spreads to every node of the
            // adjoining elements, including those further up, so whole elements become uniformly
            // stiff.
            if (grid.coord(i).z - f32(0.0001) <= profile_end) {
                mesh.result(i).rateDivisor = static_cast<float>(largest);
                for (std::int32_t e : elements_of[static_cast<std::size_t>(i)]) {
                    const int n = holds_tetrahedron(grid, e) ? 10 : 15;
                    for (int k = 1; k <= n; ++k)
                        mesh.result(grid.node(k, e)).rateDivisor = static_cast<float>(largest);
                }
            }
        }
        // In a two-zone model zone_plane(3) is 0.0, so the maximum picks zone_plane(2), the real
        // top.
        task.z_max = std::max(task.zone_plane(2), task.zone_plane(3));

        // The extremes are gathered again because the cap and the profile end have changed nodal
        // values since the flow law ran.
        double final_min = f32(1.0e20), final_max = 0.0, final_sum = 0.0;
        for (std::int32_t i = 1; i <= nn; ++i) {
            const double visc = mesh.result(i).rateDivisor;
            final_min = std::min(final_min, visc);
            final_max = std::max(final_max, visc);
            final_sum += visc;
        }
        task.visc_max = final_max;
        task.visc_min = final_min;
        // The change is relative to the old mean: going from 2.0 to 2.5 gives about 0.25. The
        // small addend keeps the quotient finite when the old viscosities were all zero.
        change = std::fabs(final_sum / nn - old_mean) / (old_mean + f32(1.0e-6));
        task.div_point_min = point_min;
        task.div_point_max = point_max;
        task.div_elem_min = elem_min;
        task.div_elem_max = elem_max;
    });
}

void REOLOG_AVER(const model::Mesh3D& mesh, ExtrusionTask& task)
{
    platform::guarded_entry("REOLOG_AVER", [&] {
        task.temp_max = 0.0;
        task.temp_min = 1.0e9;
        double all_count = 0.0, all_sum = 0.0, surface_count = 0.0, surface_sum = 0.0;
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            const model::NodeResult& r = mesh.result(i);
            all_count += 1.0;
            all_sum += r.flowStress;
            if (r.temperature >= task.temp_max)
                task.temp_max = r.temperature;
            if (r.temperature <= task.temp_min)
                task.temp_min = r.temperature;
            const std::int8_t code = mesh.grid.nodeCode(i);
            // Codes 0 and 64 are the two forms of a node off the surface. Both sums are kept so
            // that the surface mean can replace the overall mean whenever at least one surface
            // node exists.
            if (code != 0 && code != 64) {
                surface_count += 1.0;
                surface_sum += r.flowStress;
            }
        }
        task.mean_flow_stress = all_sum / all_count;
        if (surface_count > f32(0.0001))
            task.mean_flow_stress = surface_sum / surface_count;
    });
}

// Gives the mesh a starting state before any velocity solution exists. Node temperatures must
// already be set, since the flow law reads them; strain and rate come from the axial position
// alone.
void REOLOG_FIRST(model::Mesh3D& mesh, ExtrusionTask& task)
{
    platform::guarded_entry("REOLOG_FIRST", [&] {
        const MaterialLaw law = task.law;
        const FirstEstimate estimate(task);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            model::NodeResult& r = mesh.result(i);
            double eps = 0.0, rate = 0.0;
            estimate.at(mesh.grid.coord(i).z, eps, rate);
            // The flow law bounds its own copies; the node keeps the estimate.
            double strain = eps, temperature = r.temperature, flow = r.flowStress, visc = 0.0;
            FLOW_STRESS(rate, strain, temperature, flow, visc, law);
            r.effStrain = static_cast<float>(eps);
            r.flowStress = static_cast<float>(flow);
            r.rateDivisor = static_cast<float>(visc);
            r.meanStress = static_cast<float>(-10.0 * flow);
        }
        double largest = 0.0, smallest = f32(1.0e20);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            const double visc = mesh.result(i).rateDivisor;
            largest = std::max(largest, visc);
            smallest = std::min(smallest, visc);
        }
        // The recorded range is that of the estimated viscosities. The loop after it then gives
        // every node the largest one, so the first solution starts from a uniform viscosity.
        task.visc_max = largest;
        task.visc_min = smallest;
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
            mesh.result(i).rateDivisor = static_cast<float>(largest);
        // This has to follow the stress estimate, because it resets the mean stress to zero at and
        // below the die plane and would otherwise be overwritten.
        INIT_VELOCITY_3D(mesh, task);
    });
}

void INIT_VELOCITY_3D(model::Mesh3D& mesh, const ExtrusionTask& task)
{
    const double a1 = nonzero(task.section_area(1), "INIT_VELOCITY_3D", "section_area(1)");
    const double ve = task.extrusion_velocity;
    // Volume flow is kept between the largest section and section 1: with areas 1000 and 100 and a
    // ram speed of 2, the profile leaves at 20. A node exactly on the die plane gets this profile
    // speed.
    const double vp = (largest_area(task) / a1) * ve;
    const double die_plane = task.zone_plane(1);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        model::NodeResult& r = mesh.result(i);
        r.vx = 0.0f;
        r.vy = 0.0f;
        if (mesh.grid.coord(i).z > die_plane) {
            r.vz = static_cast<float>(-ve);
        } else {
            r.vz = static_cast<float>(-vp);
            r.meanStress = 0.0f;
        }
        // Codes 2, 3 and 7 prescribe the node's own vz, so the zero written here becomes their
        // boundary value. Code 10 also prescribes its own vz but is not listed, and so keeps the
        // speed of its side of the die plane.
        switch (mesh.grid.nodeCode(i)) {
        case 2: case 3: case 7: case 8: case 9:
        case 66: case 67: case 71: case 72: case 73:
            r.vz = 0.0f;
            break;
        default:
            break;
        }
    }
}

}  // namespace kalvix::elements
