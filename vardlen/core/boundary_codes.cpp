// Boundary codes of the workpiece meshes: what the pass solver holds fixed.
#include "vardlen/core/pass_calculation.hpp"

#include <algorithm>

namespace vardlen {

int PassCalculation::AssignBoundaryCodes()
{
    const int route = RoutePasses();
    for (int i = 0; i < route; ++i) {
        PassMesh& mesh = workpieceMesh[i];
        const double s = passes[i].coneLength + passes[i].bearingLength;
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
                n.vy = passes[i].drawingSpeed;
                n.vx = 0.0;
                code = 10;
            }
            if (n.y > s && n.y < 2.0 * s && n.x > passes[i].exitDiameter / 2.0 - 0.001)  // die contact
                code = 9;
            if (code >= 0)
                n.code = code + (k < mesh.vertexCount ? 64 : 0);
        }
    }
    return 1;
}

}  // namespace vardlen
