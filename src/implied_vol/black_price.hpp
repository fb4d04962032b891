#pragma once

#include <cmath>

namespace cpp_core {

// max(F − K, 0) for a call, max(K − F, 0) for a put (q < 0): the value at
// expiry, which every pricer gives where no variance remains.
inline double intrinsic_value(double F, double K, double q) noexcept {
    return std::fmax(q < 0 ? K - F : F - K, 0.0);
}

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
