// Finding the element of a 2D mesh that holds a point, with the answer of the
// plain scan that the numerical code is built on, but without visiting every
// element.
//
// The scan visits the elements in order with a bound, which starts at a given
// value: an element whose centroid measure (the distance from the point to its
// centroid, or its square) does not exceed the bound is examined, becomes the
// candidate and lowers the bound to its measure.  The first examined element
// that contains the point is the answer ("inside"); when none does, the last
// candidate, which is the last element at the smallest measure; when no
// element was examined, none.  A measure that is not a number is never within
// the bound.
//
// ScanLocator gives the same answer from two uniform grids built once for a
// mesh that does not move meanwhile: one of the elements by centroid, one by a
// box around each element that holds every point its containment test
// accepts.  A point is looked up among the elements whose box covers its cell,
// in element order; such an element is the answer when it contains the point
// and no element before it has a centroid strictly nearer (a look-up in the
// centroid grid), which is what makes the scan examine it.  Otherwise the
// nearest centroid is searched ring by ring around the point.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

enum class CentroidMeasure { distance, squared_distance };

class ScanLocator {
public:
    struct Element {
        double cx = 0.0, cy = 0.0;  // centroid
        // A box that holds every point the element's containment test accepts.
        double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
        // For a triangle (see triangle()): its corners, counter-clockwise,
        // and how far twice the area of a point with an edge may lie on the
        // outer side of that edge before the containment test cannot accept
        // the point any more; HUGE_VAL when the element has no such pre-test.
        double tx[3] = {0.0, 0.0, 0.0}, ty[3] = {0.0, 0.0, 0.0};
        double outside_limit = HUGE_VAL;
    };
    struct Found {
        int element = -1;  // 0-based, in the order of the elements given; -1 for none
        bool inside = false;
    };

    ScanLocator(std::vector<Element> elements, CentroidMeasure measure, double start_bound);

    // The entry of a triangle with the corners (x[k], y[k]) whose containment
    // test accepts a point when the areas of the point with the three edges
    // exceed the triangle's own area by at most `area_tolerance`.  The excess
    // is twice the areas of the point with the edges it lies beyond, so such
    // a point lies within area_tolerance / h of the triangle, h its smallest
    // height, and twice its area with any edge it lies beyond is at most
    // area_tolerance.  The box and the pre-test keep a hundredfold margin
    // beyond both, which covers the rounding of any way of computing areas.
    // A triangle without area gets a box without bound.
    static Element triangle(const double x[3], const double y[3], double area_tolerance);

    // The scan's answer at (x, y); contains(e, x, y) is the containment test of
    // element e.
    template <class Contains>
    Found find(double x, double y, const Contains& contains) const
    {
        if (scan_only_ || !(std::isfinite(x) && std::isfinite(y)))
            return scan(x, y, contains);
        const Grid& g = boxes_;
        if (in_grid(x, y)) {
            for (const std::int32_t e : g.at(g.ix(x), g.iy(y))) {
                const Element& b = elements_[static_cast<std::size_t>(e)];
                if (x < b.xmin || x > b.xmax || y < b.ymin || y > b.ymax || beyond_an_edge(b, x, y))
                    continue;
                if (contains(e, x, y) && examined(e, x, y))
                    return {e, true};
            }
        }
        return {nearest(x, y), false};
    }

    // The scan's answer for a point that no element contains: the last element
    // at the smallest centroid measure within the start bound, -1 for none.
    int nearest(double x, double y) const
    {
        if (scan_only_ || !(std::isfinite(x) && std::isfinite(y)))
            return scan(x, y, [](int, double, double) { return false; }).element;
        return nearest_centroid(x, y);
    }

    // The plain scan itself, over every element.
    template <class Contains>
    Found scan(double x, double y, const Contains& contains) const
    {
        Found found;
        double bound = start_bound_;
        for (int e = 0; e < static_cast<int>(elements_.size()); ++e) {
            const double m = measure(e, x, y);
            if (!(m <= bound))
                continue;
            bound = m;
            found.element = e;
            if (contains(e, x, y)) {
                found.inside = true;
                break;
            }
        }
        return found;
    }

private:
    // Cells of nx x ny squares from (x0, y0); the element numbers of cell k,
    // ascending, are items[start[k]] .. items[start[k + 1] - 1].
    struct Grid {
        double x0 = 0.0, y0 = 0.0, cell = 1.0;
        int nx = 1, ny = 1;
        std::vector<std::int32_t> start = {0, 0};
        std::vector<std::int32_t> items;
        int ix(double x) const { return index(x, x0, nx); }
        int iy(double y) const { return index(y, y0, ny); }
        // A cell index along one axis, clamped to 0..n-1 (a coordinate that
        // is not a number goes to cell 0).
        int index(double v, double origin, int n) const
        {
            const double i = std::floor((v - origin) / cell);
            if (!(i >= 0.0))
                return 0;
            return i >= static_cast<double>(n - 1) ? n - 1 : static_cast<int>(i);
        }
        std::span<const std::int32_t> at(int i, int j) const
        {
            const std::size_t k = static_cast<std::size_t>(j) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i);
            return {items.data() + start[k], items.data() + start[k + 1]};
        }
    };

    // The pre-test of a triangle: the point lies too far beyond one of its
    // edges for its containment test to accept it.
    static bool beyond_an_edge(const Element& t, double x, double y)
    {
        for (int k = 0; k < 3; ++k) {
            const int l = k == 2 ? 0 : k + 1;
            const double twice_area = (t.tx[l] - t.tx[k]) * (y - t.ty[k]) - (t.ty[l] - t.ty[k]) * (x - t.tx[k]);
            if (twice_area < -t.outside_limit)
                return true;
        }
        return false;
    }

    double squared_distance(int e, double x, double y) const;
    double measure(int e, double x, double y) const;
    // A Euclidean radius around the point that holds every centroid whose
    // measure is at most m.
    double reach(double m) const;
    bool in_grid(double x, double y) const;
    // Whether the scan examines element e: its measure is within the start
    // bound and no element before it has a centroid strictly nearer.
    bool examined(int e, double x, double y) const;
    int nearest_centroid(double x, double y) const;

    std::vector<Element> elements_;
    CentroidMeasure measure_;
    double start_bound_;
    bool scan_only_ = false;  // an element without a finite box: every look-up scans
    // Per element e, the elements before it whose centroid lies near enough
    // to be nearer than e's to a point in e's box: items[start[e]] ..
    // items[start[e + 1] - 1].
    std::vector<std::int32_t> earlier_start, earlier_items;
    // The elements, ascending, that keep no such list: their look-up searches
    // the centroid grid around the point.
    std::vector<std::int32_t> searched_;
    Grid centroids_;
    Grid boxes_;
};

}  // namespace platform
