// Frozen: _cpp_core.heston_call_price's results are pinned by its contract; never change them.
#pragma once

#include "common/function_ref.hpp"

namespace cpp_core {

// Trapezoidal rule with 200 equal intervals over [a, b]. Calls `integrand`
// exactly 201 times, at a, at b, then at the interior points from left to
// right, adding each value at once to one running sum.
double trapezoid_integrate(FunctionRef<double(double)> integrand, double a, double b);

}  // namespace cpp_core
