#pragma once

#include "package/numpy_ufunc.hpp"

// The ufunc loops of the kernels that also run four elements at a time in
// lanes (see package/lane_elementwise_loop.hpp); each element is the scalar
// kernel's double.
namespace cpp_core::package {

void black_price_lane_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                           void* data);

void black_greeks_lane_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                            void* data);

void bs_greeks_lane_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                         void* data);

}  // namespace cpp_core::package
