#pragma once

namespace cpp_core {

// The time from which E[S_t^omega] is infinite under Heston's model with
// speed kappa, volatility of variance sigma and correlation rho; +inf when
// the moment stays finite for ever (always for 0 <= omega <= 1). Andersen
// and Piterbarg (2007), "Moment explosions in stochastic volatility models",
// Prop. 3.1: the blow-up time of the Riccati equation of the moment, from
// the discriminant of its right-hand side.
double moment_explosion_time(double omega, double kappa, double sigma, double rho) noexcept;

}  // namespace cpp_core
