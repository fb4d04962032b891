#pragma once

#include "package/numpy_ufunc.hpp"

namespace cpp_core::package {

// Sizes from which a second thread pays for waking the team, measured on the
// development machine (about 5 µs of fork and join against the kernel's time
// per element).
constexpr npy_intp kImpliedVolatilityMinParallel = 20000;
constexpr npy_intp kBlackPriceMinParallel = 40000;
constexpr npy_intp kSabrVolMinParallel = 40000;
constexpr npy_intp kGreeksMinParallel = 20000;
constexpr npy_intp kBachelierPriceMinParallel = 40000;

}  // namespace cpp_core::package
