#include "stochvol/moment_explosion.hpp"

#include <cmath>
#include <limits>

namespace cpp_core {

double moment_explosion_time(double omega, double kappa, double sigma, double rho) noexcept {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kHalfPi = 1.5707963267948966;
    const double source = omega * (omega - 1.0);
    if (!(source > 0.0)) return kInfinity;
    // y' = sigma^2 y^2 / 2 - b y + omega (omega - 1) / 2 from y(0) = 0
    const double b = kappa - rho * sigma * omega;
    const double discriminant = b * b - sigma * sigma * source;
    if (discriminant < 0.0) {
        const double gamma = std::sqrt(-discriminant);
        return 2.0 / gamma * (kHalfPi + std::atan(b / gamma));
    }
    // Real roots: both positive (no blow-up) when b > 0, else both negative.
    if (b > 0.0) return kInfinity;
    const double root = std::sqrt(discriminant);
    if (root == 0.0) return -2.0 / b;
    // ln((b - root)/(b + root))/root, without cancellation as root -> 0
    return std::log1p(-2.0 * root / (b + root)) / root;
}

}  // namespace cpp_core
