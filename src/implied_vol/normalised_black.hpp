#pragma once

#include <cmath>

#include "implied_vol/special_functions.hpp"

// The normalised Black function b(x, s): the undiscounted call price divided
// by √(F·K), as a function of x = ln(F/K) ≤ 0 and s = σ·√T > 0. With
// h = x/s and t = s/2, b = Φ(h + t)·e^(x/2) − Φ(h − t)·e^(−x/2), and its vega
// is b′(s) = exp(−(h² + t²)/2)/√(2π).
namespace cpp_core::implied_vol {

// ε^(1/16), the fourth of the successive square roots of the machine epsilon.
inline constexpr double kEpsilonRoot16 = 0.10511205190671433;

// b(x, s) = exp(log_scale)·mantissa, with log_scale = ln b′(s) and so
// mantissa = b/b′: usable where b itself underflows.
struct SplitPrice {
    double log_scale;
    double mantissa;
};

// The derivative ratios of b with respect to s that the solver's steps use.
struct VegaRatios {
    double eta2;  // b″/b′ = h²/s − s/4
    double rho;   // 3h²/s²
    double eta3;  // b‴/b′ = η₂² − 3h²/s² − 1/4
};

// A(h, t) for h < −13, with b = exp(−(h² + t²)/2)/√(2π)·A: the Mills-ratio
// expansion of b, truncated at an order that shrinks as −h − t grows.
double asymptotic_series(double h, double t) noexcept;

// S(h, t) for h ≤ 0, with b = exp(−(h² + t²)/2)/√(2π)·S: the expansion of b
// in powers of t².
double short_time_series(double h, double t) noexcept;

// b(x, s) from erfc and erfcx, never negative.
double erfc_form_price(double x, double s) noexcept;

// The regime choice and the derivative factors below are inline so that the
// solver's steps, which evaluate b and its derivatives at the same s, share
// h = x/s and t = s/2 with them instead of dividing again.

enum class Regime { kAsymptotic, kShortTime, kDirect };

// The asymptotic regime holds where h < −13 and h + t < c_a.
inline constexpr double kAsymptoticBound = (2 * kEpsilonRoot16 + 0.5) - 13;
static_assert(kAsymptoticBound == -12.28977589618657);
inline constexpr double kShortTimeBound = 4 * kEpsilonRoot16;
static_assert(kShortTimeBound == 0.4204482076268573);

}  // namespace cpp_core::implied_vol

CPP_CORE_LANES_BEGIN

// The regimes, b′ and b on a double or on lanes (see common/lanes.hpp).
namespace cpp_core::generic {

// Each test is a plain ordered comparison, so NaN arguments fall through to
// the direct form.
template <class V>
auto asymptotic_regime(const V& x, const V& s, const V& t) noexcept {
    return lanes::both(x < -13 * s, (t - implied_vol::kAsymptoticBound) * s + x < 0);
}

template <class V>
auto short_time_regime(const V& x, const V& s) noexcept {
    return (s - implied_vol::kShortTimeBound) * s - x / (-13) < 0;
}

template <class V>
V vega(const V& h, const V& t) noexcept {
    return lanes::exp((h * h + t * t) * (-0.5)) * implied_vol::kInvSqrt2Pi;
}

template <class V>
V short_time_series(const V& h, const V& t) noexcept {
    const V y = mills_companion(h);
    const V a = h * h;
    const V w = t * t;
    // Multiplying by the rounded reciprocals of the denominators rather than
    // dividing keeps six divisions off the divider that the solver waits on.
    const V t1 = ((a + 3) * y - 1) * (1.0 / 3);
    const V t2 = (((a + 10) * a + 15) * y - (a + 7)) * (1.0 / 60);
    const V t3 = ((((a + 21) * a + 105) * a + 105) * y - ((a + 18) * a + 57)) * (1.0 / 2520);
    const V t4 = (((((a + 36) * a + 378) * a + 1260) * a + 945) * y -
                  (((a + 33) * a + 285) * a + 561)) *
                 (1.0 / 181440);
    const V t5 = ((((((a + 55) * a + 990) * a + 6930) * a + 17325) * a + 10395) * y -
                  ((((a + 52) * a + 840) * a + 4680) * a + 6555)) *
                 (1.0 / 19958400);
    const V t6 =
        (((((((a + 78) * a + 2145) * a + 25740) * a + 135135) * a + 270270) * a + 135135) * y -
         (((((a + 75) * a + 1926) * a + 20370) * a + 82845) * a + 89055)) *
        (1.0 / 3113510400);
    return t * (2 * y + w * (t1 + w * (t2 + w * (t3 + w * (t4 + w * (t5 + w * t6))))));
}

template <class V>
V erfc_form_price(const V& x, const V& s) noexcept {
    constexpr double kCut = 0.46875;
    const V t = 0.5 * s;
    const V h = x / s;
    const V q1 = (t + h) * (-kInvSqrt2);
    const V q2 = (h - t) * (-kInvSqrt2);
    // From 0.46875 up, erfc(q)·e^(±x/2) is formed as erfcx(q)·G: one Gaussian
    // factor in place of two exponentials that would underflow or overflow.
    // Taken only where an arm needs it.
    const auto gaussian = [&] { return lanes::exp((t * t + h * h) * (-0.5)); };
    const V difference = lanes::choose(
        q1 < kCut,
        [&] {
            const V second = lanes::choose(
                q2 < kCut, [&] { return erfc_rational(q2) * lanes::exp(-0.5 * x); },
                [&] { return erfcx_rational(q2) * gaussian(); });
            return erfc_rational(q1) * lanes::exp(0.5 * x) - second;
        },
        [&] {
            const V x1 = erfcx_rational(q1);
            return lanes::choose(
                q2 < kCut,
                [&] { return x1 * gaussian() - erfc_rational(q2) * lanes::exp(-0.5 * x); },
                [&] { return (x1 - erfcx_rational(q2)) * gaussian(); });
        });
    const V half = 0.5 * difference;
    return lanes::select(half < 0, lanes::splat<V>(0), half);
}

// b(x, s); underflows to 0 where b is below the smallest double. The
// asymptotic series, whose order depends on the argument, runs lane by lane.
template <class V>
V normalised_price(const V& x, const V& s) noexcept {
    const V t = 0.5 * s;
    const V h = x / s;
    return lanes::choose(
        asymptotic_regime(x, s, t),
        [&] {
            return vega(h, t) * lanes::each(
                                    [](double hj, double tj) {
                                        return implied_vol::asymptotic_series(hj, tj);
                                    },
                                    h, t);
        },
        [&] {
            return lanes::choose(
                short_time_regime(x, s), [&] { return vega(h, t) * short_time_series(h, t); },
                [&] { return erfc_form_price(x, s); });
        });
}

}  // namespace cpp_core::generic

CPP_CORE_LANES_END

namespace cpp_core::implied_vol {

inline Regime regime(double x, double s, double t) noexcept {
    if (generic::asymptotic_regime(x, s, t)) return Regime::kAsymptotic;
    if (generic::short_time_regime(x, s)) return Regime::kShortTime;
    return Regime::kDirect;
}

inline double vega(double h, double t) noexcept { return generic::vega(h, t); }

inline double normalised_price(double x, double s) noexcept {
    return generic::normalised_price(x, s);
}

// b(x, s) as a logarithmic scale and a mantissa.
inline SplitPrice normalised_price_split(double x, double s) noexcept {
    const double t = 0.5 * s;
    const double h = x / s;
    const double log_scale = -kLogSqrt2Pi - (h * h + t * t) * 0.5;
    switch (regime(x, s, t)) {
        case Regime::kAsymptotic:
            return {log_scale, asymptotic_series(h, t)};
        case Regime::kShortTime:
            return {log_scale, short_time_series(h, t)};
        case Regime::kDirect:
            break;
    }
    return {log_scale, erfc_form_price(x, s) * std::exp(-log_scale)};
}

// exp(((s/2)² + (x/s)²)/2) = 1/(√(2π)·b′(s)).
inline double inverse_gaussian(double x, double s) noexcept {
    const double h = x / s;
    return std::exp(((0.5 * s) * (0.5 * s) + h * h) * 0.5);
}

inline VegaRatios vega_ratios(double x, double s) noexcept {
    const double h = x / s;
    const double h2_over_s = h * h / s;
    const double eta2 = h2_over_s - 0.25 * s;
    const double rho = h2_over_s / s * 3;
    return {eta2, rho, eta2 * eta2 - rho - 0.25};
}

}  // namespace cpp_core::implied_vol
