// Frozen: _cpp_core.heston_call_price's results are pinned by its contract; never change them.
#include "frozen/heston_trapezoid/trapezoid.hpp"

namespace cpp_core {

double trapezoid_integrate(FunctionRef<double(double)> integrand, double a, double b) {
    constexpr int kIntervals = 200;
    const double h = (b - a) / kIntervals;
    const double at_a = integrand(a);
    const double at_b = integrand(b);
    double sum = (at_b + at_a) * 0.5;
    for (int i = 1; i < kIntervals; ++i) sum += integrand(static_cast<double>(i) * h + a);
    return sum * h;
}

}  // namespace cpp_core
