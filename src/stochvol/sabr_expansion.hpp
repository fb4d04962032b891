#pragma once

#include <cmath>
#include <limits>

#include "stochvol/sabr_dual.hpp"

// Hagan, Kumar, Lesniewski and Woodward (2002), "Managing Smile Risk",
// Wilmott: the SABR model's Black (eq. 2.17) and normal (eq. B.69)
// implied-volatility expansions, as templates on double and SabrDual.
namespace cpp_core {

inline constexpr double kSabrMaxCorrelation = 0.9999;
inline constexpr double kSabrAtTheMoney = 1e-07;  // |F - K| below it: the at-the-money form
inline constexpr double kSabrSmallZ = 1e-07;
inline constexpr double kSabrVolFloor = 0.0001;  // where the fixed kernel floors the Black vol

namespace sabr_detail {

using std::exp;
using std::expm1;
using std::log;
using std::log1p;
using std::pow;
using std::sqrt;

template <class R>
R clamped_correlation(const R& rho) {
    if (value_of(rho) > kSabrMaxCorrelation) return R(kSabrMaxCorrelation);
    if (!(value_of(rho) > -kSabrMaxCorrelation)) return R(-kSabrMaxCorrelation);  // NaN too
    return rho;
}

// z / x(z), x(z) = log((sqrt(1 - 2rz + z^2) + z - r) / (1 - r)), as the
// fixed kernel has always computed it (1 below |z| = 1e-7).
template <class R>
R black_z_over_x(const R& z, const R& r) {
    if (!(std::fabs(value_of(z)) >= kSabrSmallZ)) return one_plus_slope(-0.5 * r * z);
    const R q = (1.0 - ((r + r) * z)) + (z * z);
    const R root = sqrt(q);
    // For z - r far below zero, sqrt(q) + z - r cancels to nothing; the
    // conjugate form (1 + r) / (sqrt(q) - z + r) is the same number without
    // the cancellation.
    const R x = (value_of(z - r) < -1.0) ? log((1.0 + r) / ((root - z) + r))
                                         : log(((root + z) - r) / (1.0 - r));
    return z / x;
}

// The same ratio to full precision near z = 0 as well: the argument of
// log is 1 + u with u = z (sqrt(q) + 1 + z - 2r) / ((sqrt(q) + 1)(1 - r)),
// free of cancellation where the conjugate form is not needed.
template <class R>
R accurate_z_over_x(const R& z, const R& r) {
    if (value_of(z) == 0.0) return one_plus_slope(-0.5 * r * z);
    const R q = (1.0 - ((r + r) * z)) + (z * z);
    const R root = sqrt(q);
    if (value_of(z - r) < -1.0) return z / log((1.0 + r) / ((root - z) + r));
    const R above = root + 1.0;
    const R u = z * ((above + z) - (r + r)) / (above * (1.0 - r));
    // Beyond |u| = 1/2, log(1 + u) loses at most two or three ulps to the
    // rounding of 1 + u, and costs far less than log1p.
    return z / (std::fabs(value_of(u)) < 0.5 ? log1p(u) : log(1.0 + u));
}

// expm1(y) / y, 1 at y = 0, from expm1_y = expm1(y).
inline double relative_growth(double y, double expm1_y) { return y == 0.0 ? 1.0 : expm1_y / y; }

inline SabrDual relative_growth(const SabrDual& y, const SabrDual& expm1_y) {
    const double v = y.value, e = expm1_y.value;
    // (y e^y - expm1(y)) / y^2 loses everything near 0, where the series serves.
    const double d = std::fabs(v) < 1e-3 ? 0.5 + v * (1.0 / 3.0 + v / 8.0)
                                         : (v * (1.0 + e) - e) / (v * v);
    return chain(relative_growth(v, e), d, y);
}

}  // namespace sabr_detail

// The terms of Hagan's Black expansion that depend on the forward, the
// strike and beta alone. A fit with beta fixed computes them once per quote
// (G = double); elsewhere they are computed with the rest, in G = R.
template <class G>
struct SabrBlackTerms {
    double F, K, L;  // L = log(F / K)
    bool at_the_money;
    G m, P, FKm;  // 1 - beta, (F K)^(m/2), (F K)^m
    G Fm;         // F^m, at the money only
    G D;          // 1 + m^2 L^2 / 24 + m^4 L^4 / 1920, away from it only
};

template <class G>
SabrBlackTerms<G> sabr_black_terms(double F, double K, const G& beta) {
    using namespace sabr_detail;
    SabrBlackTerms<G> q{F, K, std::log(F / K), std::fabs(F - K) < kSabrAtTheMoney, 1.0 - beta,
                        G(), G(), G(), G()};
    q.P = pow(F * K, q.m * 0.5);
    q.FKm = pow(F * K, q.m);
    if (q.at_the_money) {
        q.Fm = pow(F, q.m);
    } else {
        q.D = ((pow(q.m, 2.0) / 24.0) * std::pow(q.L, 2.0) + 1.0) +
              (pow(q.m, 4.0) / 1920.0) * std::pow(q.L, 4.0);
    }
    return q;
}

// Hagan's Black volatility with rho clamped to +-0.9999, neither checked nor
// floored: the fixed kernel's operations, in its order.
template <class R, class G>
R sabr_black_expansion(const SabrBlackTerms<G>& q, double T, const R& alpha, const R& beta,
                       const R& rho, const R& nu) {
    using namespace sabr_detail;
    const R r = clamped_correlation(rho);
    const R t1 = pow(q.m * alpha, 2.0) / (q.FKm * 24.0);
    const R t2 = (((r * beta) * nu) * alpha) / (q.P * 4.0);
    const R t3 = ((2.0 - (r * 3.0) * r) * nu * nu) / 24.0;
    const R B = ((t1 + t2) + t3) * T + 1.0;

    if (q.at_the_money) return (alpha / q.Fm) * B;

    const R z = ((nu / alpha) * q.P) * q.L;
    const R zeta = black_z_over_x(z, r);
    return ((alpha / (q.D * q.P)) * zeta) * B;
}

template <class R>
R sabr_black_expansion(double F, double K, double T, const R& alpha, const R& beta,
                       const R& rho, const R& nu) {
    return sabr_black_expansion(sabr_black_terms(F, K, beta), T, alpha, beta, rho, nu);
}

// The terms of Hagan's normal expansion (eq. B.69) that depend on the
// forward, the strike and beta alone, as for the Black one.
template <class G>
struct SabrNormalTerms {
    double F, K;
    G mid_m;     // Fm^(1-beta), Fm = sqrt(F K)
    G first;     // K^beta g(L) / g((1 - beta) L), g(y) = expm1(y) / y, L = log(F / K)
    G mid_beta;  // Fm^beta = Fm / Fm^(1-beta)
};

// e = expm1((1 - beta) L) gives both g((1 - beta) L) and
// Fm^(1-beta) = K^(1-beta) sqrt(1 + e): one power for K^beta and both.
// Below (1 - beta) L = -1, 1 + e would round off the digits of its small
// value: there the square root is exp((1 - beta) L / 2).
template <class G>
SabrNormalTerms<G> sabr_normal_terms(double F, double K, const G& beta) {
    using namespace sabr_detail;
    const double L = std::log(F / K);
    const G m = 1.0 - beta;
    const G Km = pow(K, m);
    const G mL = m * L;
    const G e = expm1(mL);
    const double gL = relative_growth(L, std::expm1(L));
    const G root_growth = value_of(mL) > -1.0 ? sqrt(1.0 + e) : exp(0.5 * mL);
    SabrNormalTerms<G> q{F, K, Km * root_growth, ((K / Km) * gL) / relative_growth(mL, e), G()};
    // sqrt(F) sqrt(K): F K itself may overflow or underflow.
    q.mid_beta = std::sqrt(F) * std::sqrt(K) / q.mid_m;
    return q;
}

// Hagan's normal volatility (eq. B.69), rho clamped as above:
//   alpha (F - K)(1 - beta) / (F^(1-beta) - K^(1-beta)) * zeta / x(zeta) * B,
//   zeta = nu / alpha (F - K) / Fm^beta, Fm = sqrt(F K),
//   B = 1 + T (-beta (2 - beta) alpha^2 / (24 Fm^(2-2beta))
//              + rho alpha nu beta / (4 Fm^(1-beta)) + (2 - 3 rho^2) nu^2 / 24).
// The first factor is written alpha K^beta g(L) / g((1 - beta) L), with
// g(y) = expm1(y) / y and L = log(F / K): no cancellation near the money or
// for beta near 1.
template <class R, class G>
R sabr_normal_expansion(const SabrNormalTerms<G>& q, double T, const R& alpha, const R& beta,
                        const R& rho, const R& nu) {
    using namespace sabr_detail;
    const R r = clamped_correlation(rho);
    const R scale = alpha * q.first;
    const R B = 1.0 + T * ((-(beta * (2.0 - beta)) * alpha * alpha / (24.0 * q.mid_m * q.mid_m) +
                            r * alpha * nu * beta / (4.0 * q.mid_m)) +
                           (2.0 - 3.0 * r * r) * nu * nu / 24.0);
    const R zeta = (nu / alpha) * (q.F - q.K) / q.mid_beta;
    return scale * accurate_z_over_x(zeta, r) * B;
}

template <class R>
R sabr_normal_expansion(double F, double K, double T, const R& alpha, const R& beta,
                        const R& rho, const R& nu) {
    return sabr_normal_expansion(sabr_normal_terms(F, K, beta), T, alpha, beta, rho, nu);
}

namespace sabr_detail {

// Whether SABR is defined at these inputs: F, K, T, alpha positive and
// finite, beta in [0, 1], rho in [-1, 1], nu finite and non-negative.
template <class R>
bool inputs_valid(double F, double K, double T, const R& alpha, const R& beta, const R& rho,
                  const R& nu) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double a = value_of(alpha), b = value_of(beta), r = value_of(rho), n = value_of(nu);
    return F > 0 && F < kInf && K > 0 && K < kInf && T > 0 && T < kInf && a > 0 && a < kInf &&
           b >= 0 && b <= 1 && r >= -1 && r <= 1 && n >= 0 && n < kInf;
}

// v where its value is finite and above `least`, else NaN.
template <class R>
R above_or_nan(const R& v, double least) {
    const double value = value_of(v);
    return value > least && value < std::numeric_limits<double>::infinity()
               ? v
               : R(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace sabr_detail

// The Black expansion where it is above the fixed kernel's floor (at the
// money: positive); NaN (in the value) otherwise and at invalid inputs.
template <class R, class G>
R sabr_black_or_nan(const SabrBlackTerms<G>& q, double T, const R& alpha, const R& beta,
                    const R& rho, const R& nu) {
    using namespace sabr_detail;
    if (!inputs_valid(q.F, q.K, T, alpha, beta, rho, nu)) return R(std::nan(""));
    return above_or_nan(sabr_black_expansion(q, T, alpha, beta, rho, nu),
                        q.at_the_money ? 0.0 : kSabrVolFloor);
}

template <class R>
R sabr_black_or_nan(double F, double K, double T, const R& alpha, const R& beta, const R& rho,
                    const R& nu) {
    // Checked first: the terms of invalid inputs would raise floating-point flags.
    if (!sabr_detail::inputs_valid(F, K, T, alpha, beta, rho, nu)) return R(std::nan(""));
    return sabr_black_or_nan(sabr_black_terms(F, K, beta), T, alpha, beta, rho, nu);
}

// The normal expansion where it is positive and finite; NaN otherwise.
template <class R, class G>
R sabr_normal_or_nan(const SabrNormalTerms<G>& q, double T, const R& alpha, const R& beta,
                     const R& rho, const R& nu) {
    using namespace sabr_detail;
    if (!inputs_valid(q.F, q.K, T, alpha, beta, rho, nu)) return R(std::nan(""));
    return above_or_nan(sabr_normal_expansion(q, T, alpha, beta, rho, nu), 0.0);
}

template <class R>
R sabr_normal_or_nan(double F, double K, double T, const R& alpha, const R& beta,
                     const R& rho, const R& nu) {
    // Checked first: the terms of invalid inputs would raise floating-point flags.
    if (!sabr_detail::inputs_valid(F, K, T, alpha, beta, rho, nu)) return R(std::nan(""));
    return sabr_normal_or_nan(sabr_normal_terms(F, K, beta), T, alpha, beta, rho, nu);
}

}  // namespace cpp_core
