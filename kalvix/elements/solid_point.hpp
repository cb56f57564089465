// What the solid element routines share inside the library: the element
// system as a 1-based column-major matrix, the node codes as code families,
// the node data and contact faces of one element, and the global
// shape-function derivatives and strain rates at one integration point (the
// mechanical and heat elements and the element rates of the rheology).
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/model/mesh3d.hpp"

#include "platform/accessor.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kalvix::elements {

inline constexpr int max_solid_nodes = 15;

// An n x n element matrix stored by columns, entries (i, j) from 1.
class ElementMatrixView {
public:
    ElementMatrixView(double* data, std::int32_t n) : data_(data), n_(n) {}
    PLATFORM_ACCESSOR double& operator()(std::int32_t i, std::int32_t j) const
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

// The nodes whose normal velocity the normal penalty of the contact term
// holds at zero: the contact nodes (code 9, 73), and the wall of the extruded
// profile, the free-surface nodes of code 1 (65) above the profile end.  The
// mesh of the steady flow is fixed, so the flow must not cross that wall any
// more than the tool's; the profile end itself (z <= profile_end + 1e-4, as
// the rheology's end rule has it), where the material leaves, stays free.
bool holds_normal_velocity(std::int8_t code, double z, double profile_end);

// The size scale of that penalty for an element whose first six nodes span
// dx, dy, dz along the axes: 1/dx^2 + 1/dy^2 + 1/dz^2 (a span of 0 counts
// for none).  The penalty of a node is its viscosity times the element's
// volume, the surface value and this scale, so that it stands to the
// element's own viscous stiffness (viscosity times volume over the square of
// its size) as the surface value does, whatever the size of the element:
// held by a penalty of the volume alone, a wall of elements a few tenths of a
// millimetre wide (a thin-walled profile, the thin layer below the die) let
// the flow through by several per cent.
double normal_penalty_scale(const double* x, const double* y, const double* z);

// The factor by which that penalty grows with the pressure on the node:
// |mean stress| / flow stress (the flow stress being the shear yield stress
// k), and 1 where the mean stress is below k in size, the flow stress not
// above 0, or either not a finite number.  The penalty resists the normal
// velocity as the element's viscous stiffness resists the flow, so the
// velocity it lets through grows with the stress that pushes the node on the
// tool, which the material's viscosity does not follow: a die whose face
// carries the back pressure of a die below it (the upper die of two over a
// small profile, mean stress -9.5 k) let 1.4 % of the ram's flux through
// the contact nodes of its rounded edge, against none through the same die
// unrounded, whose face and edge their codes hold; grown by the ratio the
// penalty let 0.2 % through.
double normal_penalty_pressure_factor(double mean_stress, double flow_stress);

// Whether a wedge lies on a die's rounded edge: the corners of its lower or
// of its upper face (z of corners 1..6) do not share one z within 0.001, as
// only the die shaping leaves them.  Such a wedge holds its contact nodes by
// the penalty scaled by its size whatever the process type: the rounding's
// wedges are a few tenths of a millimetre in size, and under the penalty of
// their volume the flow left through the rounding.
bool rounded_edge_wedge(const double* z);

// The height up to which a model holds its walls by the rules of a single
// die: the penalty above scaled by the element's size (an element whose
// lowest corner lies at or below it) and the node normals of NORM_NDS along
// the flux weights of their faces (a node at or below it).  Single dies
// (process types 1, 2, 5, 8) hold every wall so; two dies one after the other
// (3, 4, 6) the lower die's face and the profile below it, and separate
// sections (7, 9) their die's face and the strands below it, up to
// `lower_die_plane` + 0.05 mm (the die-plane tolerance of NORM_NDS).  Above
// that plane, the middle zone's wall, the upper die's face and the container
// keep the penalty of the element's volume and the normals of the face
// angles: the rules of a single die over the whole model of two dies cost a
// middle zone of r 5.5 mm 2.6 % of the flux (1.9 % under its own).  At the
// lower die alone they bring an angle and a channel through two dies from
// -2.5 % and -3.6 % to within 1 %.  Held by the mean of their face normals
// and the penalty of their volume, the rims of the strands' openings let
// their flow out through the die face's triangles next to them, whose
// middle nodes on the rim carry a third of each triangle: two strands r 2.5
// from a container r 10 at a billet zone of 10 mm carried 1.3 % less than
// the ram (5.6, 2.9 and 3.6 % less at 10, 20 and 40 mm where their contours
// had 48 points); the normals alone or the penalty alone leave 1.2 % and
// 1.1 %, both together 0.1 % (0.15, 0.26 and 0.25 %).
inline constexpr double whole_model_walls = 1.0e30;
double single_die_wall_top(std::int32_t process_type, double lower_die_plane);

// The velocity components (0 x, 1 y, 2 z) that a node code prescribes, the
// same on the direct and the iterative path (which differ in the values):
//   2, 12: y, z   3: x, z   4: x, y   5, 11: x   6: y   7: z   8, 10: x, y, z
// and none for 0, 1, 9, 13 to 63 and the negative codes.
struct PrescribedComponents {
    std::array<bool, 3> fixed{};
};
constexpr PrescribedComponents prescribed_components(std::int8_t code)
{
    switch (code_family(code)) {
    case 2:
    case 12: return {{false, true, true}};
    case 3: return {{true, false, true}};
    case 4: return {{true, true, false}};
    case 5:
    case 11: return {{true, false, false}};
    case 6: return {{false, true, false}};
    case 7: return {{false, false, true}};
    case 8:
    case 10: return {{true, true, true}};
    default: return {};
    }
}

// Codes 4, 7, 8, 9, 10 (+64): the face nodes that exchange heat with the
// tool.
constexpr bool heat_exchange_code(std::int8_t code)
{
    const int f = code_family(code);
    return f == 4 || f == 7 || f == 8 || f == 9 || f == 10;
}

// Transfer coefficient and outside temperature of a face on the free surface,
// which exchanges heat with the air.
inline constexpr double air_transfer = 150.0;
inline constexpr double air_temperature = 50.0;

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

// The deviatoric viscous blocks of an incompressible viscous element at one
// point, for every pair of its m nodes (rows and columns a, m + a, 2m + a):
//   muW (c43 b_a b_b + c_a c_b + d_a d_b)   at (x_a, x_b),
//   muW (c_a b_b - c23 b_a c_b)            at (x_a, y_b), and so on,
// b, c, d the x, y, z derivatives; c43 and c23 the factors 4/3 and 2/3 in the
// precision the element writes them.  Each product pair is formed alike for an
// entry and its transpose, so the blocks come out exactly symmetric.
void add_viscous_blocks(const ElementMatrixView& K, std::int32_t m, const PointDerivatives& g, double muW, double c43,
                        double c23);

// The coupling of the velocity divergence with the c vertex pressures (rows
// and columns 3m + q) at point p: W (b, c, d)_a L_q(p) and its transpose,
// L_q the linear vertex functions of the table.
void add_pressure_coupling(const ElementMatrixView& K, std::int32_t m, std::int32_t c, const PointDerivatives& g,
                           double W, const ElementTypeTable& table, std::int32_t p);

// H of the gathered node velocities at a point.
inline double strain_rate_intensity(const PointDerivatives& g, const SolidNodeData& nodes)
{
    return rate_intensity(point_strain_rates(nodes.count, g.b.data(), g.c.data(), g.d.data(), nodes.vx.data(),
                                             nodes.vy.data(), nodes.vz.data()));
}

}  // namespace kalvix::elements
