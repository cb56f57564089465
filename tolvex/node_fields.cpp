#include "tolvex/node_fields.hpp"

#include "tolvex/flow_law.hpp"
#include "tolvex/module_data.hpp"

#include "platform/c_text.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tolvex {

using platform::f32;

namespace {

// Mid-side nodes take the mean of the two corners of their own edge: node 4 of
// corners 3 and 1, node 5 of corners 1 and 2, node 6 of corners 2 and 3.
void midside_means(Array1<double>& field)
{
    const auto& conn = data().f.elem_conn;
    for (int e = 1; e <= data().sizes.ne; ++e) {
        const int n1 = std::abs(conn(1, e)), n2 = std::abs(conn(2, e)), n3 = std::abs(conn(3, e));
        field(std::abs(conn(4, e))) = (field(n3) + field(n1)) / 2.0;
        field(std::abs(conn(5, e))) = (field(n1) + field(n2)) / 2.0;
        field(std::abs(conn(6, e))) = (field(n2) + field(n3)) / 2.0;
    }
}

// Strain measure of the four strain components, kept within the strain the
// flow law is evaluated at: the strength of a long route keeps following the
// law.
double capped_strain(double a, double b, double c, double d)
{
    const double k = f32(2.0 / 3.0);
    return std::min(std::sqrt(k * ((a - b) * (a - b) + (b - d) * (b - d) + (d - a) * (d - a)) + 4.0 * c * c),
                    kLargestStrain);
}

// The entry face as rings: its nodes by radius with their axial speeds, and
// the mean speed of the wire far upstream, the volume flux through the face
// over its area.  Upstream of the face the wire moves rigidly at that speed; a
// flow line that crosses the face faster has been stretched on the way there,
// a slower one shortened.
class EntryFace {
public:
    // The face is the plane y = ymin of a mesh of axial length `length`.
    EntryFace(double ymin, double length)
    {
        const double tolerance = 1e-6 * length;
        const SolverFields& f = data().f;
        for (int n = 1; n <= data().sizes.nn; ++n)
            if (f.xy(2, n) <= ymin + tolerance)
                rings_.push_back({f.xy(1, n), f.v(2, n)});
        std::sort(rings_.begin(), rings_.end(), [](const Ring& p, const Ring& q) { return p.r < q.r; });
        double flux = 0.0, area = 0.0;
        for (std::size_t k = 1; k < rings_.size(); ++k) {
            const Ring& p = rings_[k - 1];
            const Ring& q = rings_[k];
            const double dr = q.r - p.r;
            flux += dr * (p.vy * p.r + q.vy * q.r) / 2.0;
            area += dr * (p.r + q.r) / 2.0;
        }
        mean_speed_ = area > 0.0 ? flux / area : 0.0;
    }

    // Axial, radial and hoop strain (the last two equal) that the flow line
    // crossing the face at radius r took upstream of it; zero where either
    // speed is not a forward one.
    double axial_strain(double r) const
    {
        const double vy = speed_at(r);
        if (!(mean_speed_ > 0.0) || !(vy > 0.0))
            return 0.0;
        return std::log(vy / mean_speed_);
    }

private:
    struct Ring {
        double r, vy;
    };

    double speed_at(double r) const
    {
        if (rings_.empty())
            return 0.0;
        if (r <= rings_.front().r)
            return rings_.front().vy;
        if (r >= rings_.back().r)
            return rings_.back().vy;
        const auto q = std::lower_bound(rings_.begin(), rings_.end(), r,
                                        [](const Ring& ring, double x) { return ring.r < x; });
        const auto p = q - 1;
        const double t = (r - p->r) / (q->r - p->r);
        return p->vy + t * (q->vy - p->vy);
    }

    std::vector<Ring> rings_;
    double mean_speed_ = 0.0;
};

}  // namespace

void ELEM_RATES(const Six& x, const Six& y, const Six& vx, const Six& vy, double& He, double& er,
                double& ez, double& erz, double& et)
{
    const double D = (x[0] * y[1] - x[1] * y[0]) + (x[1] * y[2] - x[2] * y[1]) + (x[2] * y[0] - x[0] * y[2]);
    er = ((y[1] - y[2]) * vx[0] + (y[2] - y[0]) * vx[1] + (y[0] - y[1]) * vx[2]) / D;
    ez = ((x[2] - x[1]) * vy[0] + (x[0] - x[2]) * vy[1] + (x[1] - x[0]) * vy[2]) / D;
    erz = 0.5 *
          (((x[2] - x[1]) * vx[0] + (x[0] - x[2]) * vx[1] + (x[1] - x[0]) * vx[2]) +
           ((y[1] - y[2]) * vy[0] + (y[2] - y[0]) * vy[1] + (y[0] - y[1]) * vy[2])) /
          D;
    double sv = 0.0, sx = 0.0;
    for (int k = 0; k < 6; ++k) {
        sv += vx[static_cast<std::size_t>(k)];
        sx += x[static_cast<std::size_t>(k)];
    }
    et = sv / sx;
    He = std::sqrt(f32(2.0 / 3.0) * ((er - ez) * (er - ez) + (ez - et) * (ez - et) + (et - er) * (et - er)) +
                   4.0 * erz * erz);
}

int NODE_FIELDS(int nn)
{
    ModuleData& d = data();
    SolverFields& f = d.f;

    double m0 = 0.0;
    for (int n = 1; n <= nn; ++n)
        m0 += f.visc(n);
    m0 /= nn;

    Array1<double> W(nn, 0.0);
    for (Array1<double>* a : {&f.h, &f.ex, &f.ey, &f.exy, &f.et, &f.ti})
        std::fill(a->begin(), a->end(), 0.0);

    // The rate floor: a strain rate, the largest input speed over the size of
    // the pass.
    const double R = f32(0.001) * d.vmax_in * d.size_scale;
    for (int e = 1; e <= d.sizes.ne; ++e) {
        bool second = true;
        for (int k = 1; k <= 3; ++k) {
            const int code = f.node_code(std::abs(f.elem_conn(k, e)));
            second = second && (code == 2 || code == 3);
        }
        const int material = second ? 2 : 1;

        Six x, y, vx, vy;
        element_coords(e, x, y);
        element_velocities(e, vx, vy);
        double A;
        ELEM_AREA(x, y, A);
        A = std::fabs(A);
        double He, er, ez, erz, et;
        ELEM_RATES(x, y, vx, vy, He, er, ez, erz, et);
        const double h = He <= R ? R : He;

        for (int k = 1; k <= 6; ++k) {
            const int n = std::abs(f.elem_conn(k, e));
            W(n) += A;
            f.h(n) += A * h;
            f.ex(n) += A * er;
            f.ey(n) += A * ez;
            f.exy(n) += A * erz;
            f.et(n) += A * et;
            double rate = h;
            const double strain = f.def(n);
            double temperature = f.temp(n);
            // A law that computes no stress keeps the one handed in: the
            // node's flow stress as the pass brought it in.
            double tau = f.ti_in(n);
            double viscosity;
            FLOW_LAW(rate, strain, temperature, tau, viscosity, material);
            f.ti(n) += A * tau;
        }
    }

    for (int n = 1; n <= nn; ++n) {
        const double w = W(n);
        f.h(n) /= w;
        f.ex(n) /= w;
        f.ey(n) /= w;
        f.exy(n) /= w;
        f.et(n) /= w;
        f.ti(n) /= w;
        f.visc(n) = f.ti(n) / std::min(f.h(n), 1e4);
    }

    double m1 = 0.0;
    for (int n = 1; n <= nn; ++n)
        m1 += f.visc(n);
    m1 /= nn;
    // An unchanged mean is no change, also when both means are 0.
    const double change = std::fabs(m1 - m0);
    d.iter.krit_gs = change == 0.0 ? 0.0 : change / m1;
    d.visc_mean = m1;

    for (int n = 1; n <= nn; ++n) {
        const double mu = f.ti(n) / f.h(n);
        f.sx(n) = 2.0 * mu * f.ex(n) + f.s0(n);
        f.sy(n) = 2.0 * mu * f.ey(n) + f.s0(n);
        f.sxy(n) = 2.0 * mu * f.exy(n);
        f.stg(n) = 2.0 * mu * f.et(n) + f.s0(n);
    }
    return 0;
}

namespace {

// How far the areas of a point with the edges of an element of area `area`
// may exceed that area for the point to count as inside: 1e-7, but never more
// than a ten-thousandth of the element's own area.  The excess is the point's
// distance beyond an edge times the edge's length, so a fixed area would take
// in points several element sizes away from the small elements of a thin
// wire (0.1 mm wires have elements of 1e-6 mm² and less) and hand back
// values extrapolated far beyond their corners; with the bound, a point lies
// within 1/20000 of the element's height.
double inside_tolerance(double area) { return std::min(static_cast<double>(f32(1e-7)), 1e-4 * std::fabs(area)); }

// The elements of the current mesh for the locator, with boxes that hold
// what the inside test accepts.
std::vector<platform::ScanLocator::Element> locator_elements()
{
    const ModuleData& d = data();
    std::vector<platform::ScanLocator::Element> elements(static_cast<std::size_t>(d.sizes.ne));
    for (int e = 1; e <= d.sizes.ne; ++e) {
        double px[3], py[3];
        for (int k = 1; k <= 3; ++k) {
            const int n = std::abs(d.f.elem_conn(k, e));
            px[k - 1] = d.f.xy(1, n);
            py[k - 1] = d.f.xy(2, n);
        }
        double area;
        TRI_AREA(px[0], py[0], px[1], py[1], px[2], py[2], area);
        elements[static_cast<std::size_t>(e - 1)] = platform::ScanLocator::triangle(px, py, inside_tolerance(area));
    }
    return elements;
}

}  // namespace

namespace {

double length(double xa, double ya, double xb, double yb) { return std::sqrt((xa - xb) * (xa - xb) + (ya - yb) * (ya - yb)); }

// Heron's formula on the sides a, b, c, as TRI_AREA forms it.
double heron(double a, double b, double c)
{
    const double s = (a + b + c) / 2.0;
    return std::sqrt(std::fabs(s * (s - a) * (s - b) * (s - c)));
}

}  // namespace

PointLocator::PointLocator() : locator_(locator_elements(), platform::CentroidMeasure::distance, 1e10)
{
    const ModuleData& d = data();
    corners_.assign(static_cast<std::size_t>(d.sizes.ne) + 1, Corners{});
    for (int e = 1; e <= d.sizes.ne; ++e) {
        const int n1 = std::abs(d.f.elem_conn(1, e)), n2 = std::abs(d.f.elem_conn(2, e)),
                  n3 = std::abs(d.f.elem_conn(3, e));
        Corners& c = corners_[static_cast<std::size_t>(e)];
        c.x1 = d.f.xy(1, n1), c.y1 = d.f.xy(2, n1);
        c.x2 = d.f.xy(1, n2), c.y2 = d.f.xy(2, n2);
        c.x3 = d.f.xy(1, n3), c.y3 = d.f.xy(2, n3);
        c.e12 = length(c.x1, c.y1, c.x2, c.y2);
        c.e23 = length(c.x2, c.y2, c.x3, c.y3);
        c.e13 = length(c.x1, c.y1, c.x3, c.y3);
        TRI_AREA(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.area);
        c.tolerance = inside_tolerance(c.area);
    }
}

bool PointLocator::contains(int e, double x, double y) const
{
    const Corners& c = corners_[static_cast<std::size_t>(e)];
    const double d1 = length(x, y, c.x1, c.y1);
    const double d2 = length(x, y, c.x2, c.y2);
    const double d3 = length(x, y, c.x3, c.y3);
    const double a1 = heron(d2, c.e23, d3);  // TRI_AREA(P, 2, 3)
    const double a2 = heron(d1, d3, c.e13);  // TRI_AREA(1, P, 3)
    const double a3 = heron(c.e12, d2, d1);  // TRI_AREA(1, 2, P)
    return std::fabs(a1) + std::fabs(a2) + std::fabs(a3) - std::fabs(c.area) <= c.tolerance;
}

namespace {

// Element numbers from 1, 0 for none; outside -1 when the point is in no
// element.
void take(const platform::ScanLocator::Found& found, int& element, int& outside)
{
    element = found.element + 1;
    outside = found.inside ? 0 : -1;
}

}  // namespace

void PointLocator::find(double x, double y, int& element, int& outside) const
{
    take(locator_.find(x, y, [this](int e, double px, double py) { return contains(e + 1, px, py); }), element,
         outside);
    if (element == 0)
        platform::fatal_stop("the point (" + platform::c_number(x) + ", " + platform::c_number(y) +
                             ") lies near no element of the pass mesh");
}

void PointLocator::find_by_scan(double x, double y, int& element, int& outside) const
{
    take(locator_.scan(x, y, [this](int e, double px, double py) { return contains(e + 1, px, py); }), element,
         outside);
}

void FIND_ELEM_TRI(double x, double y, int& element, int& outside)
{
    PointLocator().find_by_scan(x, y, element, outside);
}

void INTERP_CORNERS(int element, double x, double y, double& vx, double& vy, double& h, double& ex,
                    double& ey, double& exy, double& et, double& ti)
{
    const SolverFields& f = data().f;
    int n[3];
    double px[3], py[3];
    for (int k = 0; k < 3; ++k) {
        n[k] = std::abs(f.elem_conn(k + 1, element));
        px[k] = f.xy(1, n[k]);
        py[k] = f.xy(2, n[k]);
    }
    const double D = (px[0] * py[1] - px[1] * py[0]) + (px[1] * py[2] - px[2] * py[1]) +
                     (px[2] * py[0] - px[0] * py[2]);
    double L[3];
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        L[k] = ((px[i] * py[j] - px[j] * py[i]) + (py[i] - py[j]) * x + (px[j] - px[i]) * y) / D;
    }
    vx = vy = h = ex = ey = exy = et = ti = 0.0;
    for (int k = 0; k < 3; ++k) {
        vx += L[k] * f.v(1, n[k]);
        vy += L[k] * f.v(2, n[k]);
        h += L[k] * f.h(n[k]);
        ex += L[k] * f.ex(n[k]);
        ey += L[k] * f.ey(n[k]);
        exy += L[k] * f.exy(n[k]);
        et += L[k] * f.et(n[k]);
        ti += L[k] * f.ti(n[k]);
    }
}

int STRAIN_UPDATE()
{
    ModuleData& d = data();
    SolverFields& f = d.f;
    const int nn = d.sizes.nn;

    double xmin = 1e6, xmax = -1e6, ymin = 1e6, ymax = -1e6, vymax = -1e7;
    for (int n = 1; n <= nn; ++n) {
        xmin = std::min(xmin, f.xy(1, n));
        xmax = std::max(xmax, f.xy(1, n));
        ymin = std::min(ymin, f.xy(2, n));
        ymax = std::max(ymax, f.xy(2, n));
        vymax = std::max(vymax, f.v(2, n));
    }
    const double margin = f32(0.001);
    const double x0 = xmin - margin, x1 = xmax + margin;
    const double y0 = ymin - margin, y1 = ymax + margin;
    // Without a positive axial speed there is no upstream to trace to: every
    // corner keeps the strain it came in with.
    const bool trace = vymax > 0.0;
    const double dt = trace ? ((y1 - y0) / 500.0) / vymax : 0.0;

    const PointLocator locator;
    const EntryFace entry(ymin, ymax - ymin);
    for (int j = 1; j <= d.sizes.nv; ++j) {
        double x = f.xy(1, j), y = f.xy(2, j);
        double a = f.hist1(j), b = f.hist2(j), c = f.hist3(j), e4 = f.hist4(j);
        double x_before = x, y_before = y;
        for (int step = 0; trace && y >= y0 && step < max_trace_steps; ++step) {
            x_before = x;
            y_before = y;
            int element, outside;
            locator.find(x, y, element, outside);
            double vx, vy, h, ex, ey, exy, et, ti;
            INTERP_CORNERS(element, x, y, vx, vy, h, ex, ey, exy, et, ti);
            x -= dt * vx;
            y -= dt * vy;
            x = std::clamp(x, x0, x1);
            a += dt * ex;
            b += dt * ey;
            c += dt * exy;
            e4 += dt * et;
        }
        if (trace && y < y0) {
            // The trace left through the entry face: add the strain the flow
            // line took upstream of it, at the radius where it crossed.
            const double t = y_before > y ? (y_before - ymin) / (y_before - y) : 0.0;
            const double s = entry.axial_strain(x_before + std::clamp(t, 0.0, 1.0) * (x - x_before));
            a -= s / 2.0;
            b += s;
            e4 -= s / 2.0;
        }
        f.def(j) = capped_strain(a, b, c, e4);
    }
    midside_means(f.def);
    return 0;
}

int STRAIN_TRACE_NEAREST()
{
    ModuleData& d = data();
    SolverFields& f = d.f;
    const int nn = d.sizes.nn;

    double ymin = 1e4, ymax = -1e4;
    for (int n = 1; n <= nn; ++n) {
        ymin = std::min(ymin, f.xy(2, n));
        ymax = std::max(ymax, f.xy(2, n));
    }
    const double floor = f32(1e-4);
    for (int j = 1; j <= d.sizes.nv; ++j) {
        double x = f.xy(1, j), y = f.xy(2, j);
        double s = 0.0;
        for (int step = 0; y >= ymin && step < max_trace_steps; ++step) {
            int nearest = j;
            double best = 1e4;
            for (int n = 1; n <= nn; ++n) {
                const double d2 = (f.xy(1, n) - x) * (f.xy(1, n) - x) + (f.xy(2, n) - y) * (f.xy(2, n) - y);
                if (d2 < best) {
                    best = d2;
                    nearest = n;
                }
            }
            const double vx = f.v(1, nearest);
            double vy = f.v(2, nearest);
            const double speed = std::max(std::sqrt(vx * vx + vy * vy), floor);
            if (vy <= floor)
                vy = floor;
            const double dt = ((ymax - ymin) / 100.0) / speed;
            x -= dt * vx;
            y -= dt * vy;
            s += dt * f.h(nearest);
        }
        f.def(j) = std::min(s, kLargestStrain);
    }
    midside_means(f.def);
    return 0;
}

}  // namespace tolvex
