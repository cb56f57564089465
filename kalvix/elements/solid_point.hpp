// What the solid element routines share inside the library: the element
// system as a 1-based column-major matrix, the node codes as code families,
// the node data and contact faces of one element, and the global
// shape-function derivatives and strain rates at one integration point (the
// mechanical and heat elements and the element rates of the rheology).
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kalvix::elements {

inline constexpr int max_solid_nodes = 15;

// An n x n element matrix stored by columns, entries (i, j) from 1.
class ElementMatrixView {
public:
    ElementMatrixView(double* data, std::int32_t n) : data_(data), n_(n) {}
    double& operator()(std::int32_t i, std::int32_t j) const
    {
        return data_[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(i - 1)];
    }
    // Column j from row 1 on.
    double* column(std::int32_t j) const { return data_ + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n_); }

private:
    double* data_;
    std::int32_t n_;
};

// The family of a node code: c and c + 64 act alike; the negative codes (128
// to 255 as bytes) belong to none and give -1.
constexpr int code_family(std::int8_t code) { return code < 0 ? -1 : code >= 64 ? code - 64 : code; }

// Codes 1, 5, 6 (+64): nodes of the free surface.
constexpr bool free_surface_code(std::int8_t code)
{
    const int f = code_family(code);
    return f == 1 || f == 5 || f == 6;
}

// The node data of one solid element in local node order (node numbers taken
// as absolute values), the node results widened to 64 bits.
struct SolidNodeData {
    std::int32_t count = 0;
    std::array<std::int32_t, max_solid_nodes> node{};
    std::array<double, max_solid_nodes> x{}, y{}, z{};
    std::array<double, max_solid_nodes> vx{}, vy{}, vz{};
    std::array<double, max_solid_nodes> temperature{}, strain{}, flow_stress{};
};

// Gathers nodes 1..count of element e.
void gather_solid_nodes(const model::Mesh3D& mesh, std::int32_t element, std::int32_t count, SolidNodeData& nodes);

// The surface values of nodes 1..count of element e: the friction factor and
// the sliding-velocity scale (the first and the sixth real) of each node's
// surface record, 0 for a node inside the body.
struct SurfaceValues {
    std::array<double, max_solid_nodes> friction{}, sliding{};
};
void gather_surface_values(const model::Mesh3D& mesh, std::int32_t element, std::int32_t count,
                           SurfaceValues& values);

// Contact face j of an element's list with the rule of its face type: the
// face has point_count - 1 nodes (6 on a triangle, 8 on a quadrilateral), the
// first entries of the rule's face list, whose codes are listed here.
struct ElementFace {
    const model::ContactFace& face;
    const FaceRule& rule;
    std::int32_t node_count;
    std::array<std::int8_t, 8> codes;
};
ElementFace element_face(const model::Mesh3D& mesh, const FaceRuleTable& face_rules, std::int32_t element,
                         std::int32_t j);

// Global derivatives dx, dy, dz of the table's shape functions at a point
// from the node coordinates x, y, z of the element (node_count of each), by
// JACOBIAN_3D (a singular Jacobian gives zero derivatives).  Returns the
// signed Jacobian determinant.
double global_derivatives(const ElementTypeTable& table, std::int32_t point, const double* x, const double* y,
                          const double* z, double* dx, double* dy, double* dz);

// The strain rates exx, eyy, ezz, exy, eyz, ezx of node velocities at a point
// (tensor shear components, exy = (du/dy + dv/dx) / 2), each summed over the n
// nodes in a 32-bit real: every addition is rounded to single precision.
using PointRates = std::array<float, 6>;
PointRates point_strain_rates(std::int32_t n, const double* dx, const double* dy, const double* dz,
                              const double* vx, const double* vy, const double* vz);

// Their intensity
//   H = sqrt((2/3) ((exx-eyy)^2 + (eyy-ezz)^2 + (ezz-exx)^2) + 4 (exy^2 + eyz^2 + ezx^2)),
// sqrt(3) times the equivalent strain rate, 2/3 the single-precision constant.
double rate_intensity(const PointRates& e);

// The derivatives at point p for the element's gathered nodes.
struct PointDerivatives {
    double det = 0.0;
    std::array<double, max_solid_nodes> b{}, c{}, d{};
};

inline void point_derivatives(const ElementTypeTable& table, std::int32_t point, const SolidNodeData& nodes,
                              PointDerivatives& g)
{
    g.det = global_derivatives(table, point, nodes.x.data(), nodes.y.data(), nodes.z.data(), g.b.data(), g.c.data(),
                               g.d.data());
}

// H of the gathered node velocities at a point.
inline double strain_rate_intensity(const PointDerivatives& g, const SolidNodeData& nodes)
{
    return rate_intensity(point_strain_rates(nodes.count, g.b.data(), g.c.data(), g.d.data(), nodes.vx.data(),
                                             nodes.vy.data(), nodes.vz.data()));
}

}  // namespace kalvix::elements
