#include "unit_root/stattools/mackinnon.hpp"

#include <cstddef>
#include <limits>

#include "common/error_function.hpp"
#include "common/horner.hpp"

namespace cpp_core::stattools {
namespace {

// MacKinnon, J. G. (1994), "Approximate asymptotic distribution functions
// for unit-root and cointegration tests", Journal of Business & Economic
// Statistics 12(2), 167-176: for one series, p = Φ(γ₀ + γ₁τ + γ₂τ² [+ γ₃τ³]),
// with the small-p fit up to τ* and the large-p fit above it, over the
// range [τ_min, τ_max] of the surfaces. Rows: n, c, ct, ctt.
struct PValueSurface {
    double small_p[3];
    double large_p[4];
    double tau_star;
    double tau_min;
    double tau_max;  // the "n" surface has no upper end
};

constexpr double kNoUpperEnd = std::numeric_limits<double>::infinity();

constexpr PValueSurface kSurfaces[] = {
    {{0.6344, 1.2378, 0.032496}, {0.4797, 0.93557, -0.06999, 0.033066}, -1.04, -19.04,
     kNoUpperEnd},
    {{2.1659, 1.4412, 0.038269}, {1.7339, 0.93202, -0.12745, -0.010368}, -1.61, -18.83, 2.74},
    {{3.2512, 1.6047, 0.049588}, {2.5261, 0.61654, -0.37956, -0.060285}, -2.89, -16.18, 0.7},
    {{4.0003, 1.658, 0.048288}, {3.0778, 0.49529, -0.41477, -0.059359}, -3.21, -17.17, 0.54},
};

// Response surfaces β∞ + β₁/T + β₂/T² + β₃/T³ for the 1 %, 5 % and 10 %
// critical values of one series: MacKinnon, J. G. (2010), "Critical values
// for cointegration tests", Queen's Economics Department Working Paper 1227,
// for c, ct and ctt; MacKinnon, J. G. (1996), "Numerical distribution
// functions for unit root and cointegration tests", Journal of Applied
// Econometrics 11(6), 601-618, for n, which the 2010 update leaves out.
constexpr double kCriticalSurfaces[4][3][4] = {
    {{-2.56574, -2.2358, -3.627, 0.0},
     {-1.941, -0.2686, -3.365, 31.223},
     {-1.61682, 0.2656, -2.714, 25.364}},
    {{-3.43035, -6.5393, -16.786, -79.433},
     {-2.86154, -2.8903, -4.234, -40.04},
     {-2.56677, -1.5384, -2.809, 0.0}},
    {{-3.95877, -9.0531, -28.428, -134.155},
     {-3.41049, -4.3904, -9.036, -45.374},
     {-3.12705, -2.5856, -3.925, -22.38}},
    {{-4.37113, -11.5882, -35.819, -334.047},
     {-3.83239, -5.9057, -12.49, -118.284},
     {-3.55326, -3.6596, -5.293, -63.559}},
};

constexpr std::size_t row_of(Trend trend) noexcept { return static_cast<std::size_t>(trend); }

}  // namespace

double mackinnon_p_value(double tau, Trend trend) noexcept {
    const PValueSurface& surface = kSurfaces[row_of(trend)];
    if (tau > surface.tau_max) return 1.0;
    if (tau < surface.tau_min) return 0.0;
    // A NaN τ fails every comparison and goes on to a NaN p-value.
    if (tau <= surface.tau_star) return normal_cdf(horner(surface.small_p, tau));
    return normal_cdf(horner(surface.large_p, tau));
}

std::array<double, 3> mackinnon_critical_values(Trend trend, double nobs) noexcept {
    const auto& rows = kCriticalSurfaces[row_of(trend)];
    const double inverse = 1.0 / nobs;
    return {horner(rows[0], inverse), horner(rows[1], inverse), horner(rows[2], inverse)};
}

}  // namespace cpp_core::stattools
