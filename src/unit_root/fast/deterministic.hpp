#pragma once

#include <cstddef>

namespace cpp_core {

// The deterministic terms a stationarity test removes: none, a constant, or
// a constant and a linear trend. Callers decode their option text once.
enum class Deterministic { none, constant, constant_and_trend };

// How many regressors the terms add.
constexpr std::size_t regressor_count(Deterministic terms) {
    return static_cast<std::size_t>(terms);
}

}  // namespace cpp_core
