#include "platform/scan_locator.hpp"

#include "platform/accessor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

bool finite(const ScanLocator::Element& e)
{
    return std::isfinite(e.cx) && std::isfinite(e.cy) && std::isfinite(e.xmin) && std::isfinite(e.xmax) &&
           std::isfinite(e.ymin) && std::isfinite(e.ymax);
}

}  // namespace

ScanLocator::ScanLocator(std::vector<Element> elements, CentroidMeasure measure, double start_bound)
    : elements_(std::move(elements)), measure_(measure), start_bound_(start_bound)
{
    const int n = static_cast<int>(elements_.size());
    // An element without a finite box (a degenerate one, whose test accepts
    // points without bound) leaves every look-up to the scan.
    if (n == 0 || !std::all_of(elements_.begin(), elements_.end(), finite)) {
        scan_only_ = n > 0;
        return;
    }
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300, size_sum = 0.0;
    for (const Element& e : elements_) {
        xmin = std::min({xmin, e.xmin, e.cx});
        xmax = std::max({xmax, e.xmax, e.cx});
        ymin = std::min({ymin, e.ymin, e.cy});
        ymax = std::max({ymax, e.ymax, e.cy});
        size_sum += std::max(e.xmax - e.xmin, e.ymax - e.ymin);
    }
    for (Grid* g : {&centroids_, &boxes_}) {
        g->x0 = xmin;
        g->y0 = ymin;
        // About one element per cell, and never many more cells than elements.
        g->cell = std::max({size_sum / n, std::sqrt((xmax - xmin) * (ymax - ymin) / (2.0 * n)), 1e-9});
        // Clamped before the conversion: a span of a million cells is no int.
        g->nx = static_cast<int>(std::clamp((xmax - xmin) / g->cell, 0.0, 4095.0)) + 1;
        g->ny = static_cast<int>(std::clamp((ymax - ymin) / g->cell, 0.0, 4095.0)) + 1;
        g->cell = std::max({g->cell, (xmax - xmin) / g->nx, (ymax - ymin) / g->ny});
    }
    // Each grid in two passes over the elements in order: the counts of the
    // cells, then their items, which come out ascending.
    const auto fill = [&](Grid& g, const auto& cells_of) {
        const std::size_t ncells = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
        std::vector<std::int32_t> next(ncells + 1, 0);
        for (int e = 0; e < n; ++e)
            cells_of(e, [&](std::size_t k) { ++next[k + 1]; });
        for (std::size_t k = 0; k < ncells; ++k)
            next[k + 1] += next[k];
        g.start = next;
        g.items.assign(static_cast<std::size_t>(next[ncells]), 0);
        for (int e = 0; e < n; ++e)
            cells_of(e, [&](std::size_t k) { g.items[static_cast<std::size_t>(next[k]++)] = e; });
    };
    fill(centroids_, [&](int e, const auto& visit) {
        const Element& b = elements_[static_cast<std::size_t>(e)];
        const Grid& g = centroids_;
        visit(static_cast<std::size_t>(g.iy(b.cy)) * static_cast<std::size_t>(g.nx) + static_cast<std::size_t>(g.ix(b.cx)));
    });
    fill(boxes_, [&](int e, const auto& visit) {
        const Element& b = elements_[static_cast<std::size_t>(e)];
        const Grid& g = boxes_;
        for (int j = g.iy(b.ymin); j <= g.iy(b.ymax); ++j)
            for (int i = g.ix(b.xmin); i <= g.ix(b.xmax); ++i)
                visit(static_cast<std::size_t>(j) * static_cast<std::size_t>(g.nx) + static_cast<std::size_t>(i));
    });

    // A point P in e's box lies within r, the farthest corner of the box,
    // of e's centroid; a centroid nearer to P than e's lies within 2 r of it.
    // An element whose list would take more than a few cells or earlier
    // centroids to gather (a sliver whose box spans much of the mesh, or a
    // crowd of centroids in one cell) keeps none: its look-up searches the
    // grid instead, where the lists of all such elements would grow with the
    // square of the element count, in time and in memory.
    constexpr int most_cells = 64, most_visits = 64;
    earlier_start.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int e = 0; e < n; ++e) {
        const Element& b = elements_[static_cast<std::size_t>(e)];
        const double rx = std::max(b.cx - b.xmin, b.xmax - b.cx), ry = std::max(b.cy - b.ymin, b.ymax - b.cy);
        const double reach2 = 2.0 * std::sqrt(rx * rx + ry * ry) * (1.0 + 1e-9) + 1e-300;
        const Grid& g = centroids_;
        const int i0 = g.ix(b.cx - reach2), i1 = g.ix(b.cx + reach2);
        const int j0 = g.iy(b.cy - reach2), j1 = g.iy(b.cy + reach2);
        const std::size_t kept = earlier_items.size();
        bool listed = static_cast<long long>(i1 - i0 + 1) * (j1 - j0 + 1) <= most_cells;
        int visits = 0;
        for (int j = j0; listed && j <= j1; ++j)
            for (int i = i0; listed && i <= i1; ++i)
                for (const std::int32_t f : g.at(i, j)) {
                    if (f >= e)
                        break;
                    if (++visits > most_visits) {
                        listed = false;
                        break;
                    }
                    const Element& c = elements_[static_cast<std::size_t>(f)];
                    if (std::hypot(c.cx - b.cx, c.cy - b.cy) <= reach2)
                        earlier_items.push_back(f);
                }
        if (!listed) {
            earlier_items.resize(kept);
            searched_.push_back(e);
        }
        earlier_start[static_cast<std::size_t>(e) + 1] = static_cast<std::int32_t>(earlier_items.size());
    }
}

ScanLocator::Element ScanLocator::triangle(const double x[3], const double y[3], double area_tolerance)
{
    double longest = 0.0;
    for (int k = 0; k < 3; ++k)
        longest = std::max(longest, std::hypot(x[k] - x[(k + 1) % 3], y[k] - y[(k + 1) % 3]));
    const double signed_twice_area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    const double smallest_height = std::fabs(signed_twice_area) / longest;
    const double margin = smallest_height > 0.0
                              ? 0.01 * longest + 100.0 * area_tolerance / smallest_height + 1e-9
                              : HUGE_VAL;
    Element e;
    // Counter-clockwise corners, so that the outer side of every edge is its
    // right-hand side.
    const int order[3] = {0, signed_twice_area < 0.0 ? 2 : 1, signed_twice_area < 0.0 ? 1 : 2};
    for (int k = 0; k < 3; ++k) {
        e.tx[k] = x[order[k]];
        e.ty[k] = y[order[k]];
    }
    e.outside_limit = smallest_height > 0.0 ? 100.0 * area_tolerance + 1e-12 : HUGE_VAL;
    e.cx = (x[0] + x[1] + x[2]) / 3.0;
    e.cy = (y[0] + y[1] + y[2]) / 3.0;
    e.xmin = std::min({x[0], x[1], x[2]}) - margin;
    e.xmax = std::max({x[0], x[1], x[2]}) + margin;
    e.ymin = std::min({y[0], y[1], y[2]}) - margin;
    e.ymax = std::max({y[0], y[1], y[2]}) + margin;
    return e;
}

PLATFORM_ACCESSOR double ScanLocator::squared_distance(int e, double x, double y) const
{
    const Element& c = elements_[static_cast<std::size_t>(e)];
    const double dx = x - c.cx;
    const double dy = y - c.cy;
    return dx * dx + dy * dy;
}

double ScanLocator::measure(int e, double x, double y) const
{
    const double squared = squared_distance(e, x, y);
    return measure_ == CentroidMeasure::squared_distance ? squared : std::sqrt(squared);
}

double ScanLocator::reach(double m) const
{
    const double distance = measure_ == CentroidMeasure::squared_distance ? std::sqrt(m) : m;
    return distance * (1.0 + 1e-12) + 1e-300;
}

bool ScanLocator::in_grid(double x, double y) const
{
    const Grid& g = boxes_;
    return x >= g.x0 && y >= g.y0 && x <= g.x0 + g.nx * g.cell && y <= g.y0 + g.ny * g.cell;
}

bool ScanLocator::examined(int e, double x, double y) const
{
    const double q = squared_distance(e, x, y);
    const double m = measure_ == CentroidMeasure::squared_distance ? q : std::sqrt(q);
    if (!(m <= start_bound_))
        return false;
    // A distance below m needs a square below q (the root never turns a
    // larger square into a smaller distance), so only such a square is
    // taken to its root.
    const auto nearer = [&](int f) {
        const double qf = squared_distance(f, x, y);
        return qf < q && (measure_ == CentroidMeasure::squared_distance || std::sqrt(qf) < m);
    };
    if (std::binary_search(searched_.begin(), searched_.end(), e)) {
        // Every centroid with a measure below m lies within reach(m) of the
        // point; where that square holds more cells than there are elements
        // before e, those elements are fewer to visit.
        const Grid& g = centroids_;
        const double r = reach(m);
        const int i0 = g.ix(x - r), i1 = g.ix(x + r), j0 = g.iy(y - r), j1 = g.iy(y + r);
        if (static_cast<long long>(i1 - i0 + 1) * (j1 - j0 + 1) > e) {
            for (int f = 0; f < e; ++f)
                if (nearer(f))
                    return false;
            return true;
        }
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                for (const std::int32_t f : g.at(i, j)) {
                    if (f >= e)
                        break;
                    if (nearer(f))
                        return false;
                }
        return true;
    }
    const auto k = static_cast<std::size_t>(e);
    for (std::int32_t i = earlier_start[k]; i < earlier_start[k + 1]; ++i)
        if (nearer(earlier_items[static_cast<std::size_t>(i)]))
            return false;
    return true;
}

int ScanLocator::nearest_centroid(double x, double y) const
{
    const Grid& g = centroids_;
    const int ci = g.ix(x), cj = g.iy(y);
    double best = 0.0;
    int best_e = -1;
    const auto visit = [&](int i, int j) {
        for (const std::int32_t f : g.at(i, j)) {
            const double m = measure(f, x, y);
            if (m <= start_bound_ && (best_e < 0 || m < best || (m == best && f > best_e))) {
                best = m;
                best_e = f;
            }
        }
    };
    // Ring r: the cells r away from (ci, cj) in one direction, within the
    // grid: its bottom and top rows and the two columns between them, each
    // cell visited once, so that all the rings together visit the grid once.
    // A point far outside the grid (a node far from every point of a heat
    // line) searches every ring: walking the whole square of each ring to
    // pick out its border cost the cube of the ring count, some 10^10 steps
    // for one look-up beside a grid 3300 cells long.
    for (int r = 0;; ++r) {
        const int i0 = ci - r, i1 = ci + r, j0 = cj - r, j1 = cj + r;
        if (i0 < 0 && i1 >= g.nx && j0 < 0 && j1 >= g.ny)
            break;  // this ring and every later one lie wholly outside
        const int ilo = std::max(i0, 0), ihi = std::min(i1, g.nx - 1);
        if (j0 >= 0)
            for (int i = ilo; i <= ihi; ++i)
                visit(i, j0);
        if (j1 < g.ny && r > 0)
            for (int i = ilo; i <= ihi; ++i)
                visit(i, j1);
        const int jlo = std::max(j0 + 1, 0), jhi = std::min(j1 - 1, g.ny - 1);
        if (i0 >= 0)
            for (int j = jlo; j <= jhi; ++j)
                visit(i0, j);
        if (i1 < g.nx && r > 0)
            for (int j = jlo; j <= jhi; ++j)
                visit(i1, j);
        // Every cell of the next ring lies at least r cells away from the
        // point's own (or nearest) cell in some direction.
        if (best_e >= 0 && r * g.cell > reach(best))
            break;
    }
    return best_e;
}

}  // namespace platform
