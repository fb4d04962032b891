#pragma once

#include <pybind11/pybind11.h>

namespace cpp_core::package {

// Adds the kernels behind cpp_core.stattools (adfuller and kpss) to `m`.
void register_stattools(pybind11::module_& m);

}  // namespace cpp_core::package
