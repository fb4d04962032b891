#pragma once

#include <optional>
#include <string_view>

namespace cpp_core {

// Deterministic terms of a unit-root test regression, in the order of their
// names: "n" none, "c" a constant, "ct" also a linear trend, "ctt" also a
// quadratic one. The fast tests take the first three only.
enum class Trend { none, constant, linear, quadratic };

// How many deterministic regressors the terms add: 0 … 3.
constexpr int trend_terms(Trend trend) noexcept { return static_cast<int>(trend); }

// The terms of "n", "c", "ct" or "ctt"; nothing for any other name.
std::optional<Trend> trend_from_name(std::string_view name) noexcept;

}  // namespace cpp_core
