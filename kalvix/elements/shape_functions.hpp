// Quadratic shape functions of the solid elements at one local point.
//
// DSHAPE_WEDGE15 and DSHAPE_TETRA10 write the values N_i and the three local
// derivatives dN_i/dxi1, dN_i/dxi2, dN_i/dxi3 of every node of the element into
// column ip of four node x np arrays (column by column, as Matrix1 stores
// them), and nothing else.  Note the order: the values come first, then the
// derivatives, while the tables keep the derivatives ahead of the values.
//
// All stored coordinates of the point are used as they stand (the dependent
// coordinate is not recomputed), so a point whose coordinates do not sum to 1
// is evaluated without correction.  The derivative along xi1 or xi2 is the
// partial derivative along L1 or L2 less the one along the dependent coordinate
// (L3 of the wedge, L4 of the tetrahedron, for xi3 too); the wedge's xi3 is z.
//
// TRI6_SHAPE does the same for the 6-node triangle (dxi3 is zero).
#pragma once

#include "kalvix/elements/element_tables.hpp"

#include <cstdint>

namespace kalvix::elements {

// 15-node wedge: arrays of 15 x np.
void DSHAPE_WEDGE15(const LocalPoint& point, std::int32_t ip, std::int32_t np, double* shape, double* dshape_1,
                    double* dshape_2, double* dshape_3);

// 10-node tetrahedron: arrays of 10 x np.
void DSHAPE_TETRA10(const LocalPoint& point, std::int32_t ip, std::int32_t np, double* shape, double* dshape_1,
                    double* dshape_2, double* dshape_3);

// 6-node triangle: arrays of 6 x np, from the stored L1, L2, L3.
void TRI6_SHAPE(const LocalPoint& point, std::int32_t ip, std::int32_t np, double* shape, double* dshape_1,
                double* dshape_2, double* dshape_3);

}  // namespace kalvix::elements
