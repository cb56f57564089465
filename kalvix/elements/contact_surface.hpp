// Area factors of the contact faces, and the count of surface nodes.
//
// The surface of a Mesh3D is made of contact faces (ContactFace, listed per
// element in its ElementContactList); the friction, contact and heat terms
// integrate over them with the face rules of the FaceRuleTable.  CALC_KON_EL
// gives every face point the area factor (array 13, ptMeasure) that turns a
// face-rule weight into an area:
//   factor = sqrt(|d x/d s1 x d x/d s2|^2 + 1e-5)
// with s1, s2 the two parameters of the face rule, so that the factors times
// the weights sum to the face's area.  With a, b, c the derivatives of the
// position along the element's local coordinates (wedge L1, L2, z;
// tetrahedron L1, L2, L3) at the point:
//   wedge faces 1, 2 (ends, parameters L1, L2)              a x b
//   wedge face 3 (L3 = 0: L1 = s, L2 = 1 - s, z = 2t - 1)    (a - b) x 2c
//   wedge face 4 (L2 = 0: L1 = s, L3 = 1 - s)               a x 2c
//   wedge face 5 (L1 = 0: L2 = s, L3 = 1 - s)               b x 2c
//   tetrahedron face 1 (L4 = 0, parameters L1, L2)          (a - c) x (b - c)
//   tetrahedron faces 2, 3, 4 (L3, L2, L1 = 0)              a x b, a x c, b x c
// The 1e-5 (single precision) keeps the factor of a degenerate face at about
// 0.00316, never 0.  CALC_KON_EL runs whenever the contact faces have been
// (re)built, right before EXTRUD_PAR.
//
// CALC_KON_EL and N_POV_NOD are entry points, declared in kalvix/exports.hpp.
//
// Fatal stops, naming the element and the contact face: a face type outside
// the element's faces (1..5 wedge, 1..4 tetrahedron), a ContactFace number
// outside 1..contCount, a ContactFace with fewer points than its face type.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"

#include <cstdint>

namespace kalvix::elements {

// Entry j of element e's contact-face list, checked as CALC_KON_EL and
// EXTRUD_PAR read it: the ContactFace, its face type and its point count (9 on
// a quadrilateral face of a wedge, else 7), with the point arrays first..last
// (1..14) that the caller writes long enough.  The fatal stops above name
// `routine`.
struct ListedFace {
    model::ContactFace* face = nullptr;
    std::int32_t number = 0;
    std::int32_t type = 0;
    std::int32_t points = 0;
};
ListedFace listed_face(model::Mesh3D& mesh, std::int32_t e, std::int32_t j, const char* routine, int first, int last);

}  // namespace kalvix::elements
