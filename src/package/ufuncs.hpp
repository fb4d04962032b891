#pragma once

#include <pybind11/pybind11.h>

namespace cpp_core::package {

// Creates the elementwise routines as NumPy ufuncs and adds them to `m`.
void register_ufuncs(pybind11::module_& m);

}  // namespace cpp_core::package
