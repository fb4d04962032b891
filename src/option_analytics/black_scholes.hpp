#pragma once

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
