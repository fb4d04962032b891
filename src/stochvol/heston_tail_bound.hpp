#pragma once

#include "stochvol/heston_params.hpp"

// Moments of X = ln(S_T/F) under Heston and the bound they give on prices
// far from the money.
namespace cpp_core {

// E[exp(omega X)], for T before the moment's explosion time.
double heston_moment(double omega, double T, const HestonParams& params) noexcept;

// Whether the out-of-the-money price of strike x = ln(F/K) is provably
// below bound * sqrt(F K), by Chernoff's inequality on one moment:
// (S - K)^+ <= c(omega) S^omega K^(1 - omega) for omega > 1 (calls) and
// (K - S)^+ likewise for omega < 0 (puts), with
// c(omega) = |omega - 1|^(omega - 1) / |omega|^omega, so that
//   P / sqrt(F K) <= c(omega) exp((omega - 1/2) x) E[exp(omega X)].
// The bound's logarithm is convex in omega on the interval where the moment
// is finite; a golden-section search over it stops at the first omega that
// proves the claim. Where the claim holds, a price integrated to that
// accuracy would be 0 anyway; where the search fails it proves nothing.
// total_variance is E[int_0^T v dt], which sets the search's range.
bool out_of_the_money_price_below(double bound, double x, double T, const HestonParams& params,
                                  double total_variance) noexcept;

}  // namespace cpp_core
