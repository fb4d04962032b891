#pragma once

#include <pybind11/pybind11.h>

namespace cpp_core::package {

// Creates heston_fit, the least-squares core of cpp_core.heston_calibrate, in `m`.
void register_heston_fit(pybind11::module_& m);

}  // namespace cpp_core::package
