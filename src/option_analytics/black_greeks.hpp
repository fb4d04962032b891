#pragma once

#include <cmath>

#include "common/error_function.hpp"
#include "common/lanes.hpp"
#include "implied_vol/black_price.hpp"
#include "implied_vol/special_functions.hpp"

namespace cpp_core::option_analytics {

// The undiscounted Black price on the forward and its sensitivities: the
// first derivatives in F and K, and the Greeks. theta is −∂/∂T per year.
// V is double or lanes::Doubles.
template <class V>
struct Sensitivities {
    V price;
    V delta;       // ∂/∂F
    V dual_delta;  // ∂/∂K
    V gamma;       // ∂²/∂F²
    V vega;        // ∂/∂σ
    V theta;       // −∂/∂T
    V vanna;       // ∂²/∂F∂σ
    V volga;       // ∂²/∂σ²
    V forward_weight;  // F·delta
    V strike_weight;   // K·dual_delta
};
using BlackSensitivities = Sensitivities<double>;

// ln(F/K), keeping its relative precision near the money.
double log_moneyness(double F, double K) noexcept;

// The sensitivities at F and K > 0 with x = ln(F/K), T and σ ≥ 0, of an
// option whose price the caller has formed. Where σ√T = 0, the limits:
// delta and dual_delta step (±½ at the money), gamma is +∞ at the money and 0
// away from it, vega and vanna are F·√T/√(2π) and √T/(2√(2π)) at the money,
// theta is −∞ at the money for T = 0 < σ, and everything else is 0. Where
// σ√T = ∞, the price bound's: delta 1 (call) or 0 (put), dual_delta 0 or 1,
// the rest 0. The weights are the products, normal doubles where they are
// although a delta underflows (strikes many orders from the forward).
BlackSensitivities black_sensitivities(double F, double K, double x, double T, double sigma,
                                       bool put, double price) noexcept;

// black_price(F, K, T, σ, flag) and its Greeks; a put when flag < 0. All NaN
// where the price is NaN.
void black_greeks(double F, double K, double T, double sigma, double flag, double& price,
                  double& delta, double& gamma, double& vega, double& theta, double& vanna,
                  double& volga) noexcept;

}  // namespace cpp_core::option_analytics

CPP_CORE_LANES_BEGIN

namespace cpp_core::generic {

// c·Φ(z) for c > 0, given p = Φ(z): where p has underflowed, as
// exp(ln c − z²/2)·Φ(z)/φ(z)/√(2π), the Mills ratio Φ/φ = √(π/2)·erfcx(−z/√2).
template <class V>
V weighted_cdf(const V& c, const V& z, const V& p) noexcept {
    return lanes::choose(
        p >= implied_vol::kDblMin, [&] { return c * p; },
        [&] {
            return lanes::exp(lanes::log(c) - 0.5 * z * z - implied_vol::kLogSqrt2Pi) *
                   implied_vol::kSqrtPiOver2 * erfcx_rational(-z * kInvSqrt2);
        });
}

// black_sensitivities where 0 < s = σ√T < ∞, with root_T = √T; put is a
// bool or a lane mask.
template <class V, class Put>
option_analytics::Sensitivities<V> black_sensitivities_of_deviation(
    const V& F, const V& K, const V& x, const V& sigma, const V& root_T, const V& s,
    const Put& put, const V& price) noexcept {
    const V h = x / s;
    const V t = 0.5 * s;
    const V d1 = h + t;
    const V d2 = h - t;
    // F·φ(d₁) = K·φ(d₂) = √(FK)·e^(−(h² + t²)/2)/√(2π): symmetric in F and K
    // and free of the e^(±x/2) factors that overflow in the far wings. The
    // exponential is taken in two equal halves, each applied last, so that a
    // Greek that is a normal double stays one where the whole exponential
    // would underflow.
    const V half = lanes::exp((h * h + t * t) * (-0.25));
    const V root_density = lanes::sqrt(F) * lanes::sqrt(K) * implied_vol::kInvSqrt2Pi * half;
    const V root_vega = root_density * root_T;
    option_analytics::Sensitivities<V> out;
    out.price = price;
    // Φ of the side that is small, so that out-of-the-money deltas keep their
    // relative precision.
    const V z1 = lanes::select(put, -d1, d1);
    const V z2 = lanes::select(put, -d2, d2);
    const V p1 = normal_cdf(z1);
    const V p2 = normal_cdf(z2);
    const V sign = lanes::select(put, lanes::splat<V>(-1.0), lanes::splat<V>(1.0));
    out.delta = sign * p1;
    out.dual_delta = -sign * p2;
    out.forward_weight = sign * weighted_cdf(F, z1, p1);
    out.strike_weight = -sign * weighted_cdf(K, z2, p2);
    out.gamma = root_density / (F * s) / F * half;
    out.vega = root_vega * half;
    out.theta = -root_density * sigma / (2 * root_T) * half;
    out.vanna = -(root_density / F) * (d2 / sigma) * half;
    out.volga = root_vega * (d1 * d2 / sigma) * half;
    return out;
}

// The Greeks that black_greeks reports, from the sensitivities.
template <class V>
void write_black_greeks(const option_analytics::Sensitivities<V>& b, V& delta, V& gamma,
                        V& vega, V& theta, V& vanna, V& volga) noexcept {
    delta = b.delta;
    gamma = b.gamma;
    vega = b.vega;
    theta = b.theta;
    vanna = b.vanna;
    volga = b.volga;
}

}  // namespace cpp_core::generic

namespace cpp_core::lanes {

// black_greeks on four lanes where black_price answers them all with a
// number; false, with the outputs untouched, where it does not.
[[gnu::always_inline]] inline bool black_greeks(const Doubles& F, const Doubles& K,
                                                const Doubles& T, const Doubles& sigma,
                                                const Doubles& flag, Doubles& price,
                                                Doubles& delta, Doubles& gamma, Doubles& vega,
                                                Doubles& theta, Doubles& vanna,
                                                Doubles& volga) noexcept {
    Doubles value;
    if (!black_price(F, K, T, sigma, flag, value) || !all(value == value)) return false;
    const Doubles root_T = sqrt(T);
    const Doubles x = each(
        [](double Fj, double Kj) { return option_analytics::log_moneyness(Fj, Kj); }, F, K);
    const option_analytics::Sensitivities<Doubles> b = generic::black_sensitivities_of_deviation(
        F, K, x, sigma, root_T, sigma * root_T, flag < 0, value);
    price = b.price;
    generic::write_black_greeks(b, delta, gamma, vega, theta, vanna, volga);
    return true;
}

}  // namespace cpp_core::lanes

CPP_CORE_LANES_END
