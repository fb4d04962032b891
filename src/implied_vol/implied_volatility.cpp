#include "implied_vol/implied_volatility.hpp"

#include <cmath>

#include "common/horner.hpp"
#include "implied_vol/normalised_black.hpp"
#include "implied_vol/rational_cubic.hpp"
#include "implied_vol/special_functions.hpp"

namespace cpp_core {
namespace implied_vol {
namespace {

constexpr double kSqrtDblMax = 1.3407807929942596e154;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kTwoSqrt2 = 2.8284271247461903;
constexpr double kInvTwoSqrt2 = 0.35355339059327373;  // 1/(2√2)
constexpr double kSqrt2OverPi = 0.7978845608028653;   // √(2/π)
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPiOver6 = 0.5235987755982989;
constexpr double kInvSqrt3 = 0.5773502691896257;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kEightSqrt3 = 13.856406460551018;
constexpr double kLowerScale = 1.2091995761561452;      // 2π/(3√3)
constexpr double kLowerScaleCbrt = 0.9386434874273836;  // ∛(3√3/(2π))
constexpr double kAtTheMoneyBound = 0.6826894921370859;  // b(0, 2) = 2Φ(1) − 1

// Below these x the segment's third-order step no longer reaches full
// precision in two iterations and the fourth-order step takes over.
constexpr double kLowerFourthOrder = -190;
constexpr double kUpperFourthOrder = -580;

constexpr int kMaxIterations = 2;

// Bracket ratios: four rational pieces each, in ascending powers of s_mid.
constexpr double kN1[] = {0.08074107237288286, 0.0980789117863589, 0.039760631445677055,
                          0.005971692845958919, -6.40363993414798e-06, 4.5425102093616064e-07};
constexpr double kD1[] = {1, 1.8594977672287665, 1.365880147571179, 0.4613270710865565,
                          0.06125459704983172};
constexpr double kN2[] = {1.979573792759858e-09, -2.7081288564685587e-08, 0.07561014227254904,
                          0.06917130174466835, 0.029537058950963018, 0.006584925270230231,
                          0.0006971140063983471};
constexpr double kD2[] = {1, 2.194144852558658, 2.129710354999518, 1.1571483187179783,
                          0.3783162225306046, 0.07171486244882935, 0.00663619758278612};
constexpr double kN3[] = {-9.332511535483788e-05, 0.0005311803397279465, 0.07411485544834501,
                          0.07403965818682282, 0.039225177407687606, 0.01002291337825409,
                          0.0017012579407246055};
constexpr double kD3[] = {1, 2.2217238132228134, 2.3441816707087404, 1.391232364627114,
                          0.5323125844350184, 0.11744005919716101, 0.016195405895930937};
constexpr double kN4[] = {0.0014500072297240604, -0.0015116692485011196, 0.07168217831093633,
                          0.039216108578204636, 0.029342405658628445, 0.005183252617163152,
                          0.0016930208078421475};
constexpr double kD4[] = {1, 1.6176313502305415, 1.6823159175281532, 0.8487830756737222,
                          0.3754374213737579, 0.07126137099644303, 0.016116992546788677};

constexpr double kM1[] = {-0.060630998812335614, -0.08101194663712061, -0.042505564862438755,
                          -0.008988000094686869, -7.560307211044327e-06, 4.387955662154015e-07};
constexpr double kE1[] = {1, 1.8400371530721829, 1.5709283443886144, 0.689132454536114,
                          0.1470317306172098};
constexpr double kM2[] = {0.7899094443575528, -1.2655410534988973, -2.8803040699221003,
                          -2.693619868911326, -1.1213067281643205, -0.2127779380169163,
                          5.14864459052998e-06};
constexpr double kE2[] = {1, -1.6021222722060444, -3.7242680976480704, -3.2083117718907364,
                          -1.292233383593096, -0.2376232833405};
constexpr double kM3[] = {0.789906400489676, 1.5993699253596663, 1.648172903914037,
                          0.982271881098692, 0.3631355796618694, 0.0782770362611796,
                          0.009340430736453872};
constexpr double kE3[] = {1, 2.02474070056404, 2.008745427910374, 1.1627561803056963,
                          0.42004672123723824, 0.08913086279388724, 0.010436767768858022};
constexpr double kM4[] = {0.7911338259484194, 1.2465373321088005, 1.3274742698053739,
                          0.6950097057178468, 0.3059659442682285, 0.06022003633913529,
                          0.012905024445434484};
constexpr double kE4[] = {1, 1.5811748671463468, 1.6014471324762964, 0.8300401858368824,
                          0.35307186381340155, 0.06959016841317585, 0.014419758064389};

constexpr double kOneSixth = 0.16666666666666666;
constexpr double kOneThird = 0.3333333333333333;
constexpr double kOne24th = 0.041666666666666664;

// Householder steps for g(s) = target from the Newton step ν and the ratios
// j = g″/g′, i = g‴/g′ and w = g⁗/g′.
double householder3(double nu, double j, double i) noexcept {
    return nu * (1 + 0.5 * j * nu) / (1 + (j + i * nu * kOneSixth) * nu);
}

double householder4(double nu, double j, double i, double w) noexcept {
    return nu * (1 + (j + i * nu * kOneSixth) * nu) /
           (1 + (1.5 * j + (0.25 * (j * j) + i * kOneThird + w * nu * kOne24th) * nu) * nu);
}

// s ← s + step(s), at most twice, for as long as the previous step exceeds
// s·ε; the first step always runs for a finite s. No other stopping rule.
template <class Step>
double refine(double s, Step step) noexcept {
    double delta = -kDblMax;
    for (int iteration = 0; iteration < kMaxIterations && std::fabs(delta) > s * kEpsilon;
         ++iteration) {
        delta = step(s);
        s += delta;
    }
    return s;
}

// Objective b(s) against β.
double refine_on_price(double beta, double x, double s) noexcept {
    return refine(s, [beta, x](double s) {
        const double nu = (beta - normalised_price(x, s)) * inverse_gaussian(x, s) * kSqrt2Pi;
        const VegaRatios v = vega_ratios(x, s);
        return householder3(nu, v.eta2, v.eta3);
    });
}

// Objective 1/ln b(s) against 1/ln β: keeps its digits however small β is.
double refine_on_log_price(double beta, double x, double s) noexcept {
    const double log_beta = std::log(beta);
    return refine(s, [log_beta, x](double s) {
        const SplitPrice split = normalised_price_split(x, s);
        const double log_b = std::log(split.mantissa) + split.log_scale;
        const double kappa = 1 / split.mantissa;  // b′/b
        const double c = 1 / log_b;
        const double d = 2 * c + 1;
        const VegaRatios v = vega_ratios(x, s);
        const double nu = ((log_beta - log_b) * log_b / log_beta) / kappa;
        const double j = v.eta2 - kappa * d;
        const double q = 6 * c * (c + 1);
        const double i = (q + 2) * (kappa * kappa) + v.eta3 - 3 * kappa * v.eta2 * d;
        if (x >= kLowerFourthOrder) return householder3(nu, j, i);
        const double w = (v.eta3 - 0.5) * v.eta2 - 2 * (v.eta2 - 2 / s) * v.rho -
                         kappa * ((((24 * c + 36) * c + 22) * c + 6) * (kappa * kappa) -
                                  (6 * q + 12) * kappa * v.eta2) -
                         3 * kappa * (v.eta2 * v.eta2) * d - 4 * v.eta3 * kappa * d;
        return householder4(nu, j, i, w);
    });
}

// Objective ln(b_max − b(s)) against ln(b_max − β): keeps its digits as β
// approaches b_max.
double refine_on_log_excess(double beta, double x, double b_max, double s) noexcept {
    const double excess = b_max - beta;
    return refine(s, [excess, x](double s) {
        const double h = x / s;
        const double t = 0.5 * s;
        const double a = erfcx_rational((t - h) * kInvSqrt2);
        const double b = erfcx_rational((t + h) * kInvSqrt2);
        const double g = kSqrt2OverPi / (a + b);  // b′/(b_max − b)
        const VegaRatios v = vega_ratios(x, s);
        const double nu = -std::log(excess / (vega(h, t) / g)) / g;
        const double j = g + v.eta2;
        const double i = (2 * g + 3 * v.eta2) * g + v.eta3;
        if (x >= kUpperFourthOrder) return householder3(nu, j, i);
        const double w = ((2 * v.eta2 + g) * 6 * g + 3 * (v.eta2 * v.eta2) + 4 * v.eta3) * g +
                         (v.eta3 - 0.5) * v.eta2 - 2 * (v.eta2 - 2 / s) * v.rho;
        return householder4(nu, j, i, w);
    });
}

// s = 2·Φ⁻¹((1 + β)/2), the exact inverse of b(0, s) = 2Φ(s/2) − 1.
double at_the_money(double beta) noexcept {
    const double u = std::fabs(beta) < kAtTheMoneyBound
                         ? normal_quantile_central(0.5 * beta)
                         : -normal_quantile_lower_tail(0.5 - 0.5 * beta);
    return (u * kInvSqrt2) * kTwoSqrt2;
}

// β < b_lo. The initial guess interpolates the lower variable
// f(s) = (2π/(3√3))·|x|·Φ(−z)³, z = |x|/(√3·s), which grows like β from 0.
double lowest_segment(double beta, double x, double s_lo, double b_lo) noexcept {
    const double ax = std::fabs(x);
    const double z = ax * kInvSqrt3 / s_lo;
    const double zz = z * z;
    const double m = normal_cdf(-z);
    const double mm = m * m;
    const double f_lo = m * m * m * (ax * kLowerScale);
    // df/dβ and d²f/dβ² at b_lo.
    const double d_lo = std::exp(s_lo * 0.125 * s_lo + zz) * (zz * kTwoPi * mm);
    const double phi_z = std::exp(-0.5 * zz) * kInvSqrt2Pi;
    const double s_lo2 = s_lo * s_lo;
    const double dd_lo = ((3 * s_lo2 * (s_lo2 - 8) - 8 * (x * x)) * m / phi_z +
                          kEightSqrt3 * s_lo * ax) *
                         ((kPiOver6 * zz / (s_lo2 * s_lo)) * m) * std::exp(0.25 * s_lo2 + 2 * zz);

    const double r = control_for_right_curvature(0, b_lo, 0, f_lo, 1, d_lo, dd_lo, true);
    double f = rational_cubic(beta, 0, b_lo, 0, f_lo, 1, d_lo, r);
    if (!(f > 0)) {
        const double tau = beta / b_lo;
        f = ((1 - tau) * b_lo + tau * f_lo) * tau;
    }
    const double s =
        std::fabs(x / (normal_quantile(std::cbrt(f) * kLowerScaleCbrt / std::cbrt(ax)) * kSqrt3));
    return refine_on_log_price(beta, x, s);
}

// β > b_hi. The initial guess interpolates the upper variable f(s) = Φ(−s/2),
// which falls to 0 as β rises to b_max.
double highest_segment(double beta, double x, double b_max, double s_hi, double b_hi) noexcept {
    const double f_hi = 0.5 * erfc_rational(s_hi * kInvTwoSqrt2);
    // df/dβ at b_hi and at b_max, and d²f/dβ² at b_hi.
    const double h_hi = x / s_hi;
    const double d_hi = std::exp(h_hi * h_hi * 0.5) * (-0.5);
    constexpr double d_max = -0.5;
    const double dd_hi =
        std::exp(s_hi * 0.125 * s_hi + h_hi * h_hi) * kSqrtPiOver2 * (h_hi * h_hi) / s_hi;

    double f = 0;
    if (dd_hi > -kSqrtDblMax && dd_hi < kSqrtDblMax) {
        const double r =
            control_for_left_curvature(b_hi, b_max, f_hi, 0, d_hi, d_max, dd_hi, true);
        f = rational_cubic(beta, b_hi, b_max, f_hi, 0, d_hi, d_max, r);
    }
    if (!(f > 0)) {
        const double tau = (beta - b_hi) / (b_max - b_hi);
        f = ((b_max - b_hi) * 0.5 * tau + (1 - tau) * f_hi) * (1 - tau);
    }
    const double s = normal_quantile(f) * (-2);
    if (beta > 0.5 * b_max) return refine_on_log_excess(beta, x, b_max, s);
    return refine_on_price(beta, x, s);
}

}  // namespace

double lower_bracket_ratio(double s) noexcept {
    if (s < 0.7099295739719539) {
        const double tail = -0.09672719281339437 + s * horner(kN1, s) / horner(kD1, s);
        return s * s * (0.07560996640296362 + s * tail);
    }
    if (s < 2.6267851073127395) return horner(kN2, s) / horner(kD2, s);
    if (s < 7.348469228349534) return horner(kN3, s) / horner(kD3, s);
    return horner(kN4, s) / horner(kD4, s);
}

double upper_bracket_ratio(double s) noexcept {
    if (s < 0.7745966692414833) {
        return 0.7899085945560628 +
               s * s * (0.06146168058051474 + s * horner(kM1, s) / horner(kE1, s));
    }
    if (s < 1.7888543819998317) return horner(kM2, s) / horner(kE2, s);
    if (s < 6.164414002968976) return horner(kM3, s) / horner(kE3, s);
    return horner(kM4, s) / horner(kE4, s);
}

double invert_normalised_price(double beta, double x) noexcept {
    if (beta <= 0) return beta == 0 ? 0 : -kDblMax;
    const double b_max = std::exp(0.5 * x);
    if (beta >= b_max) return kDblMax;
    if (x == 0) return at_the_money(beta);

    // Brackets around the inflection point s_mid of b(s), where the tangent
    // meets b = 0 at s_lo and b = b_max at s_hi.
    const double y = std::sqrt(-x);
    const double s_mid = y * kSqrt2;
    const double e_mid = erfcx_complement(y);
    const double b_mid = e_mid * (b_max * 0.5);
    const double v_mid = kSqrt2Pi / b_max;  // 1/b′(s_mid)

    if (beta < b_mid) {
        const double s_lo = s_mid - e_mid * kSqrtPiOver2;
        const double b_lo = lower_bracket_ratio(s_mid) * b_max;
        if (beta < b_lo) return lowest_segment(beta, x, s_lo, b_lo);
        // s(b) has a zero second derivative at the inflection point.
        const double v_lo = inverse_gaussian(x, s_lo) * kSqrt2Pi;  // 1/b′(s_lo)
        const double r =
            control_for_right_curvature(b_lo, b_mid, s_lo, s_mid, v_lo, v_mid, 0, false);
        const double s = rational_cubic(beta, b_lo, b_mid, s_lo, s_mid, v_lo, v_mid, r);
        return refine_on_price(beta, x, s);
    }
    const double s_hi = (2 - e_mid) * kSqrtPiOver2 + s_mid;
    const double b_hi = upper_bracket_ratio(s_mid) * b_max;
    if (beta <= b_hi) {
        const double v_hi = inverse_gaussian(x, s_hi) * kSqrt2Pi;  // 1/b′(s_hi)
        const double r =
            control_for_left_curvature(b_mid, b_hi, s_mid, s_hi, v_mid, v_hi, 0, false);
        const double s = rational_cubic(beta, b_mid, b_hi, s_mid, s_hi, v_mid, v_hi, r);
        return refine_on_price(beta, x, s);
    }
    return highest_segment(beta, x, b_max, s_hi, b_hi);  // a NaN β ends here
}

}  // namespace implied_vol

double implied_volatility(double price, double F, double K, double T, double q) noexcept {
    const bool put = q < 0;
    if (price >= (put ? K : F)) return implied_vol::kDblMax;
    const double intrinsic = put ? K - F : F - K;
    const double x = -std::fabs(std::log(F / K));
    // An in-the-money option's time value is the price of the out-of-the-money
    // one, and b maps a put at x > 0 onto a call at −x: every input becomes an
    // out-of-the-money call.
    if (intrinsic > 0) price -= intrinsic;
    const double beta = price / (std::sqrt(F) * std::sqrt(K));
    // Taken before the inversion so that its latency overlaps the inversion's.
    const double sqrt_t = std::sqrt(T);
    return implied_vol::invert_normalised_price(beta, x) / sqrt_t;
}

}  // namespace cpp_core
