#include "implied_vol/special_functions.hpp"

#include <cmath>

#include "common/horner.hpp"

namespace cpp_core::implied_vol {
namespace {

// 1 − erfcx(y) near zero.
constexpr double kE[] = {1.0000000000000002, 1.1514967181784757, 0.5768900120887374,
                         0.1406918874460965, 0.014069285713634565};
constexpr double kF[] = {1, 1.9037494962421564, 1.5089908593742722, 0.6248608165864026,
                         0.1358008134514386, 0.012463320728346347};

// Mills companion: G/H in 1/h² below −4, M/N in h down to there.
constexpr double kG[] = {-2.999999999999466, -175.56263323542206, -3473.5035445495632,
                         -27805.745693864308, -83836.02146074198, -66818.24903261685};
constexpr double kH[] = {1, 63.520877744831736, 1440.4389037604337, 14562.545638507034,
                         66886.79416565168, 125699.70380923909, 69286.51867980375};
constexpr double kM[] = {1.0000000000594318, -0.6191144987969411, 0.22180844736576014,
                         -0.04565090035135299, 0.0055455210077353795, -0.00030717392274913903,
                         4.2766597835908714e-08, 8.45924364065806e-10};
constexpr double kN[] = {1, -1.8724286369589163, 1.5685497236077652, -0.7657648983658903,
                         0.2367770140309464, -0.04676254890319496, 0.005529045357693659,
                         -0.00030822020417927147};

// Normal quantile: U/V on the central range, R_i/S_i in r = √(−ln p) below.
constexpr double kU[] = {2.929589546983088, 50.2605721673031, 301.8705419229339, 749.9778145665792,
                         690.4892420614086, 134.23324350265386, -7.5893988140125925};
constexpr double kV[] = {1, 18.9185380745746, 129.4041204487553, 386.82120854041744,
                         479.12391450975673, 179.2270085081026};

constexpr double kR1[] = {3.691562302945566, 47.17059060074069, 65.45129211026145,
                          -74.59468772604593, -83.38389400363697, -13.054072340494093};
constexpr double kS1[] = {1, 20.837211328697755, 71.81381218257926, 59.270122556046076,
                          9.221688797873743, 0.0001829517485205353};
constexpr double kR2[] = {3.234017911631797, 14.49177828689122, 0.6839737025659153,
                          -18.12544277917892, -10.059163395686461, -1.2013147879435526};
constexpr double kS2[] = {1, 8.882093177330434, 14.6563706651768, 7.136981105610977,
                          0.8488489219914925, 1.0957576098829594e-05};
constexpr double kR3[] = {3.1252235780087583, 9.948372431703657, -5.163392911552553,
                          -11.070534689309367, -2.8699061335882528, -0.15414319494013598};
constexpr double kS3[] = {1, 7.076769154309171, 8.108634112236153, 2.030707606430904,
                          0.1089797223413183, 1.3565983564441297e-07};
constexpr double kR4[] = {2.6161264950897283, 2.250881388987032, -3.688196041019692,
                          -2.9644251353150604, -0.47595169546783217, -0.01612303318390145};
constexpr double kS4[] = {1, 3.251745516903592, 2.128203027215319, 0.336637464056264,
                          0.011400087282177594, 3.0848093570966786e-09};
constexpr double kR5[] = {2.32268490478723, -0.04279965073450209, -2.589445156846573,
                          -0.8638518121921376, -0.06512759375378167, -0.0010566357727202584};
constexpr double kS5[] = {1, 1.9361316119254413, 0.613208413291975, 0.04605497451247444,
                          0.0007471447992167226, 2.3135343206304887e-11};

constexpr double kTwoOverSqrtPi = 1.1283791670955126;
constexpr double kCentralQuantileBound = 0.3413447460685429;  // Φ(1) − ½
constexpr double kCentralQuantileBoundSquared = 0.11651623566859805;

}  // namespace

double erfcx_complement(double y) noexcept {
    if (y < -0.2 || y > 0.3333333333333333) return 1 - erfcx_rational(y);
    return (kTwoOverSqrtPi - y * horner(kE, y) / horner(kF, y)) * y;
}

double mills_companion(double h) noexcept {
    if (h < -4) {
        const double e = 1 / (h * h);
        return (1 + e * horner(kG, e) / horner(kH, e)) * e;
    }
    if (h <= -kCodySmall) return horner(kM, h) / horner(kN, h);
    return 1 + erfcx_rational(h * (-kInvSqrt2)) * (h * kSqrtPiOver2);
}

double normal_quantile(double p) noexcept {
    const double q = p - 0.5;
    if (std::fabs(q) < kCentralQuantileBound) return normal_quantile_central(q);
    if (q > 0) return -normal_quantile_lower_tail(1 - p);
    return normal_quantile_lower_tail(p);
}

double normal_quantile_central(double q) noexcept {
    const double u = kCentralQuantileBoundSquared - q * q;
    return horner(kU, u) / horner(kV, u) * q;
}

double normal_quantile_lower_tail(double p) noexcept {
    const double r = std::sqrt(-std::log(p));
    if (r < 2.05) return horner(kR1, r) / horner(kS1, r);
    if (r < 3.41) return horner(kR2, r) / horner(kS2, r);
    if (r < 6.7) return horner(kR3, r) / horner(kS3, r);
    if (r < 12.9) return horner(kR4, r) / horner(kS4, r);
    return horner(kR5, r) / horner(kS5, r);
}

}  // namespace cpp_core::implied_vol
