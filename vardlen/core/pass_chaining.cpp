// The route-level numerics around the pass solver: the limit strain of the
// solved nodes, the carry of one pass's exit state into the next pass, the
// start of the material lines, the integral results of every pass and the
// exit wall of a tube pass.
//
// Coordinates: x is the radius, y the axial position; the wire is drawn
// towards larger y.  The die cone of pass i runs from Layout(i).coneStart
// (entry radius) to its coneEnd() (exit radius), the bearing from there to
// bearingEnd(); WallRadius gives the surfaces' radii in between.
#include "vardlen/core/pass_calculation.hpp"

#include "platform/c_text.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace vardlen {

namespace {

// The pi of the band areas: seven decimals, as the results were always made.
constexpr double kBandPi = 3.1415926;

constexpr int kContactVertex = 73;  // vertex node in contact with the die
constexpr int kExitVertex = 74;     // vertex node in the exit section

// Sums over the edges of the elements that lie on the surface marked by
// `code`: an element with at least two marked corners gives one edge, 1-2
// when corner 3 is unmarked, else 3-1 when corner 1 is marked, else 2-3.
// `band` gets the band area of the edge's surface of revolution and the mean
// of `field` over the edge's two corners.
template <class Field, class Band>
void for_each_surface_edge(const PassMesh& mesh, int code, Field field, Band band)
{
    for (int e = 0; e < mesh.elementCount; ++e) {
        const auto& ix = mesh.elements[e].nodeIndex;
        const MeshNode* c[3] = {&mesh.nodes[ix[0]], &mesh.nodes[ix[1]], &mesh.nodes[ix[2]]};
        const int marked = (c[0]->code == code) + (c[1]->code == code) + (c[2]->code == code);
        if (marked < 2)
            continue;
        const MeshNode* a;
        const MeshNode* b;
        if (c[2]->code != code) {
            a = c[0];
            b = c[1];
        } else if (c[0]->code == code) {
            a = c[2];
            b = c[0];
        } else {
            a = c[1];
            b = c[2];
        }
        const double area = kBandPi * (a->x + b->x) *
                            std::sqrt((a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y));
        band(area, (field(*a) + field(*b)) / 2.0);
    }
}

}  // namespace

int PassCalculation::ComputeFractureStrain(int i)
{
    PassMesh& mesh = workpieceMesh[i];
    for (int k = 0; k < mesh.nodeCount; ++k) {
        MeshNode& n = mesh.nodes[k];
        double eta;
        if (n.Ti != 0.0)
            eta = n.S0 / n.Ti;
        else  // no shear: the stress state is all pressure or all tension
            eta = n.S0 > 0.0 ? 1.0 : n.S0 < 0.0 ? -3.5 : 0.0;
        n.triaxiality = eta;
        if (!(eta > -3.5))
            eta = -3.5;
        if (eta >= 1.0)
            eta = 1.0;
        n.limitStrain = std::max(std::exp(-eta) * currentMaterial.fractureConstant * 1.732051, 0.00001);
    }
    return 1;
}

int PassCalculation::CarryPassState(int i, int mode)
{
    const PassMesh& from = workpieceMesh[i];
    PassMesh& to = workpieceMesh[i + 1];

    // The inner, middle and outer samples of the exit section of pass i.
    std::array<PointValues, 3> sample;
    if (results[i].openMeasures.empty()) {
        const double t = passes[i].exitInnerDiameter / 2.0;
        const double R = passes[i].exitDiameter / 2.0;
        const double m = (t + R) / 2.0;
        const double Y = from.maxY;
        const double at[3] = {t, m, R};
        for (int s = 0; s < 3; ++s) {
            const int e = from.FindElement(at[s], Y);
            if (e < 0) {
                lastError = "Pass " + std::to_string(i + 1) + " has no mesh to carry into pass " +
                            std::to_string(i + 2);
                return 0;
            }
            sample[s] = from.InterpolateAtPoint(e, at[s], Y);
        }
    } else {
        // The strain rates of an iteration that did not converge are no
        // solution of the pass, and the history they add up to can lie far
        // beyond what its dies do (at the surface of a light pass through a
        // steep die, many times the strain of its reduction).  What is known
        // of the pass is its geometry: the workpiece leaves it with what it
        // brought in and the homogeneous strain of the section's change, the
        // hoop strain of the mean diameter, the wall's strain across the wall
        // and the axial strain that keeps the volume.  The shear the pass
        // adds on top of that is not known and not carried; nor is damage.
        const PassData& p = passes[i];
        const double hoop = std::log((p.exitDiameter + p.exitInnerDiameter) / (p.entryDiameter + p.entryInnerDiameter));
        const double wall = std::log((p.exitDiameter - p.exitInnerDiameter) / (p.entryDiameter - p.entryInnerDiameter));
        sample = from.enteringState;
        for (PointValues& s : sample) {
            s.h1 += wall;
            s.h2 -= hoop + wall;
            s.h4 += hoop;
        }
    }
    const PointValues& inner = sample[0];
    const PointValues& middle = sample[1];
    const PointValues& outer = sample[2];

    // The wall of pass i + 1 as its contour runs: the entry section up to the
    // die cone, the cone of its layout, the exit section from the end of the
    // cone on.
    const PassData& next = passes[i + 1];
    const PassLayout l = Layout(i + 1);
    // A tube's bore is that of its mesh where the mesh knows it.
    const std::function<double(double)> bore = to.BoreRule();
    const auto wall_at = [&](double y, double& ri, double& ro) {
        ro = WallRadius(y, l.coneStart, l.coneEnd(), next.entryDiameter / 2.0, next.exitDiameter / 2.0);
        ri = to.boreNodes.empty()
                 ? WallRadius(y, l.coneStart, l.coneEnd(), next.entryInnerDiameter / 2.0, next.exitInnerDiameter / 2.0)
                 : bore(y);
    };

    // What pass i + 1 is given, for the pass after it, should it not
    // converge.
    to.enteringState = {};
    if (mode != 0)
        for (int s = 0; s < 3; ++s) {
            PointValues& e = to.enteringState[s];
            e.h1 = sample[s].h1;
            e.h2 = sample[s].h2;
            e.h3 = mode == -1 ? -sample[s].h3 : sample[s].h3;
            e.h4 = sample[s].h4;
            e.damage = sample[s].damage;
        }

    for (int k = 0; k < to.nodeCount; ++k) {
        MeshNode& n = to.nodes[k];
        if (mode == 0) {
            n.h1 = n.h2 = n.h3 = n.h4 = n.damage = 0.0;
            continue;
        }
        // b runs from -1 at the inner to +1 at the outer surface of the
        // node's section; a node off the wall takes the value of its surface.
        double ri, ro;
        wall_at(n.y, ri, ro);
        const double b = ro > ri ? std::clamp(2.0 * (n.x - (ro + ri) / 2.0) / (ro - ri), -1.0, 1.0) : 0.0;
        const double w_in = -0.5 * b * (1.0 - b);
        const double w_mid = (1.0 + b) * (1.0 - b);
        const double w_out = 0.5 * b * (1.0 + b);
        const auto mix = [&](double PointValues::*f) {
            return w_mid * (middle.*f) + w_out * (outer.*f) + w_in * (inner.*f);
        };
        n.h1 = mix(&PointValues::h1);
        n.h2 = mix(&PointValues::h2);
        n.h3 = mode == -1 ? -mix(&PointValues::h3) : mix(&PointValues::h3);
        n.h4 = mix(&PointValues::h4);
        n.damage = mix(&PointValues::damage);
    }
    return 1;
}

int PassCalculation::SeedMaterialLines(int mode, int i)
{
    PassMesh& mesh = workpieceMesh[i];
    MaterialLineSet& line = mesh.materialLines;
    line.linePointCount = 24;
    line.throughThePass = false;
    if (mesh.elementCount == 0) {
        lastError = "Pass " + std::to_string(i + 1) + " has no mesh for its material line";
        return 0;
    }
    const auto start_across_the_entry = [&] {
        line.cumulativeElongation = 1.0;
        if (!mesh.StartMaterialLine()) {
            lastError = mesh.lastError;
            return false;
        }
        return true;
    };
    if (mode == 0)
        return start_across_the_entry() ? 1 : 0;

    MaterialLineSet& before = workpieceMesh[i - 1].materialLines;
    const int n = before.linePointCount;
    std::vector<MeshNode>& P = before.linePoints;
    line.gridPoints.clear();
    line.gridPointCount = 0;
    mesh.UpdateMeshExtents();
    if (n < 2 || static_cast<int>(P.size()) < n) {
        lastError = "Pass " + std::to_string(i) + " has no material line to continue";
        return 0;
    }

    // A line that did not get through the pass before, or that has grown
    // longer along the wire than the mesh of this pass (its surface lags
    // behind its axis by the elongation of every pass it has come through),
    // could not be carried through this pass's velocity field: it starts
    // anew across the entry, and its points keep the strain and history they
    // carried.
    before.UpdateLineExtents();
    if (!before.throughThePass || !(before.lineMaxY - before.lineMinY <= mesh.maxY - mesh.minY)) {
        line.linePointCount = n;
        if (!start_across_the_entry())
            return 0;
        for (int k = 0; k < n; ++k) {
            MeshNode& p = line.linePoints[k];
            for (double MeshNode::*f : {&MeshNode::strain, &MeshNode::h1, &MeshNode::h2, &MeshNode::h3, &MeshNode::h4})
                p.*f = std::isfinite(P[k].*f) ? P[k].*f : 0.0;
        }
        return 1;
    }

    // The line of the pass before, moved to the entry of this pass and
    // stretched across its entry section.
    line.cumulativeElongation = passes[i - 1].elongation * before.cumulativeElongation;
    before.ShiftLine(mesh.minY);
    P[0].x = passes[i].entryInnerDiameter / 2.0;
    const double stretch = (mesh.maxX - P[n - 1].x) / (n - 1);
    for (int k = 0; k < n; ++k)
        P[k].x += k * stretch;
    P[n - 1].x = mesh.maxX;
    if (mode == 2)
        before.MirrorLine();

    line.linePointCount = n;
    line.linePoints.assign(static_cast<std::size_t>(n), MeshNode());
    line.lineSpacing = (mesh.maxX - mesh.minX) / (n - 1);
    for (int k = 0; k < n; ++k) {
        MeshNode& p = line.linePoints[k];
        p.x = P[k].x;
        p.y = P[k].y;
        p.strain = P[k].strain;
        p.h1 = P[k].h1;
        p.h2 = P[k].h2;
        p.h3 = P[k].h3;
        p.h4 = P[k].h4;
    }
    return 1;
}

int PassCalculation::ComputeIntegralParameters()
{
    const int route = RoutePasses();
    for (int j = 0; j < route; ++j)
        ComputeIntegralParameters(j);
    return 1;
}

void PassCalculation::ComputeIntegralParameters(int j)
{
    assert(j >= 0 && j < kPassSlots);
    const PassMesh& mesh = workpieceMesh[j];

    // The radial stress over the die contact, and apart over the bands
    // where the die presses (a negative radial stress).
    double force = 0.0, pressing = 0.0, pressingArea = 0.0;
    for_each_surface_edge(mesh, kContactVertex, [](const MeshNode& n) { return n.Sx; },
                          [&](double area, double mean) {
                              force += area * mean;
                              if (mean < 0.0) {
                                  pressing += area * mean;
                                  pressingArea += area;
                              }
                          });
    PassResults& r = results[j];
    r.radialForce = pressing;
    r.contactStress = pressingArea > 0.0 ? pressing / pressingArea : 0.0;
    r.tensileForce = force - pressing;
    r.tensileContact = force > 0.0;

    double heat = 0.0, exitArea = 0.0;
    for_each_surface_edge(mesh, kExitVertex, [](const MeshNode& n) { return n.T; },
                          [&](double area, double mean) {
                              heat += area * mean;
                              exitArea += area;
                          });
    r.meanExitTemperature = exitArea > 0.0 ? heat / exitArea : 0.0;

    // The material that has left the die.
    const double behind = Layout(j).bearingEnd();
    double sum = 0.0;
    int count = 0;
    for (int k = 0; k < mesh.nodeCount; ++k)
        if (mesh.nodes[k].y > behind) {
            sum += mesh.nodes[k].Ti;
            ++count;
        }
    r.strength = count > 0 ? 1.7321 * (sum / count) : 0.0;
    if (!r.updated) {
        r.meanExitTemperature = kNoFigure;
        r.strength = kNoFigure;
    }
}

namespace {

// The wall model of a tube drawn without a mandrel: the exit wall h (outer
// minus inner diameter) of a tube of entry wall c drawn from the outer radius
// R0 to R1 < R0 through a die of angle a with friction mu solves
//     u G(h) = (1 - u) ln((g + 3 u^2) / (1 + 3 u^2)) + 2 B u ln(h / c) - ln g = 0
// with g = R1 / R0, B = 1 + mu / tan a and u = 1 - (h + c) / (R0 + R1).  Its
// left side vanishes for every h at u = 0, which is no wall of the pass: the
// wall is the root of G, formed here with the limit it has at u = 0.
struct WallModel {
    double c, R0, R1, g, B;

    double residual(double h) const
    {
        const double u = 1.0 - (h + c) / (R0 + R1);
        const double q = 3.0 * u * u;
        const double X = std::log((g + q) / (1.0 + q));
        // (X - ln g) / u, which goes to 0 with u.
        const double E = u != 0.0 ? (std::log1p(q / g) - std::log1p(q)) / u : 0.0;
        return 2.0 * B * std::log(h / c) + E - X;
    }
};

}  // namespace

double PassCalculation::ScanMinimum(double a, double mu, double c, double R0, double R1, std::string* why)
{
    const auto refuse = [why](const std::string& text) {
        if (why)
            *why = text;
        return std::numeric_limits<double>::quiet_NaN();
    };
    if (why)
        why->clear();
    const WallModel model{c, R0, R1, R1 / R0, 1.0 + mu / std::tan(a)};
    if (!(std::isfinite(model.B) && c > 0.0 && R1 > 0.0 && R0 > R1))
        return refuse("the wall model takes a die angle above 0, a wall and an outer diameter that shrinks");

    // The wall keeps at least half its thickness and leaves the bore open, no
    // wider than it came in: sinking narrows a bore, it never widens it.
    const double entry_bore = 2.0 * R0 - c;
    const double lo = std::max(c / 2.0, 2.0 * R1 - entry_bore);
    const double hi = 2.0 * R1;
    const std::string beyond_top =
        "its wall would thicken to the exit radius, " + platform::c_number(R1) + " mm, or beyond and close the bore";
    if (!(lo < hi))
        return refuse(beyond_top);

    // The first change of sign among 1000 steps across the range, then
    // halving to the root.
    constexpr int kSteps = 1000;
    double a_h = lo, a_r = model.residual(lo);
    if (!std::isfinite(a_r))
        return refuse("the wall model gives no number");
    if (a_r > 0.0)
        return refuse(lo == c / 2.0 ? "its wall would thin to less than half of the entry wall"
                                    : "its bore would grow wider than the entry bore, " +
                                          platform::c_number(entry_bore) + " mm");
    for (int k = 1; k <= kSteps; ++k) {
        double b_h = lo + (hi - lo) * k / kSteps;
        const double b_r = model.residual(b_h);
        if (!std::isfinite(b_r))
            return refuse("the wall model gives no number");
        if (b_r > 0.0) {
            for (int halving = 0; halving < 200 && a_h < b_h; ++halving) {
                const double mid = a_h + (b_h - a_h) / 2.0;
                if (mid <= a_h || mid >= b_h)
                    break;
                if (model.residual(mid) > 0.0)
                    b_h = mid;
                else
                    a_h = mid;
            }
            if (!(a_h < hi))
                return refuse(beyond_top);
            return a_h;
        }
        a_h = b_h;
        a_r = b_r;
    }
    return refuse(beyond_top);
}

}  // namespace vardlen
