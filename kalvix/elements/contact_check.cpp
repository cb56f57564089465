// The contact velocity check after a direct workpiece step.
#include "kalvix/exports.hpp"

#include "platform/f32.hpp"

#include <cmath>

namespace kalvix::elements {

using platform::f32;

std::int32_t DEL_NEPR(model::Mesh3D& mesh, double& largest, double& norm, const double& v)
{
    return platform::guarded_entry("DEL_NEPR", [&] {
        const double limit = f32(0.01) * v;
        double biggest = 0.0, sum = 0.0, count = 0.0;
        for (std::int32_t k = 1; k <= mesh.surfCount; ++k) {
            model::SurfaceNode& s = mesh.surfNode(k);
            const std::int8_t code = mesh.grid.nodeCode(s.node);
            if (code != 9 && code != 73)
                continue;
            const model::NodeResult& r = mesh.result(s.node);
            const double miss = (static_cast<double>(s.nx) * r.vx + static_cast<double>(s.ny) * r.vy +
                                 static_cast<double>(s.nz) * r.vz) -
                                static_cast<double>(s.refNormalVel);
            sum += miss * miss;
            if (miss * miss > biggest)
                biggest = miss * miss;
            count += 1.0;
            if (miss >= limit)
                s.surfValue = static_cast<float>(s.surfValue * f32(1.5));
            if (miss <= -limit)
                s.surfValue = static_cast<float>(s.surfValue * f32(0.5));
        }
        if (count <= 0.5) {
            largest = 0.0;
            norm = 0.0;
        } else {
            norm = std::sqrt(sum) / count;
            largest = std::sqrt(biggest);
        }
        return std::int32_t{0};
    });
}

}  // namespace kalvix::elements
