// Boundary codes of the workpiece meshes: what the pass solver holds fixed.
#include "vardlen/core/pass_calculation.hpp"

#include <algorithm>

namespace vardlen {

namespace {

// Whether a node of the die zone (cone and bearing) lies on the outer surface
// of a tube's wall rather than on its bore: nearer the outer line of the wall
// than the inner one, the two lines running through the cone from the entry
// to the exit diameters and on at the exit diameters.  Only the outer surface
// meets the die; the bore is free.
bool on_outer_surface(const PassData& p, const PassLayout& l, double x, double y)
{
    const double f = l.cone > 0.0 ? std::clamp((y - l.coneStart) / l.cone, 0.0, 1.0) : 1.0;
    const double outer = (p.entryDiameter + (p.exitDiameter - p.entryDiameter) * f) / 2.0;
    const double inner = (p.entryInnerDiameter + (p.exitInnerDiameter - p.entryInnerDiameter) * f) / 2.0;
    return x > (outer + inner) / 2.0;
}

}  // namespace

int PassCalculation::AssignBoundaryCodes()
{
    const int route = RoutePasses();
    for (int i = 0; i < route; ++i) {
        PassMesh& mesh = workpieceMesh[i];
        const PassData& p = passes[i];
        const PassLayout l = Layout(i);
        const bool tube = p.entryInnerDiameter > 0.0;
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
            if (n.y > mesh.maxY - 0.001) {  // exit section, drawn at the drawing speed
                n.vy = p.drawingSpeed;
                n.vx = 0.0;
                code = 10;
            }
            if (n.y > l.coneStart && n.y < l.bearingEnd() && n.x > p.exitDiameter / 2.0 - 0.001 &&
                (!tube || on_outer_surface(p, l, n.x, n.y)))  // die contact
                code = 9;
            if (code >= 0)
                n.code = code + (k < mesh.vertexCount ? 64 : 0);
        }
    }
    return 1;
}

}  // namespace vardlen
