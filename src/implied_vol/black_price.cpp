#include "implied_vol/black_price.hpp"

#include <cmath>
#include <limits>

#include "implied_vol/normalised_black.hpp"

namespace cpp_core {

double black_price(double F, double K, double T, double sigma, double q) noexcept {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Negated so that NaN fails the test too.
    if (!(F > 0 && F < kInf && K > 0 && K < kInf && sigma >= 0 && T >= 0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const bool put = q < 0;
    const double intrinsic = intrinsic_value(F, K, q);
    const double s = sigma * std::sqrt(T);
    if (s == 0) return intrinsic;
    if (s == kInf) return put ? K : F;
    const double x = -std::fabs(std::log(F / K));
    return std::sqrt(F) * std::sqrt(K) * implied_vol::normalised_price(x, s) + intrinsic;
}

double black_vega(double F, double K, double T, double sigma) noexcept {
    const double s = sigma * std::sqrt(T);
    return std::sqrt(F) * std::sqrt(K) * std::sqrt(T) * implied_vol::vega(std::log(F / K) / s, 0.5 * s);
}

}  // namespace cpp_core
