#pragma once

#include <limits>

#include "common/lanes.hpp"
#include "implied_vol/black_price.hpp"
#include "implied_vol/special_functions.hpp"
#include "option_analytics/black_greeks.hpp"

// Black–Scholes–Merton on spot S with continuous rate r and dividend yield q
// (either may be negative): the Black forms at the forward F = S·e^((r−q)T),
// discounted by e^(−rT). A put when flag < 0, otherwise a call.
namespace cpp_core::option_analytics {

// e^(−rT) times the Black price at F, formed from the log-moneyness
// ln(S/K) + (r − q)·T so that the carry is not rounded away near the money:
// within rounding of e^(−rT)·black_price(F, K, T, σ). NaN for S or K not
// positive and finite, σ < 0, T < 0 or not finite, r or q not finite, NaN.
double bs_price(double S, double K, double T, double r, double q, double sigma,
                double flag) noexcept;

// The price and its spot Greeks: delta and gamma in S, vega in σ, theta
// −∂/∂T per year (S, r, q held), rho ∂/∂r, epsilon ∂/∂q, vanna ∂²/∂S∂σ and
// volga ∂²/∂σ². Their limits where σ√T = 0 or ∞ are those of
// black_sensitivities carried through the same chain rule.
void bs_greeks(double S, double K, double T, double r, double q, double sigma, double flag,
               double& price, double& delta, double& gamma, double& vega, double& theta,
               double& rho, double& epsilon, double& vanna, double& volga) noexcept;

// σ with bs_price(S, K, T, r, q, σ, flag) = price: implied_volatility of the
// undiscounted price e^(rT)·price at the forward. NaN where no σ gives the
// price (at or above the bound e^(−qT)·S for a call, e^(−rT)·K for a put, or
// below the intrinsic value) and for NaN or invalid inputs; 0 at the
// intrinsic value.
double bs_implied_volatility(double price, double S, double K, double T, double r, double q,
                             double flag) noexcept;

}  // namespace cpp_core::option_analytics

CPP_CORE_LANES_BEGIN

// The pieces of bs_greeks on a double or on lanes (see common/lanes.hpp).
namespace cpp_core::generic {

// The forward F = S·e^((r−q)T), its log-moneyness x = ln(S/K) + (r − q)·T,
// and the discount and growth factors e^(−rT) and e^((r−q)T).
template <class V>
struct Forward {
    V F;
    V x;
    V discount;
    V growth;
};

// The forward of S, K, T, r and q inside the domain; F itself may overflow.
template <class V>
Forward<V> forward(const V& S, const V& K, const V& T, const V& r, const V& q) noexcept {
    const V growth = lanes::exp((r - q) * T);
    const V log_moneyness = lanes::each(
        [](double Sj, double Kj) { return option_analytics::log_moneyness(Sj, Kj); }, S, K);
    return {S * growth, log_moneyness + (r - q) * T, lanes::exp(-r * T), growth};
}

// The intrinsic value K·(e^x − 1) of a call, K·(1 − e^x) of a put, at least
// 0: from the log-moneyness x, it keeps its relative precision near the
// money.
template <class V, class Put>
V intrinsic_of_log_moneyness(const V& K, const V& x, const Put& put) noexcept {
    const V growth_less_one = lanes::expm1(x);
    return K * lanes::fmax(lanes::select(put, -growth_less_one, growth_less_one), 0.0);
}

// The spot Greeks from the sensitivities at the forward. ∂F/∂S = e^((r−q)T),
// ∂F/∂r = T·F, ∂F/∂q = −T·F, ∂F/∂T = (r − q)·F; the forward-and-strike Euler
// relation turns the carry terms of theta and rho into the two deltas, which
// keep their signs.
template <class V>
void write_bs_greeks(const option_analytics::Sensitivities<V>& b, const Forward<V>& f,
                     const V& T, const V& r, const V& q, V& price, V& delta, V& gamma, V& vega,
                     V& theta, V& rho, V& epsilon, V& vanna, V& volga) noexcept {
    const V d = f.discount;
    price = d * b.price;
    delta = d * f.growth * b.delta;
    gamma = d * f.growth * f.growth * b.gamma;
    vega = d * b.vega;
    theta = d * (b.theta + q * b.forward_weight + r * b.strike_weight);
    rho = -T * d * b.strike_weight;
    epsilon = -T * d * b.forward_weight;
    vanna = d * f.growth * b.vanna;
    volga = d * b.volga;
}

}  // namespace cpp_core::generic

namespace cpp_core::lanes {

// bs_greeks on four lanes where every lane is inside the domain with a
// finite forward, 0 < σ√T < ∞ (so σ > 0 and 0 < T < ∞) and b(x, σ√T) a
// normal double; false, with the outputs untouched, where one is not.
[[gnu::always_inline]] inline bool bs_greeks(const Doubles& S, const Doubles& K,
                                             const Doubles& T, const Doubles& r,
                                             const Doubles& q, const Doubles& sigma,
                                             const Doubles& flag, Doubles& price,
                                             Doubles& delta, Doubles& gamma, Doubles& vega,
                                             Doubles& theta, Doubles& rho, Doubles& epsilon,
                                             Doubles& vanna, Doubles& volga) noexcept {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    if (!all(both(both(both(S > 0, S < kInf), both(K > 0, K < kInf)),
                  both(fabs(r) < kInf, fabs(q) < kInf)))) {
        return false;
    }
    const Doubles root_T = sqrt(T);
    const Doubles s = sigma * root_T;
    if (!all(both(s > 0, s < kInf))) return false;
    const generic::Forward<Doubles> f = generic::forward(S, K, T, r, q);
    if (!all(both(f.F > 0, f.F < kInf))) return false;
    const Doubles b = normalised_price(-fabs(f.x), s);
    if (!all(b >= implied_vol::kDblMin)) return false;
    const Mask put = flag < 0;
    const Doubles value =
        sqrt(f.F) * sqrt(K) * b + generic::intrinsic_of_log_moneyness(K, f.x, put);
    generic::write_bs_greeks(
        generic::black_sensitivities_of_deviation(f.F, K, f.x, sigma, root_T, s, put, value), f,
        T, r, q, price, delta, gamma, vega, theta, rho, epsilon, vanna, volga);
    return true;
}

}  // namespace cpp_core::lanes

CPP_CORE_LANES_END
