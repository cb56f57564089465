// The material lines of the passes and the pass tables.
//
// A material line starts as a row of points across the entry section and is
// carried through the solved pass by its velocity field; every row it passes
// through becomes a row of grid points, and the grid's quadrilaterals show how
// the material deforms (the third body of the viewer files).  The pass table
// "Pass_k.inf" lists the nodes on the axis and those in contact with the die.
#include "vardlen/core/pass_calculation.hpp"

#include "platform/c_text.hpp"

#include <algorithm>
#include <cmath>

namespace vardlen {

namespace {

// A grid point at (x, y) with the values sampled there and the strain and
// history that the line point has accumulated.  The damage and limit strain
// samples go to the Sxy and Stg slots.
MeshNode grid_point(double x, double y, const PointValues& v, const MeshNode& line)
{
    MeshNode g;
    g.x = x;
    g.y = y;
    g.vx = v.vx;
    g.vy = v.vy;
    g.S0 = v.S0;
    g.Sx = v.Sx;
    g.Sy = v.Sy;
    g.T = v.T;
    g.Ti = v.Ti;
    g.Sxy = v.damage;
    g.Stg = v.limitStrain;
    g.strain = line.strain;
    g.h1 = line.h1;
    g.h2 = line.h2;
    g.h3 = line.h3;
    g.h4 = line.h4;
    return g;
}

void accumulate(MeshNode& line, const PointValues& v, double dt)
{
    line.strain += dt * v.H;
    line.h1 += dt * v.r1;
    line.h2 += dt * v.r2;
    line.h3 += dt * v.r3;
    line.h4 += dt * v.r4;
}

}  // namespace

// ---------------------------------------------------------------- MaterialLineSet

int MaterialLineSet::UpdateLineExtents()
{
    lineMinX = lineMinY = 1e10;
    lineMaxX = lineMaxY = -1e10;
    for (int k = 0; k < linePointCount && k < static_cast<int>(linePoints.size()); ++k) {
        const MeshNode& p = linePoints[k];
        lineMinX = std::min(lineMinX, p.x);
        lineMaxX = std::max(lineMaxX, p.x);
        lineMinY = std::min(lineMinY, p.y);
        lineMaxY = std::max(lineMaxY, p.y);
    }
    return 1;
}

int MaterialLineSet::ShiftLine(double z)
{
    UpdateLineExtents();
    for (int k = 0; k < linePointCount && k < static_cast<int>(linePoints.size()); ++k)
        linePoints[k].y = z + (linePoints[k].y - lineMaxY);
    return 1;
}

int MaterialLineSet::MirrorLine()
{
    UpdateLineExtents();
    const int n = std::min(linePointCount, static_cast<int>(linePoints.size()));
    if (n <= 0)
        return 1;
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += linePoints[k].y;
    const double mean = sum / n;
    for (int k = 0; k < n; ++k)
        linePoints[k].y = 2.0 * mean - linePoints[k].y;
    return 1;
}

// ---------------------------------------------------------------- PassMesh

int PassMesh::StartMaterialLine()
{
    UpdateMeshExtents();
    MaterialLineSet& L = materialLines;
    const int n = L.linePointCount;
    if (elementCount == 0 || n < 2) {
        lastError = "no mesh to start the material line in";
        return 0;
    }
    const double outer = passDiameters[0] / 2.0;
    const double inner = passDiameters[1] / 2.0;
    L.linePoints.assign(static_cast<std::size_t>(n), MeshNode());
    L.lineSpacing = (outer - inner) / (n - 1);
    L.gridPoints.clear();
    L.gridQuads.clear();
    L.gridPointCount = L.gridQuadCount = 0;
    for (int i = 0; i < n; ++i) {
        MeshNode& p = L.linePoints[i];
        p.x = inner + i * L.lineSpacing;
        p.y = minY;
        const int e = FindElement(p.x, p.y);
        if (e < 0) {
            L.gridPoints.clear();
            lastError = "the entry section of the pass lies outside its mesh";
            return 0;
        }
        L.gridPoints.push_back(grid_point(p.x, p.y, InterpolateQuadratic(e, p.x, p.y), p));
    }
    L.gridPointCount = n;
    return 1;
}

int PassMesh::TraceLagrangeLines()
{
    UpdateMeshExtents();
    MaterialLineSet& L = materialLines;
    const int n = std::min(L.linePointCount, static_cast<int>(L.linePoints.size()));
    L.gridPoints.clear();
    L.gridQuads.clear();
    L.gridPointCount = L.gridQuadCount = L.rowCount = 0;
    L.throughThePass = false;
    if (elementCount == 0 || n < 1) {
        lastError = "no mesh or no material line to trace";
        return 0;
    }

    double vmax = 0.0;
    for (int v = 0; v < vertexCount; ++v)
        vmax = std::max(vmax, std::sqrt(nodes[v].vx * nodes[v].vx + nodes[v].vy * nodes[v].vy));
    const double dt = L.lineSpacing * L.cumulativeElongation / vmax;
    if (!(vmax > 0.0) || !std::isfinite(dt) || !(dt > 0.0)) {
        lastError = "the pass has no velocities to carry its material line";
        return 0;
    }

    // The line leaves the velocity field when a point is no longer a number
    // (a field that carries it ever faster upstream) or lies so far off the
    // mesh that the locator finds no element near it; the line ends there,
    // and the grid keeps the rows made so far.
    const ElementLocator locator(*this);
    const auto element_at = [&locator](double x, double y) {
        return std::isfinite(x) && std::isfinite(y) ? locator.Find(x, y) : -1;
    };
    bool lost = false;

    // The first row where the line stands.
    for (int k = 0; k < n; ++k) {
        MeshNode& p = L.linePoints[k];
        const int e = element_at(p.x, p.y);
        lost = e < 0;
        if (lost)
            break;
        const PointValues v = InterpolateQuadratic(e, p.x, p.y);
        accumulate(p, v, dt);
        L.gridPoints.push_back(grid_point(p.x, p.y, v, p));
    }

    // Row after row until the whole line has passed the exit.  A line that
    // cannot get through within kMaxRows rows is given up as soon as its pace
    // shows it (a field at rest, a line stuck where the velocities are next to
    // nothing): when its rear, sped up twice by the elongation of the pass
    // (no material in the pass moves faster by more than that), would still
    // need more than kMaxRows rows.
    double rear_at_start = 1e10;
    for (int k = 0; k < n; ++k)
        rear_at_start = std::min(rear_at_start, L.linePoints[k].y);
    const double exit_area = passDiameters[2] * passDiameters[2] - passDiameters[3] * passDiameters[3];
    const double elongation =
        std::max(1.0, (passDiameters[0] * passDiameters[0] - passDiameters[1] * passDiameters[1]) / exit_area);
    const bool pace_known = exit_area > 0.0 && std::isfinite(elongation);
    double rear = rear_at_start;
    bool hopeless = false;
    bool through = maxY < 0.0;
    while (!through && !lost && !hopeless && L.rowCount < MaterialLineSet::kMaxRows) {
        double smallest = 1e10;
        for (int k = 0; k < n; ++k) {
            MeshNode& p = L.linePoints[k];
            const int e = element_at(p.x, p.y);
            if (e < 0) {
                lost = true;
                break;
            }
            const PointValues v = InterpolateQuadratic(e, p.x, p.y);
            const double y = p.y + dt * v.vy;
            double x = p.x + dt * v.vx;
            // The line stays inside the die profile.
            x = std::min(x, WallRadius(y, coneStart, coneEnd, entryRadius, exitRadius));
            if (!std::isfinite(x) || !std::isfinite(y)) {
                lost = true;
                break;
            }
            accumulate(p, v, dt);
            L.gridPoints.push_back(grid_point(x, std::clamp(y, minY, maxY), v, p));
            p.x = x;
            p.y = y;
            smallest = std::min(smallest, y);
        }
        if (lost)
            break;
        ++L.rowCount;
        rear = smallest;
        through = 0.95 * smallest > maxY;
        if (!through && pace_known && L.rowCount >= MaterialLineSet::kPaceRows) {
            const double pace = (smallest - rear_at_start) / L.rowCount;
            hopeless = !(pace > 0.0) ||
                       (maxY / 0.95 - smallest) / pace > 2.0 * elongation * MaterialLineSet::kMaxRows;
        }
    }
    // Whole rows only.
    L.gridPoints.resize(lost && L.gridPoints.size() < static_cast<std::size_t>(n)
                            ? 0
                            : static_cast<std::size_t>(L.rowCount + 1) * n);
    L.gridPointCount = static_cast<int>(L.gridPoints.size());

    // Quadrilaterals between the rows; the last row is not joined.
    const int R = L.rowCount;
    for (int i = 1; i < R; ++i)
        for (int j = 1; j < n; ++j) {
            MeshElement q;
            q.nodeIndex = {(i - 1) * n + j - 1, (i - 1) * n + j, i * n + j, i * n + j - 1, 0, 0};
            L.gridQuads.push_back(q);
        }
    L.gridQuadCount = static_cast<int>(L.gridQuads.size());

    if (lost) {
        lastError = "the material line has left the velocity field of the pass";
        return 0;
    }
    if (hopeless) {
        lastError = "the material line cannot leave the pass: after " + std::to_string(L.rowCount) +
                    " rows its rear has come " + platform::c_number(std::max(0.0, rear - rear_at_start)) +
                    " mm of " + platform::c_number(maxY - rear_at_start) + " mm";
        return 0;
    }
    if (!through) {
        lastError = "the material line has not left the pass after " +
                    std::to_string(MaterialLineSet::kMaxRows) + " rows";
        return 0;
    }
    L.throughThePass = true;
    return 1;
}

int PassMesh::WritePassTable()
{
    static const char* const kHead =
        "y,mm      x,mm      Vy,m/s    Vx,m/s    S0,MPa   H,1/s   Sx,MPa   Sy,MPa   Sxy,MPa   "
        "Stg,MPa   Ti,MPa  Temp,C\n";
    platform::CNumericLocale c_numbers;
    platform::CFile f = platform::open_text_for_writing(tablePath);
    if (!f) {
        lastError = tablePath + ": cannot create the file";
        return 0;
    }
    const auto rows = [&](int a, int b) {
        for (int k = 0; k < nodeCount; ++k) {
            const MeshNode& n = nodes[k];
            if (n.code != a && n.code != b)
                continue;
            std::fprintf(f.get(), "%f %f %f %f %f %f %f %f %f %f %f %f\n", n.y, n.x, n.vy, n.vx, n.S0,
                         n.H, n.Sx, n.Sy, n.Sxy, n.Stg, n.Ti, n.T);
        }
    };
    std::fputs("***************************************symmerty"
               "***********************************\n",
               f.get());
    std::fputs(kHead, f.get());
    rows(5, 69);  // the axis
    std::fputs("                            \n", f.get());
    std::fputs("***********************************contact"
               "****************************************\n",
               f.get());
    std::fputs(kHead, f.get());
    rows(9, 73);  // the die contact
    std::fputs("**********************************************************************************\n",
               f.get());
    if (!platform::close_text(f)) {
        lastError = tablePath + ": cannot write the file";
        return 0;
    }
    return 1;
}

int PassCalculation::WriteAllPassTables(const PassMask& which, PassMask& unwritten)
{
    int status = 1;
    const int route = RoutePasses();
    for (int k = 0; k < route; ++k)
        if (which[k] && !workpieceMesh[k].WritePassTable()) {
            lastError = workpieceMesh[k].lastError;
            unwritten[k] = true;
            status = 0;
        }
    return status;
}

}  // namespace vardlen
