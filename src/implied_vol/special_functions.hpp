#pragma once

#include "common/error_function.hpp"

// The rest of the error-function family and the normal quantile for the
// implied-volatility kernels, accurate to close to full double precision far
// into the tails. Only exp, log and sqrt are taken from the platform's
// mathematics library.
namespace cpp_core::implied_vol {

// Constants shared by the implied-volatility kernels, as the doubles they
// name.
inline constexpr double kEpsilon = 2.220446049250313e-16;
inline constexpr double kDblMax = 1.7976931348623157e308;
inline constexpr double kDblMin = 2.2250738585072014e-308;
inline constexpr double kSqrtPiOver2 = 1.2533141373155003;    // √(π/2)
inline constexpr double kSqrt2Pi = 2.5066282746310007;        // √(2π)
inline constexpr double kInvSqrt2Pi = 0.39894228040143265;    // 1/√(2π)
inline constexpr double kLogSqrt2Pi = 0.9189385332046728;     // ln √(2π)

// 1 − exp(y²)·erfc(y), free of cancellation near y = 0.
double erfcx_complement(double y) noexcept;

// Y(h) = 1 + h·Φ(h)/φ(h), which behaves like 1/h² − 3/h⁴ as h → −∞.
double mills_companion(double h) noexcept;

// Φ⁻¹(p); NaN for p = 0, p = 1 and outside [0, 1].
double normal_quantile(double p) noexcept;

// Φ⁻¹(½ + q) for |q| < Φ(1) − ½.
double normal_quantile_central(double q) noexcept;

// Φ⁻¹(p) for p ≤ ½.
double normal_quantile_lower_tail(double p) noexcept;

}  // namespace cpp_core::implied_vol

CPP_CORE_LANES_BEGIN

namespace cpp_core::generic {
namespace mills {

// G/H in 1/h² below −4, M/N in h down to there.
inline constexpr double kG[] = {-2.999999999999466,  -175.56263323542206, -3473.5035445495632,
                                -27805.745693864308, -83836.02146074198,  -66818.24903261685};
inline constexpr double kH[] = {1,
                                63.520877744831736,
                                1440.4389037604337,
                                14562.545638507034,
                                66886.79416565168,
                                125699.70380923909,
                                69286.51867980375};
inline constexpr double kM[] = {1.0000000000594318,    -0.6191144987969411,
                                0.22180844736576014,   -0.04565090035135299,
                                0.0055455210077353795, -0.00030717392274913903,
                                4.2766597835908714e-08, 8.45924364065806e-10};
inline constexpr double kN[] = {1,
                                -1.8724286369589163,
                                1.5685497236077652,
                                -0.7657648983658903,
                                0.2367770140309464,
                                -0.04676254890319496,
                                0.005529045357693659,
                                -0.00030822020417927147};

}  // namespace mills

// implied_vol::mills_companion on a double or on lanes.
template <class V>
V mills_companion(const V& h) noexcept {
    using namespace mills;
    return lanes::choose(
        h < -4,
        [&] {
            const V e = 1 / (h * h);
            return (1 + e * horner(kG, e) / horner(kH, e)) * e;
        },
        [&] {
            return lanes::choose(
                h <= -kCodySmall, [&] { return horner(kM, h) / horner(kN, h); },
                [&] {
                    return 1 + erfcx_rational(h * (-kInvSqrt2)) *
                                   (h * implied_vol::kSqrtPiOver2);
                });
        });
}

}  // namespace cpp_core::generic

CPP_CORE_LANES_END
