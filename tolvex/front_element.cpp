/*
 * Serves one element per call: FRONT_ELEMENT clears the matrix and right-hand side, has
 * EQ_NUMBERING derive equation numbers from the shared connectivity, then passes both arrays to
 * ELEM_STIFF for kinds 1 and 3.
 */
#include "tolvex/front_element.hpp"

#include "tolvex/element_stiffness.hpp"
#include "tolvex/module_data.hpp"

namespace tolvex {

void EQ_NUMBERING(std::int32_t* eq, int nn, int nodes, int pnodes, int /*ne*/, int element, int ndof, int kind)
{
    const auto& conn = data().f.elem_conn;
    // Entries a kind does not write stay 0; ndof must still cover the fixed 15 or 12 writes of
    // kinds 1 and 3.
    for (int k = 0; k < ndof; ++k)
        eq[k] = 0;
    auto c = [&](int k) { return conn(k, element); };
    // Offsets take the entry's sign so the mark survives: with nn = 100, entry -7 gives -7, -107
    // and -207, while adding plain 100 would give 93.
    auto sign = [&](int k) { return c(k) < 0 ? -1 : 1; };
    if (kind == 1) {
        for (int k = 1; k <= 6; ++k) {
            eq[k - 1] = c(k);
            eq[6 + k - 1] = c(k) + sign(k) * nn;
        }
        for (int k = 1; k <= pnodes; ++k)
            eq[12 + k - 1] = c(k) + sign(k) * 2 * nn;
    } else if (kind == 3) {
        for (int k = 1; k <= 6; ++k) {
            eq[k - 1] = c(k);
            eq[6 + k - 1] = c(k) + sign(k) * nn;
        }
    } else if (kind == 2) {
        for (int k = 1; k <= nodes; ++k)
            eq[k - 1] = c(k);
    }
}

int FRONT_ELEMENT(int ndof, int element, std::int32_t* eq, int kind, double* K, double* F)
{
    for (int i = 0; i < ndof * ndof; ++i)
        K[i] = 0.0;
    for (int i = 0; i < ndof; ++i)
        F[i] = 0.0;
    const ModuleData& d = data();
    switch (kind) {
    case 1:
        EQ_NUMBERING(eq, d.sizes.nn, 6, 3, d.sizes.ne, element, ndof, kind);
        ELEM_STIFF(element, K, F, ndof);
        break;
    case 3:
        EQ_NUMBERING(eq, d.sizes.nn, 6, 0, d.sizes.ne, element, ndof, kind);
        ELEM_STIFF(element, K, F, ndof);
        break;
    case 2:
        EQ_NUMBERING(eq, d.sizes.nn, d.rule.nnodes, 0, d.sizes.ne, element, ndof, kind);
        break;
    // Any other kind leaves eq untouched, with K and F zero.
    default:
        break;
    }
    return 0;
}

}  // namespace tolvex
