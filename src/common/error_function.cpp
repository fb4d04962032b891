#include "common/error_function.hpp"

#include <cmath>
#include <limits>

#include "common/horner.hpp"

namespace cpp_core {
namespace {

// Cody's erfc: A/B on |x| ≤ 0.46875 (in x²), C/D up to 4, P/Q beyond (in 1/x²).
constexpr double kA[] = {3209.3775891384694, 377.485237685302, 113.86415415105016,
                         3.1611237438705655, 0.18577770618460315};
constexpr double kB[] = {2844.236833439171, 1282.6165260773723, 244.02463793444417,
                         23.601290952344122, 1};
constexpr double kC[] = {1230.3393547979972, 2051.0783778260716, 1712.0476126340707,
                         881.952221241769, 298.6351381974001, 66.11919063714163, 8.883149794388377,
                         0.5641884969886701, 2.1531153547440383e-08};
constexpr double kD[] = {1230.3393548037495, 3439.3676741437216, 4362.619090143247,
                         3290.7992357334597, 1621.3895745666903, 537.1811018620099,
                         117.6939508913125, 15.744926110709835, 1};
constexpr double kP[] = {0.0006587491615298378, 0.016083785148742275, 0.12578172611122926,
                         0.36034489994980445, 0.30532663496123236, 0.016315387137302097};
constexpr double kQ[] = {0.0023352049762686918, 0.06051834131244132, 0.5279051029514285,
                         1.8729528499234604, 2.568520192289822, 1};

constexpr double kErfcUnderflow = 26.543;
constexpr double kErfcxOverflow = -26.6287357137514;
constexpr double kInvSqrtPi = 0.5641895835477563;  // 1/√π

// erfc(a)·exp(a²) for 0.46875 < a < 26.6287357137514.
double scaled_erfc_tail(double a) noexcept {
    if (a <= 4) return horner(kC, a) / horner(kD, a);
    const double z = 1 / (a * a);
    return (kInvSqrtPi - z * horner(kP, z) / horner(kQ, z)) / a;
}

// Splitting off y₀ = k/16, whose square is exact, keeps exp(∓a²) accurate for
// large a with a single exponential: a² = k²/256 + (a − y₀)·(a + y₀).
double split_square_excess(double a, double k) noexcept {
    const double y0 = k * 0.0625;
    return (a - y0) * (y0 + a);
}

}  // namespace

double truncate_toward_zero(double x) noexcept {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(std::fabs(x) < kTwoTo63)) return x;
    return static_cast<double>(static_cast<long long>(x));
}

double erfc_rational(double x) noexcept {
    const double a = std::fabs(x);
    if (!(a > kCodySmall)) {
        const double z = a * a;
        return 1 - x * horner(kA, z) / horner(kB, z);
    }
    double c = 0;
    if (a < kErfcUnderflow) {
        const double r = scaled_erfc_tail(a);
        const double k = truncate_toward_zero(16 * a);
        c = std::exp(k * k * (-0.00390625) - split_square_excess(a, k)) * r;
    }
    return x >= 0 ? c : 2 - c;
}

double erfcx_rational(double x) noexcept {
    const double a = std::fabs(x);
    if (!(a > kCodySmall)) {
        const double z = a * a;
        return (1 - x * horner(kA, z) / horner(kB, z)) * std::exp(a * a);
    }
    if (x < kErfcxOverflow) return std::numeric_limits<double>::max();
    const double r = scaled_erfc_tail(a);
    if (x >= 0) return r;
    // erfcx(x) = 2·exp(x²) − erfcx(|x|) for negative x.
    const double k = truncate_toward_zero(16 * x);
    const double e = std::exp(split_square_excess(x, k) + k * k * 0.00390625);
    return e + e - r;
}

double normal_cdf(double z) noexcept { return 0.5 * erfc_rational(-z * kInvSqrt2); }

}  // namespace cpp_core
