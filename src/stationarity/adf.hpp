#pragma once

#include <map>
#include <string>
#include <string_view>

#include "common/strided_view.hpp"

namespace cpp_core {

// Augmented Dickey-Fuller test of `y` for a unit root. Fits the test
// regression for every lag count from max_lag down to 0 on one common
// sample and keeps the lag count with the smallest Akaike criterion (ties
// keep the larger lag). `regression` is "c" (constant), "ct" (constant and
// trend) or anything else (no deterministic terms).
//
// Returns "adf_stat", "best_aic" (the criterion without its constant
// m·(1 + ln 2π)), "p_value" and "used_lag". A series too short for max_lag
// gives only "adf_stat" = "p_value" = NaN and "used_lag" = -1. Throws
// std::length_error for an empty series with max_lag <= -2.
std::map<std::string, double> fast_adf(const StridedView& y, int max_lag,
                                       std::string_view regression);

}  // namespace cpp_core
