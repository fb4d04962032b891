#include "common/error_function.hpp"

#include <cmath>

namespace cpp_core {

double truncate_toward_zero(double x) noexcept {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(std::fabs(x) < kTwoTo63)) return x;
    return static_cast<double>(static_cast<long long>(x));
}

double erfc_rational(double x) noexcept { return generic::erfc_rational(x); }

double erfcx_rational(double x) noexcept { return generic::erfcx_rational(x); }

double normal_cdf(double z) noexcept { return generic::normal_cdf(z); }

}  // namespace cpp_core
