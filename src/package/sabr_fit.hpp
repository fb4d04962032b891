#pragma once

#include <pybind11/pybind11.h>

namespace cpp_core::package {

// Creates sabr_fit, the least-squares core of cpp_core.sabr_calibrate, in `m`.
void register_sabr_fit(pybind11::module_& m);

}  // namespace cpp_core::package
