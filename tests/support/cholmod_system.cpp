/*
 * Solves a symmetric positive-definite system through CHOLMOD's C interface. The constructor
 * copies the matrix; analyse, factorise and solve must then run in that order, as each works on
 * the factor the step before left in State. One cholmod_common serves all the calls of an object.
 */
#include "support/cholmod_system.hpp"

#include <cholmod.h>

#include <algorithm>
#include <stdexcept>

namespace testing_support {

struct CholmodSystem::State {
    cholmod_common common{};
    cholmod_sparse* a = nullptr;
    cholmod_factor* l = nullptr;
    std::int32_t n = 0;
};

CholmodSystem::CholmodSystem(const LowerCsc& a) : s_(std::make_unique<State>())
{
    cholmod_start(&s_->common);
    s_->n = a.n;
    const auto n = static_cast<std::size_t>(a.n);
    // The matrix is sorted and packed, and the -1 says that only the lower triangle is stored.
    s_->a = cholmod_allocate_sparse(n, n, a.values.size(), true, true, -1, CHOLMOD_REAL, &s_->common);
    if (!s_->a)
        throw std::runtime_error("CholmodSystem: matrix not allocated");
    std::copy(a.colPtr.begin(), a.colPtr.end(), static_cast<int*>(s_->a->p));
    std::copy(a.rowIdx.begin(), a.rowIdx.end(), static_cast<int*>(s_->a->i));
    std::copy(a.values.begin(), a.values.end(), static_cast<double*>(s_->a->x));
}

CholmodSystem::~CholmodSystem()
{
    // The common goes last, because freeing the factor and the matrix still needs it. A factor
    // that is still null is accepted.
    cholmod_free_factor(&s_->l, &s_->common);
    cholmod_free_sparse(&s_->a, &s_->common);
    cholmod_finish(&s_->common);
}

void CholmodSystem::analyse()
{
    // Releases the factor of an earlier analysis, so that a repeated call does not leak it.
    cholmod_free_factor(&s_->l, &s_->common);
    s_->l = cholmod_analyze(s_->a, &s_->common);
    if (!s_->l)
        throw std::runtime_error("CholmodSystem: analysis failed");
}

bool CholmodSystem::factorise()
{
    // The return value alone is not enough: for a matrix that is not positive definite CHOLMOD can
    // return true, with the status changed and minor at the failing column. A complete factor has
    // minor equal to n.
    return cholmod_factorize(s_->a, s_->l, &s_->common) && s_->common.status == CHOLMOD_OK &&
           s_->l->minor == static_cast<std::size_t>(s_->n);
}

std::vector<double> CholmodSystem::solve(const std::vector<double>& b)
{
    const auto n = static_cast<std::size_t>(s_->n);
    cholmod_dense* rhs = cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, &s_->common);
    std::copy(b.begin(), b.end(), static_cast<double*>(rhs->x));
    cholmod_dense* x = cholmod_solve(CHOLMOD_A, s_->l, rhs, &s_->common);
    std::vector<double> out(static_cast<const double*>(x->x), static_cast<const double*>(x->x) + n);
    cholmod_free_dense(&x, &s_->common);
    cholmod_free_dense(&rhs, &s_->common);
    return out;
}

double CholmodSystem::factor_entries() const
{
    return s_->common.lnz;
}

bool CholmodSystem::supernodal() const
{
    return s_->l && s_->l->is_super;
}

std::vector<double> CholmodSystem::solution(const LowerCsc& a, const std::vector<double>& b)
{
    CholmodSystem system(a);
    system.analyse();
    if (!system.factorise())
        throw std::runtime_error("CholmodSystem: matrix not positive definite");
    return system.solve(b);
}

}  // namespace testing_support
