#pragma once

#include "calibration/sabr_smile_fit.hpp"

namespace cpp_core {

// The automatic start of a smile's fit: (alpha, rho, nu), and beta = 0.5
// last when beta is free, read off the smile's level, slope and curvature
// at the money and clipped into [lower, upper] (a value that cannot be read
// off is taken as 0 before the clip).
void sabr_automatic_start(const SabrSmile& smile, const double* lower, const double* upper,
                          double* x);

}  // namespace cpp_core
