#pragma once

namespace cpp_core {

// Black implied volatility of the undiscounted European option price `price`
// with forward F, strike K and expiry T (years); a put when q < 0, otherwise
// a call (q = 0, −0 and NaN included). Jäckel's method: at most two
// Householder iterations from a rational-cubic initial guess.
//
// Never throws; answers invalid prices with sentinels: DBL_MAX at or above the
// price bound (F for a call, K for a put), 0/√T at the intrinsic value and
// −DBL_MAX/√T below it; NaN propagates.
double implied_volatility(double price, double F, double K, double T, double q) noexcept;

namespace implied_vol {

// s = σ·√T with b(x, s) = beta, for x ≤ 0: 0 for beta = 0, −DBL_MAX below
// it, DBL_MAX from e^(x/2) up.
double invert_normalised_price(double beta, double x) noexcept;

// b(x, s_lo)/b_max and b(x, s_hi)/b_max as functions of s_mid = √(−2x), where
// s_lo and s_hi are the tangents at the inflection point s_mid meeting b = 0
// and b = b_max.
double lower_bracket_ratio(double s_mid) noexcept;
double upper_bracket_ratio(double s_mid) noexcept;

}  // namespace implied_vol
}  // namespace cpp_core
