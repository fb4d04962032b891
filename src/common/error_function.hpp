#pragma once

#include <limits>

#include "common/horner.hpp"
#include "common/lanes.hpp"

// Complementary error function by Cody's rational approximations, accurate
// to close to full double precision far into the tails, and the normal
// distribution function built on it. Only exp is taken from the platform's
// mathematics library.
namespace cpp_core {

// Up to this |x|, erfc and erfcx take their central approximation in x².
inline constexpr double kCodySmall = 0.46875;

inline constexpr double kInvSqrt2 = 0.7071067811865475;  // 1/√2

// Integer part of x toward zero; a NaN or |x| ≥ 2⁶³ comes back unchanged.
double truncate_toward_zero(double x) noexcept;

// erfc(x): exactly 0 from 26.543 up and exactly 2 from −26.543 down.
double erfc_rational(double x) noexcept;

// exp(x²)·erfc(x); DBL_MAX below −26.6287357137514, where 2·exp(x²) overflows.
double erfcx_rational(double x) noexcept;

// Φ(z) = ½·erfc(−z/√2); NaN for a NaN z.
double normal_cdf(double z) noexcept;

}  // namespace cpp_core

CPP_CORE_LANES_BEGIN

// The same functions on a double or on lanes (see common/lanes.hpp): the
// definitions that the scalar ones above call.
namespace cpp_core::generic {
namespace cody {

// A/B on |x| ≤ 0.46875 (in x²), C/D up to 4, P/Q beyond (in 1/x²).
inline constexpr double kA[] = {3209.3775891384694, 377.485237685302, 113.86415415105016,
                                3.1611237438705655, 0.18577770618460315};
inline constexpr double kB[] = {2844.236833439171, 1282.6165260773723, 244.02463793444417,
                                23.601290952344122, 1};
inline constexpr double kC[] = {1230.3393547979972, 2051.0783778260716, 1712.0476126340707,
                                881.952221241769,   298.6351381974001,  66.11919063714163,
                                8.883149794388377,  0.5641884969886701, 2.1531153547440383e-08};
inline constexpr double kD[] = {1230.3393548037495, 3439.3676741437216, 4362.619090143247,
                                3290.7992357334597, 1621.3895745666903, 537.1811018620099,
                                117.6939508913125,  15.744926110709835, 1};
inline constexpr double kP[] = {0.0006587491615298378, 0.016083785148742275, 0.12578172611122926,
                                0.36034489994980445,   0.30532663496123236,  0.016315387137302097};
inline constexpr double kQ[] = {0.0023352049762686918, 0.06051834131244132, 0.5279051029514285,
                                1.8729528499234604,    2.568520192289822,   1};

inline constexpr double kErfcUnderflow = 26.543;
inline constexpr double kErfcxOverflow = -26.6287357137514;
inline constexpr double kInvSqrtPi = 0.5641895835477563;  // 1/√π

// 1 − x·A(x²)/B(x²): erfc on |x| ≤ 0.46875.
template <class V>
V central(const V& x) noexcept {
    const V a = lanes::fabs(x);
    const V z = a * a;
    return 1 - x * horner(kA, z) / horner(kB, z);
}

// erfc(a)·exp(a²) for 0.46875 < a < 26.6287357137514.
template <class V>
V scaled_tail(const V& a) noexcept {
    return lanes::choose(
        a <= 4, [&] { return horner(kC, a) / horner(kD, a); },
        [&] {
            const V z = 1 / (a * a);
            return (kInvSqrtPi - z * horner(kP, z) / horner(kQ, z)) / a;
        });
}

// Splitting off y₀ = k/16, whose square is exact, keeps exp(∓a²) accurate for
// large a with a single exponential: a² = k²/256 + (a − y₀)·(a + y₀).
template <class V>
V split_square_excess(const V& a, const V& k) noexcept {
    const V y0 = k * 0.0625;
    return (a - y0) * (y0 + a);
}

template <class V>
V truncate_toward_zero(const V& x) noexcept {
    return lanes::each([](double y) { return cpp_core::truncate_toward_zero(y); }, x);
}

}  // namespace cody

template <class V>
V erfc_rational(const V& x) noexcept {
    const V a = lanes::fabs(x);
    return lanes::choose(
        lanes::negate(a > kCodySmall), [&] { return cody::central(x); },
        [&] {
            const V c = lanes::choose(
                a < cody::kErfcUnderflow,
                [&] {
                    const V r = cody::scaled_tail(a);
                    const V k = cody::truncate_toward_zero(16 * a);
                    return lanes::exp(k * k * (-0.00390625) - cody::split_square_excess(a, k)) *
                           r;
                },
                [] { return lanes::splat<V>(0); });
            return lanes::select(x >= 0, c, 2 - c);
        });
}

template <class V>
V erfcx_rational(const V& x) noexcept {
    const V a = lanes::fabs(x);
    return lanes::choose(
        lanes::negate(a > kCodySmall), [&] { return cody::central(x) * lanes::exp(a * a); },
        [&] {
            return lanes::choose(
                x < cody::kErfcxOverflow,
                [] { return lanes::splat<V>(std::numeric_limits<double>::max()); },
                [&] {
                    const V r = cody::scaled_tail(a);
                    // erfcx(x) = 2·exp(x²) − erfcx(|x|) for negative x.
                    return lanes::choose(
                        x >= 0, [&] { return r; },
                        [&] {
                            const V k = cody::truncate_toward_zero(16 * x);
                            const V e = lanes::exp(cody::split_square_excess(x, k) +
                                                   k * k * 0.00390625);
                            return e + e - r;
                        });
                });
        });
}

template <class V>
V normal_cdf(const V& z) noexcept {
    return 0.5 * erfc_rational(-z * kInvSqrt2);
}

}  // namespace cpp_core::generic

CPP_CORE_LANES_END
