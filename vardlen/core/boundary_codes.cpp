// Boundary codes of the workpiece meshes: what the pass solver holds fixed.
#include "vardlen/core/pass_calculation.hpp"

#include <algorithm>
#include <cmath>

namespace vardlen {

namespace {

// Whether a node of the die zone (cone and bearing) lies on the outer surface
// of a tube's wall rather than on its bore: nearer the outer line of the wall
// than the inner one, the two lines running through the cone from the entry
// to the exit diameters and on at the exit diameters.  Only the outer surface
// meets the die; the bore is free.
bool on_outer_surface(const PassData& p, const PassLayout& l, double x, double y)
{
    const double outer = WallRadius(y, l.coneStart, l.coneEnd(), p.entryDiameter / 2.0, p.exitDiameter / 2.0);
    const double inner = WallRadius(y, l.coneStart, l.coneEnd(), p.entryInnerDiameter / 2.0, p.exitInnerDiameter / 2.0);
    return x > (outer + inner) / 2.0;
}

}  // namespace

int PassCalculation::AssignBoundaryCodes(int only)
{
    const int route = RoutePasses();
    for (int i = 0; i < route; ++i) {
        if (only >= 0 && i != only)
            continue;
        PassMesh& mesh = workpieceMesh[i];
        const PassData& p = passes[i];
        const PassLayout l = Layout(i);
        const bool tube = p.entryInnerDiameter > 0.0;
        // The die holds the workpiece from the node where it meets the cone
        // to the one where the bearing ends, both included: a free node at
        // the cone's start lets the flow out through the first cone side.
        // Such nodes lie on the contour's points of those ends, up to
        // rounding (the cones of light passes on thin wires are a few
        // micrometres long: no absolute tolerance).
        const double tolerance = 1e-9 * (l.exitEnd() + p.entryDiameter);
        for (int k = 0; k < mesh.nodeCount; ++k) {
            MeshNode& n = mesh.nodes[k];
            if (n.code != 1 && n.code != 65)
                continue;
            // A later test overrides the code of an earlier one.
            int code = -1;
            if (n.x < 0.001) {  // on the axis
                code = 5;
                n.vx = 0.0;
            }
            // The surfaces of the wire before and after the die, and a
            // tube's bore there, are cylinders the material flows along:
            // held to no radial speed, without friction.  Left free, the
            // fixed surface of the mesh lets material in or out wherever
            // the flow turns towards the die ahead of it (1.1 % of the
            // volume through the entry zone of the first pass of the
            // five-pass example).
            const bool before = n.y < l.coneStart - tolerance, after = n.y > l.bearingEnd() + tolerance;
            const double r0 = before ? p.entryDiameter / 2.0 : p.exitDiameter / 2.0;
            const double b0 = before ? p.entryInnerDiameter / 2.0 : p.exitInnerDiameter / 2.0;
            const double across = 1e-6 * p.entryDiameter;
            if ((before || after) && (std::fabs(n.x - r0) < across || (tube && std::fabs(n.x - b0) < across))) {
                n.vx = 0.0;
                code = 8;
            }
            if (n.y > mesh.maxY - 0.001) {  // exit section, drawn at the drawing speed
                n.vy = p.drawingSpeed;
                n.vx = 0.0;
                code = 10;
            }
            if (n.y > l.coneStart - tolerance && n.y < l.bearingEnd() + tolerance &&
                n.x > p.exitDiameter / 2.0 - 0.001 &&
                (!tube || on_outer_surface(p, l, n.x, n.y)))  // die contact
                code = 9;
            if (code >= 0)
                n.code = code + (k < mesh.vertexCount ? 64 : 0);
        }
    }
    return 1;
}

}  // namespace vardlen
