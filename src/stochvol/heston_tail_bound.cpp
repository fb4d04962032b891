#include "stochvol/heston_tail_bound.hpp"

#include <cmath>
#include <limits>

#include "stochvol/heston_characteristic.hpp"
#include "stochvol/moment_explosion.hpp"

namespace cpp_core {
namespace {

// Golden-section steps over ln|omega - omega_edge|: the bracket of some
// twenty e-folds shrinks below 1e-3 of an e-fold, ample for a bound.
constexpr int kSearchSteps = 36;
constexpr double kGolden = 0.6180339887498949;  // (sqrt 5 - 1)/2

// Orders closer than this to the edge (1 or 0) prove nothing.
constexpr double kNearestOrder = 1e-3;

}  // namespace

double heston_moment(double omega, double T, const HestonParams& p) noexcept {
    // At omega = 1 (and 0) b + d may vanish exactly, but the moment is 1
    // for any parameters there.
    if (omega == 0.0 || omega == 1.0) return 1.0;
    const Complex log_moment =
        heston_log_cf(Complex(0.0, -omega), T, p.v0, p.kappa, p.theta, p.sigma, p.rho);
    return std::exp(log_moment.real());
}

bool out_of_the_money_price_below(double bound, double x, double T, const HestonParams& p,
                                  double total_variance) noexcept {
    if (x == 0.0 || !(total_variance > 0.0)) return false;
    const bool call = x < 0.0;  // K > F
    // The Gaussian saddle |x| / s^2 bounds the useful orders; twice it
    // leaves room for the heavier tails' smaller optimum.
    const double farthest = 2.0 * std::fabs(x) / total_variance + 2.0;
    const double log_bound = std::log(bound);
    const auto log_price_bound = [&](double t) {
        const double distance = std::exp(t);  // from the edge of [0, 1]
        const double omega = call ? 1.0 + distance : -distance;
        if (!(T < moment_explosion_time(omega, p.kappa, p.sigma, p.rho))) {
            return std::numeric_limits<double>::infinity();
        }
        const double other = call ? omega : 1.0 - omega;  // |omega| or |omega - 1|
        const double log_c = call ? (omega - 1.0) * t - omega * std::log(other)
                                  : -omega * t + (omega - 1.0) * std::log(other);
        return log_c + (omega - 0.5) * x + std::log(heston_moment(omega, T, p));
    };
    double lower = std::log(kNearestOrder), upper = std::log(farthest);
    if (!(upper > lower)) return false;
    double left = upper - kGolden * (upper - lower), right = lower + kGolden * (upper - lower);
    double at_left = log_price_bound(left), at_right = log_price_bound(right);
    for (int step = 0; step < kSearchSteps; ++step) {
        if (at_left < log_bound || at_right < log_bound) return true;
        // exploded moments (infinite) lie to the right of the finite ones
        if (at_left < at_right || at_right == std::numeric_limits<double>::infinity()) {
            upper = right;
            right = left;
            at_right = at_left;
            left = upper - kGolden * (upper - lower);
            at_left = log_price_bound(left);
        } else {
            lower = left;
            left = right;
            at_left = at_right;
            right = lower + kGolden * (upper - lower);
            at_right = log_price_bound(right);
        }
    }
    return at_left < log_bound || at_right < log_bound;
}

}  // namespace cpp_core
