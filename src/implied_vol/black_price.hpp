#pragma once

#include <cmath>
#include <limits>

#include "common/lanes.hpp"
#include "implied_vol/normalised_black.hpp"

CPP_CORE_LANES_BEGIN

namespace cpp_core {

// max(F − K, 0) for a call, max(K − F, 0) for a put (q < 0): the value at
// expiry, which every pricer gives where no variance remains.
// V is double or lanes::Doubles.
template <class V>
V intrinsic_value(const V& F, const V& K, const V& q) noexcept {
    return lanes::fmax(lanes::select(q < 0, K - F, F - K), 0.0);
}

}  // namespace cpp_core

CPP_CORE_LANES_END

namespace cpp_core {

// Undiscounted Black price of a European option on the forward F with strike
// K, expiry T (years) and volatility sigma (the package's pricing order);
// a put when q < 0, otherwise a call (q = 0, −0 and NaN included), the
// convention of implied_volatility.
//
// Formed as √F·√K·b(−|ln(F/K)|, σ√T) plus the intrinsic value, the same
// reduction to an out-of-the-money call that implied_volatility inverts, so
// the two round-trip. Never throws: σ√T = 0 gives the intrinsic value,
// σ√T = ∞ the price bound (F for a call, K for a put); F or K not positive
// and finite, σ < 0, T < 0 and NaN give NaN.
double black_price(double F, double K, double T, double sigma, double q) noexcept;

// ∂black_price/∂σ, the same for calls and puts: √F·√K·√T·b′(σ√T). Not
// validated: arguments outside black_price's domain give NaN or a
// meaningless number.
double black_vega(double F, double K, double T, double sigma) noexcept;

}  // namespace cpp_core

CPP_CORE_LANES_BEGIN

namespace cpp_core::generic {

// black_price for valid F and K and a standard deviation 0 < s = σ√T < ∞,
// on a double or on lanes, with b(x, s) from normalised(x, s).
template <class V, class Normalised>
V black_price_of_deviation(const V& F, const V& K, const V& s, const V& q,
                           Normalised&& normalised) noexcept {
    const V intrinsic = intrinsic_value(F, K, q);
    const V x = -lanes::fabs(lanes::log(F / K));
    return lanes::sqrt(F) * lanes::sqrt(K) * normalised(x, s) + intrinsic;
}

}  // namespace cpp_core::generic

namespace cpp_core::lanes {

// b(x, s) on four lanes. Lanes that take different forms of b get it lane by
// lane, which costs less than evaluating two forms for all four.
[[gnu::always_inline]] inline Doubles normalised_price(const Doubles& x,
                                                       const Doubles& s) noexcept {
    const Mask asymptotic = generic::asymptotic_regime(x, s, 0.5 * s);
    const Mask short_time = generic::short_time_regime(x, s);
    if (all(asymptotic) || (none(asymptotic) && (all(short_time) || none(short_time)))) {
        return generic::normalised_price(x, s);
    }
    return each([](double xj, double sj) { return implied_vol::normalised_price(xj, sj); }, x, s);
}

// black_price on four lanes where every lane is inside the domain with a
// positive and finite σ√T; false, with price untouched, where one is not,
// for the scalar kernel to answer.
[[gnu::always_inline]] inline bool black_price(const Doubles& F, const Doubles& K,
                                               const Doubles& T, const Doubles& sigma,
                                               const Doubles& q, Doubles& price) noexcept {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    if (!all(both(both(both(F > 0, F < kInf), both(K > 0, K < kInf)), both(sigma >= 0, T >= 0)))) {
        return false;
    }
    const Doubles s = sigma * sqrt(T);
    if (!all(both(s > 0, s < kInf))) return false;
    price = generic::black_price_of_deviation(
        F, K, s, q, [](const Doubles& x, const Doubles& s) { return normalised_price(x, s); });
    return true;
}

}  // namespace cpp_core::lanes

CPP_CORE_LANES_END
