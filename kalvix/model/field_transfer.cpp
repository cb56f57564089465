// Transfer of nodal result fields between two 3D models in the same space.
#include "kalvix/model/field_transfer.hpp"

#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kalvix::model {

using platform::f32;

namespace {

constexpr int order = 15;

// The 15 monomials at (x, y, z), in the column order of the system.
Wedge15Values monomials(double x, double y, double z)
{
    return {1.0,       x,         y,         z,         x * x,     y * y,     z * z,    x * x * z,
            z * z * x, y * y * z, z * z * y, z * x,     z * y,     y * x,     x * y * z};
}

// The system matrix, column-major: row i the monomials at node i.
std::array<double, order * order> monomial_matrix(const Wedge15Values& X, const Wedge15Values& Y,
                                                  const Wedge15Values& Z)
{
    std::array<double, order * order> m{};
    for (int i = 0; i < order; ++i) {
        const Wedge15Values row = monomials(X[i], Y[i], Z[i]);
        for (int j = 0; j < order; ++j)
            m[static_cast<std::size_t>(j * order + i)] = row[static_cast<std::size_t>(j)];
    }
    return m;
}

double evaluate(const Wedge15Values& c, double x, double y, double z)
{
    const Wedge15Values m = monomials(x, y, z);
    double value = c[0];
    for (int j = 1; j < order; ++j)
        value += c[static_cast<std::size_t>(j)] * m[static_cast<std::size_t>(j)];
    return value;
}

// The distance in the x-y plane from (x, y) to the triangle p1 p2 p3, 0 on
// or inside it.
double distance_to_triangle(double x, double y, const Point3& p1, const Point3& p2, const Point3& p3)
{
    const auto side = [&](const Point3& a, const Point3& b) {
        const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
        const double t = len2 > 0.0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.0, 1.0) : 0.0;
        return std::hypot(x - a.x - t * ex, y - a.y - t * ey);
    };
    const auto cross = [&](const Point3& a, const Point3& b) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    const double c1 = cross(p1, p2), c2 = cross(p2, p3), c3 = cross(p3, p1);
    if ((c1 >= 0.0 && c2 >= 0.0 && c3 >= 0.0) || (c1 <= 0.0 && c2 <= 0.0 && c3 <= 0.0))
        return 0.0;
    return std::min({side(p1, p2), side(p2, p3), side(p3, p1)});
}

// The source elements by z: the window of every wedge and, for each slab
// between two consecutive window ends, the wedges whose window meets it in
// ascending element order, so that a search looks only at the elements whose
// window can hold the point and still takes them in element order.
class ElementSearch {
public:
    explicit ElementSearch(const Grid3D& grid) : grid_(grid)
    {
        const std::int32_t n = grid.elemCount;
        lo_.assign(static_cast<std::size_t>(n) + 1, 0.0);
        hi_.assign(static_cast<std::size_t>(n) + 1, 0.0);
        area_.assign(static_cast<std::size_t>(n) + 1, 0.0);
        zmin_.assign(static_cast<std::size_t>(n) + 1, 0.0);
        zmax_.assign(static_cast<std::size_t>(n) + 1, 0.0);
        const double widen = f32(0.5);
        std::vector<double> ends;
        for (std::int32_t e = 1; e <= n; ++e) {
            if (!grid.is_wedge(e))
                continue;
            double zmin = grid.coord(grid.node(1, e)).z, zmax = zmin;
            for (std::int32_t k = 2; k <= 6; ++k) {
                const double z = grid.coord(grid.node(k, e)).z;
                zmin = std::min(zmin, z);
                zmax = std::max(zmax, z);
            }
            zmin_[static_cast<std::size_t>(e)] = zmin;
            zmax_[static_cast<std::size_t>(e)] = zmax;
            lo_[static_cast<std::size_t>(e)] = zmin - widen;
            hi_[static_cast<std::size_t>(e)] = zmax + widen;
            ends.push_back(zmin - widen);
            ends.push_back(zmax + widen);
            const Point3& p1 = corner(1, e);
            const Point3& p2 = corner(2, e);
            const Point3& p3 = corner(3, e);
            contour::HERON_AREA(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, area_[static_cast<std::size_t>(e)]);
        }
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        ends_ = ends;
        // Slab s is [ends[s], ends[s + 1]].  A window also goes into the
        // slabs on either side of it, so that the lower slab at an end holds
        // every window that touches the end.
        const std::ptrdiff_t slabs = ends.size() > 1 ? static_cast<std::ptrdiff_t>(ends.size()) - 1 : 0;
        slab_.assign(static_cast<std::size_t>(slabs), {});
        auto index = [&](double v) { return std::lower_bound(ends.begin(), ends.end(), v) - ends.begin(); };
        for (std::int32_t e = 1; e <= n; ++e) {
            if (!grid.is_wedge(e))
                continue;
            const std::ptrdiff_t first = std::max<std::ptrdiff_t>(index(lo_[static_cast<std::size_t>(e)]) - 1, 0);
            const std::ptrdiff_t last = std::min(index(hi_[static_cast<std::size_t>(e)]), slabs - 1);
            for (std::ptrdiff_t s = first; s <= last; ++s)
                slab_[static_cast<std::size_t>(s)].push_back(e);
        }
    }

    std::int32_t find(double x, double y, double z) const
    {
        if (slab_.empty() || z < ends_.front() || z > ends_.back())
            return 0;
        // The slab whose closed range holds z (the lower one at a slab end).
        auto it = std::lower_bound(ends_.begin(), ends_.end(), z);
        std::size_t s = static_cast<std::size_t>(it - ends_.begin());
        s = s == 0 ? 0 : s - 1;
        const double small = f32(1.0e-4);
        // Within the area tolerance: the first element whose own z range
        // holds z, else the one nearest in z (the first on a tie).  Outside
        // it: the base triangle nearest in the x-y plane, then the nearest in
        // z, then the later element.  Not the smallest area excess: a
        // mid-side node on a curved wall lies outside its own wedge's straight
        // base triangle by the wall's sagitta, and a long wall edge's excess
        // (1.4 mm2 for an edge of 4.65 mm on a radius of 9 mm) outweighs that
        // of a small triangle millimetres away, whose interpolant, taken
        // there, gave a dead corner held at rest 18 times the ram speed.
        std::int32_t near = 0, other = 0;
        double near_gap = 0.0, other_distance = 1.0e10, other_gap = 0.0;
        for (std::int32_t e : slab_[s]) {
            const auto k = static_cast<std::size_t>(e);
            if (z < lo_[k] || z > hi_[k])
                continue;
            const Point3& p1 = corner(1, e);
            const Point3& p2 = corner(2, e);
            const Point3& p3 = corner(3, e);
            double a1 = 0.0, a2 = 0.0, a3 = 0.0;
            contour::HERON_AREA(x, y, p2.x, p2.y, p3.x, p3.y, a1);
            contour::HERON_AREA(x, y, p1.x, p1.y, p3.x, p3.y, a2);
            contour::HERON_AREA(x, y, p1.x, p1.y, p2.x, p2.y, a3);
            const double deviation = std::fabs(std::fabs(a1 + a2 + a3) - std::fabs(area_[k]));
            const double gap = std::max({0.0, zmin_[k] - z, z - zmax_[k]});
            if (deviation <= small) {
                if (gap == 0.0)
                    return e;
                if (near == 0 || gap < near_gap) {
                    near = e;
                    near_gap = gap;
                }
            } else if (near == 0) {
                const double distance = distance_to_triangle(x, y, p1, p2, p3);
                if (distance < other_distance || (distance == other_distance && gap <= other_gap)) {
                    other = e;
                    other_distance = distance;
                    other_gap = gap;
                }
            }
        }
        return near != 0 ? near : other;
    }

private:
    const Point3& corner(std::int32_t k, std::int32_t e) const { return grid_.coord(grid_.node(k, e)); }

    const Grid3D& grid_;
    std::vector<double> lo_, hi_, area_, zmin_, zmax_;
    std::vector<double> ends_;
    std::vector<std::vector<std::int32_t>> slab_;
};

// The LU factors of the monomial system of one source element.
struct ElementFactors {
    std::array<double, order * order> lu{};
    std::array<std::int32_t, order> pivots{};
};

// Factors the monomial system of the nodes (X, Y, Z); false when it is
// singular.
bool factor(const Wedge15Values& X, const Wedge15Values& Y, const Wedge15Values& Z, ElementFactors& f)
{
    f.lu = monomial_matrix(X, Y, Z);
    double det = 0.0;
    solvers::LU_DECOMP(order, order, f.lu.data(), f.pivots.data(), det);
    return det != 0.0;
}

// Factors of the source elements, made when an element is first used.
class FactorCache {
public:
    explicit FactorCache(const Grid3D& grid) : grid_(grid), slot_(static_cast<std::size_t>(grid.elemCount) + 1) {}

    const ElementFactors& of(std::int32_t e)
    {
        std::unique_ptr<ElementFactors>& f = slot_[static_cast<std::size_t>(e)];
        if (!f) {
            f = std::make_unique<ElementFactors>();
            Wedge15Values X{}, Y{}, Z{};
            for (int k = 0; k < order; ++k) {
                const Point3& p = grid_.coord(grid_.node(k + 1, e));
                X[static_cast<std::size_t>(k)] = p.x;
                Y[static_cast<std::size_t>(k)] = p.y;
                Z[static_cast<std::size_t>(k)] = p.z;
            }
            if (!factor(X, Y, Z, *f))
                platform::fatal_stop("PERENOS_3D: the interpolation system of source element " + std::to_string(e) +
                                     " is singular");
        }
        return *f;
    }

private:
    const Grid3D& grid_;
    std::vector<std::unique_ptr<ElementFactors>> slot_;
};

// The value at (x, y, z) of the interpolant of the nodal values F.
double interpolate(const ElementFactors& f, Wedge15Values F, double x, double y, double z)
{
    solvers::lu_solve(order, order, f.lu.data(), f.pivots.data(), F.data());
    return evaluate(F, x, y, z);
}

// The NodeResult fields that the transfer moves, in the order it moves them.
enum class Field { temperature, vx, vy, vz, flowStress, rateDivisor, meanStress };

float& field_of(NodeResult& r, Field f)
{
    switch (f) {
    case Field::temperature: return r.temperature;
    case Field::vx: return r.vx;
    case Field::vy: return r.vy;
    case Field::vz: return r.vz;
    case Field::flowStress: return r.flowStress;
    case Field::rateDivisor: return r.rateDivisor;
    case Field::meanStress: break;
    }
    return r.meanStress;
}

std::vector<Field> fields_of_selector(std::int32_t selector)
{
    constexpr Field all[] = {Field::temperature, Field::vx,          Field::vy,        Field::vz,
                             Field::flowStress,  Field::rateDivisor, Field::meanStress};
    std::vector<Field> fields;
    for (Field f : all) {
        const bool moved = f == Field::temperature ? selector == 2 || selector == 3 : selector == 1 || selector == 2;
        if (moved)
            fields.push_back(f);
    }
    return fields;
}

void transfer(const Mesh3D& source, Mesh3D& target, std::int32_t selector)
{
    const std::vector<Field> fields = fields_of_selector(selector);
    if (fields.empty())
        return;
    const Grid3D& g = source.grid;
    if (g.elemNodes != order)
        platform::fatal_stop("PERENOS_3D: the source grid has " + std::to_string(g.elemNodes) +
                             " nodes per element, the transfer needs 15-node wedges");
    const ElementSearch search(g);
    FactorCache factors(g);
    for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i) {
        const Point3 p = target.grid.coord(i);
        const std::int32_t e = search.find(p.x, p.y, p.z);
        if (e == 0)
            continue;
        const ElementFactors& f = factors.of(e);
        NodeResult& r = target.result(i);
        for (Field field : fields) {
            Wedge15Values F{};
            for (int k = 0; k < order; ++k) {
                NodeResult node = source.result(g.node(k + 1, e));
                F[static_cast<std::size_t>(k)] = field_of(node, field);
            }
            field_of(r, field) = static_cast<float>(interpolate(f, F, p.x, p.y, p.z));
        }
    }
}

}  // namespace

void FIND_ELEM_3D(double x, double y, double z, const Grid3D& source, std::int32_t& element)
{
    element = ElementSearch(source).find(x, y, z);
}

void INTERP_WEDGE15(double x, double y, double z, const Wedge15Values& X, const Wedge15Values& Y,
                    const Wedge15Values& Z, const Wedge15Values& F, double& value)
{
    ElementFactors f;
    if (!factor(X, Y, Z, f))
        platform::fatal_stop("INTERP_WEDGE15: the 15 x 15 system is singular");
    value = interpolate(f, F, x, y, z);
}

void PERENOS_3D(const Mesh3D& source, Mesh3D& target, const std::int32_t& selector)
{
    platform::guarded_entry("PERENOS_3D", [&] { transfer(source, target, selector); });
}

}  // namespace kalvix::model
