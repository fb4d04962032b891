#pragma once

#include <pybind11/pybind11.h>

namespace cpp_core::package {

// Creates the Heston ufuncs heston_price and heston_price_gradient in `m`.
void register_heston(pybind11::module_& m);

}  // namespace cpp_core::package
