#pragma once

#include <pybind11/pybind11.h>

namespace cpp_core::package {

// Adds the native panel routines (ADF and KPSS over every series of an
// array, rolling least squares over many columns) to `m`.
void register_panels(pybind11::module_& m);

}  // namespace cpp_core::package
