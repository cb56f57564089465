#include "kalvix/solvers/sgs_cg_kernel.hpp"

#include "kalvix/solvers/solver_support.hpp"
#include "platform/text_format.hpp"

#include <cassert>
#include <cmath>
#include <string>

namespace kalvix::solvers {

std::string_view sgs_cg_instance(SgsCgStop variant)
{
    return variant == SgsCgStop::residual ? "modSGSCGHeat" : "modSGSCG";
}

namespace {

// 1-based views of the kernel's arrays.
template <class T>
struct From1 {
    T* p;
    T& operator()(std::int32_t i) const { return p[i - 1]; }
};
template <class T>
From1<T> from1(std::span<T> s)
{
    return From1<T>{s.data()};
}

// The non-zero diagonals must all have one sign: positive for a positive
// definite matrix, negative for a negative definite one (the heat system of
// wedges whose Jacobian determinant is negative, as the sweep numbers them),
// on which the recurrences run unchanged, rho and delta both turning sign.  A
// diagonal 0.0 is allowed only in a row that stands apart (only zeros in its
// row and column), which the sweeps leave out.
void check_diagonal(SgsCgStop variant, std::int32_t n, From1<const std::int32_t> sub, From1<const double> a)
{
    auto stop = [&](std::int32_t i) {
        STOP_MSG(platform::TextLine().a(" ").a(sgs_cg_instance(variant)).a("->klsgsc: ALnz(i).LE.0, i =").i(i, 10).str());
    };
    bool any_zero = false;
    double sign = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (a(i) == 0.0)
            any_zero = true;
        else if (sign == 0.0 && (a(i) > 0.0 || a(i) < 0.0))
            sign = a(i) > 0.0 ? 1.0 : -1.0;
        else if (!(sign * a(i) > 0.0))
            stop(i);
    }
    if (!any_zero)
        return;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t k = sub(i); k < sub(i + 1); ++k) {
            if (a(k) == 0.0)
                continue;
            if (a(i) == 0.0)
                stop(i);
            if (a(sub(k)) == 0.0)
                stop(sub(k));
        }
}

}  // namespace

void klsgsc(SgsCgStop variant, std::int32_t maxIt, std::int32_t n, std::span<const std::int32_t> ALnzSub,
            std::span<const double> ALnz, std::span<double> x_, std::span<const double> b_, std::span<double> r_,
            std::span<double> q_, std::span<double> p_, std::span<double> z_, std::span<double> dx_, double& resErr,
            std::int32_t& itCount)
{
    assert(n >= 0 && ALnzSub.size() >= static_cast<std::size_t>(n) + 1);
    assert(ALnzSub[0] == n + 2 && ALnz.size() + 1 >= static_cast<std::size_t>(ALnzSub[static_cast<std::size_t>(n)]));
    assert(x_.size() >= static_cast<std::size_t>(n) && b_.size() >= static_cast<std::size_t>(n));
    assert(r_.size() >= static_cast<std::size_t>(n) && q_.size() >= static_cast<std::size_t>(n));
    assert(p_.size() >= static_cast<std::size_t>(n) && z_.size() >= static_cast<std::size_t>(n));
    assert(dx_.size() >= static_cast<std::size_t>(n));
    const auto sub = from1(ALnzSub);
    const auto a = from1(ALnz);
    const auto x = from1(x_);
    const auto b = from1(b_);
    const auto r = from1(r_);
    const auto q = from1(q_);
    const auto p = from1(p_);
    const auto z = from1(z_);
    const auto dx = from1(dx_);
    const double tolerance = resErr;

    check_diagonal(variant, n, sub, a);

    // r := b - (D + L^T) x.
    for (std::int32_t i = 1; i <= n; ++i)
        r(i) = b(i) - a(i) * x(i);
    for (std::int32_t i = 1; i <= n; ++i) {
        p(i) = 0.0;
        q(i) = 0.0;
        const double xi = x(i);
        for (std::int32_t k = sub(i); k < sub(i + 1); ++k)
            r(sub(k)) -= a(k) * xi;
    }
    double beta = 0.0;
    double rhoOld = 0.0;
    float f = 0.0f;
    itCount = 1;

    for (std::int32_t iteration = 1; iteration <= maxIt; ++iteration) {
        // Forward sweep: (D + L) z = r - L x, the true residual.
        for (std::int32_t i = 1; i <= n; ++i) {
            double s = r(i);
            for (std::int32_t k = sub(i); k < sub(i + 1); ++k) {
                const std::int32_t j = sub(k);
                s -= a(k) * (x(j) + z(j));
            }
            z(i) = a(i) != 0.0 ? s / a(i) : 0.0;
        }
        // rho = z^T D z; z := D z.
        double rho = 0.0;
        for (std::int32_t i = 1; i <= n; ++i) {
            const double t = z(i);
            z(i) = t * a(i);
            rho += t * z(i);
        }
        if (rho == 0.0) {
            // The current x solves the system: no step to take.
            itCount -= 1;
            f = 0.0f;
            break;
        }
        if (itCount > 1)
            beta = rho / rhoOld;
        rhoOld = rho;
        for (std::int32_t i = 1; i <= n; ++i)
            q(i) = beta * q(i) + z(i);
        // Backward sweep: (D + L^T) z = z in place; p := z + beta p, with
        // q = (D + L^T) p kept, delta = p^T A p.
        double delta = 0.0;
        for (std::int32_t i = n; i >= 1; --i) {
            const double t = a(i) != 0.0 ? z(i) / a(i) : 0.0;
            z(i) = t;
            for (std::int32_t k = sub(i); k < sub(i + 1); ++k)
                z(sub(k)) -= t * a(k);
            p(i) = beta * p(i) + z(i);
            delta += (2.0 * q(i) - a(i) * p(i)) * p(i);
        }
        const double alpha = rhoOld / delta;
        double sumDx = 0.0;
        double sumX = 0.0;
        for (std::int32_t i = 1; i <= n; ++i) {
            dx(i) = alpha * p(i);
            x(i) = x(i) + alpha * p(i);
            r(i) = r(i) - alpha * q(i);
            sumDx += dx(i) * dx(i);
            sumX += x(i) * x(i);
        }

        bool tested = true;
        if (variant == SgsCgStop::residual) {
            float sum = 0.0f;  // the squares in full precision, the sum in 32 bits
            for (std::int32_t i = 1; i <= n; ++i) {
                double ri = r(i);
                for (std::int32_t k = sub(i); k < sub(i + 1); ++k)
                    ri -= a(k) * x(sub(k));
                sum = static_cast<float>(static_cast<double>(sum) + ri * ri);
            }
            f = std::sqrt(sum);
        } else if (sumX <= 0.0) {
            tested = false;
        } else {
            f = static_cast<float>(std::sqrt(sumDx / sumX));
        }
        if (tested) {
            if (std::isnan(f))
                STOP_MSG(platform::TextLine()
                             .a(" ")
                             .a(sgs_cg_instance(variant))
                             .a("->klsgsc: resErr is not a number, itCount =")
                             .i(itCount, 10)
                             .str());
            if (static_cast<double>(f) < tolerance)
                break;
        }
        itCount += 1;
    }

    // r := r - L x: the true residual b - A x.
    for (std::int32_t i = 1; i <= n; ++i) {
        double ri = r(i);
        for (std::int32_t k = sub(i); k < sub(i + 1); ++k)
            ri -= a(k) * x(sub(k));
        r(i) = ri;
    }
    resErr = static_cast<double>(f);
}

}  // namespace kalvix::solvers
