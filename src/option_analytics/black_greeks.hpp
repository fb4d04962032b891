#pragma once

namespace cpp_core::option_analytics {

// The undiscounted Black price on the forward and its sensitivities: the
// first derivatives in F and K, and the Greeks. theta is −∂/∂T per year.
struct BlackSensitivities {
    double price;
    double delta;       // ∂/∂F
    double dual_delta;  // ∂/∂K
    double gamma;       // ∂²/∂F²
    double vega;        // ∂/∂σ
    double theta;       // −∂/∂T
    double vanna;       // ∂²/∂F∂σ
    double volga;       // ∂²/∂σ²
    double forward_weight;  // F·delta
    double strike_weight;   // K·dual_delta
};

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
