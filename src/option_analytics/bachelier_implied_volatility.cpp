// Bachelier implied volatility, after the reduction of Jäckel, "Implied
// Normal Volatility" (Wilmott, 2017): by parity every quote is the time value
// β of an out-of-the-money option, β = σ√T·(φ(z) + z·Φ(z)) with
// z = −|F − K|/(σ√T) < 0, so β/|F − K| = q(z) = φ(z)·Y(z)/(−z) with Y the
// Mills companion 1 + z·Φ(z)/φ(z). q rises from 0 to ∞ on z < 0 with
// q′ = φ/z², and ln q is close to −z²/2 in the far wing; it is ln q that is
// solved for z, by two Halley steps from a starting value within 1e-3 of
// the root:
//
//   ln q(z) = −z²/2 − ln√(2π) + ln(Y(z)/(−z)),
//   (ln q)′ = −1/(z·Y),   (ln q)″ = (2Y − 1 + z²·Y)/(z·Y)²,
//
// the latter from Y′ = (Y − 1)/z + z·Y. Halley's error falls as the cube,
// about 0.15·e³ per step, so 1e-3 becomes 1e-10 and then far less than an
// ulp. What is left is the rounding of the second step's residual, which
// moves u = −z by Y times its own size relative: there the residual is
// ln(q(z)/q) = log1p(q(z)/q − 1), with q(z)/q − 1 formed from exact
// products (the logarithmic residual's terms are rounded relative to
// themselves, several units of ln q near the money). The starting values
// are this file's: the expansion q = φ(0)/u − ½ + φ(0)·u/2 + O(u³) in
// u = −z near the money, the asymptote ln q ≈ −u²/2 − 3·ln u − ln√(2π) +
// ln(1 − 3/u²) in the far wing, and between them a Chebyshev fit of ln u
// against ln q on [−13, 2] (degree 10, within 5.2e-4).
#include <cmath>
#include <limits>

#include "common/exact_arith.hpp"
#include "common/horner.hpp"
#include "implied_vol/special_functions.hpp"
#include "option_analytics/bachelier.hpp"

namespace cpp_core::option_analytics {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// φ(0) correctly rounded; implied_vol::kInvSqrt2Pi is pinned one ulp below.
constexpr double kDensityAtZero = 0.3989422804014327;

// ln u against t = (2·ln q + 11)/15, the fit's interval [−13, 2] mapped to
// [−1, 1].
constexpr double kFitLow = -13;
constexpr double kFitHigh = 2;
constexpr double kLogU[] = {0.699160619969126,   -1.1749760152185693, -0.9380763248466927,
                            -0.7160876184690199, -0.6028922476547772, -1.1098855774145928,
                            -0.8364896031128655, 1.1181295588197355,  1.3795190771265766,
                            -0.2953158048941027, -0.5060772290031607};

// Beyond this q the expansion's first neglected term, u²/2 relative, is below
// 1e-17, so u = φ(0)/(q + ½) is exact to rounding and no step is needed.
constexpr double kNearMoneyClosedForm = 1e8;

double starting_value(double log_q, double q) noexcept {
    if (log_q > kFitHigh) {
        // The root of φ(0)·u²/2 − (q + ½)·u + φ(0) = 0 nearer 0, in the form
        // without cancellation.
        const double b = q + 0.5;
        return 2 * kDensityAtZero /
               (b + std::sqrt(b * b - 2 * kDensityAtZero * kDensityAtZero));
    }
    if (log_q >= kFitLow) {
        const double t = (2 * log_q - (kFitLow + kFitHigh)) / (kFitHigh - kFitLow);
        return std::exp(horner(kLogU, t));
    }
    const double lead = -2 * (log_q + implied_vol::kLogSqrt2Pi);
    double u = std::sqrt(lead);
    for (int k = 0; k < 2; ++k) {
        u = std::sqrt(lead - 6 * std::log(u) + 2 * std::log1p(-3 / (u * u)));
    }
    return u;
}

// Down to this q, q(z) = e^(−z²/2)·φ(0)·Y/u does not underflow and the
// ratio residual's products are exact; below it the logarithmic residual
// is used, whose rounding moves u by less than an ulp there (Y ≈ 1/u²).
constexpr double kRatioResidualFloor = 1e-250;

// q(z)/q − 1 for q = β/m given as β and m, with e = e^(−z²/2) and y = Y(z):
// every product is carried exactly, so only e, y and φ(0) bring their own
// rounding. β/m's rounding is carried where m is far from overflow and
// underflow (a moneyness beyond 2^±500 keeps half an ulp of q).
double ratio_residual(double e, double y, double u, double q, double beta,
                      double moneyness) noexcept {
    const Expansion ey = two_product(e, y);
    const Expansion model = two_product(ey.hi, kDensityAtZero);
    const Expansion quote = two_product(u, q);
    // q·(1 + q_error) = β/m.
    double q_error = 0;
    if (moneyness > 0x1p-500 && moneyness < 0x1p500) {
        const Expansion qm = two_product(q, moneyness);
        q_error = ((beta - qm.hi) - qm.lo) / beta;
    }
    const double low = (model.lo + ey.lo * kDensityAtZero) - (quote.lo + quote.hi * q_error);
    return ((model.hi - quote.hi) + low) / quote.hi;
}

// u = −z with ln q(z) = log_q, q = β/m.
double solve(double log_q, double q, double beta, double moneyness) noexcept {
    double u = starting_value(log_q, q);
    for (int step = 0; step < 2; ++step) {
        const double z = -u;
        const double y = implied_vol::mills_companion(z);
        const double residual =
            step == 1 && q >= kRatioResidualFloor
                ? std::log1p(ratio_residual(std::exp(z * z * (-0.5)), y, u, q, beta, moneyness))
                : (z * z * (-0.5) - implied_vol::kLogSqrt2Pi) + std::log(y / u) - log_q;
        const double zy = z * y;
        const double slope = -1 / zy;
        const double curvature = (2 * y - 1 + z * zy) / (zy * zy);
        const double newton = -residual / slope;
        u = -(z + newton / (1 + newton * curvature / (2 * slope)));
    }
    return u;
}

// price − max(±(F − K), 0), with F − K carried to twice the precision
// (Knuth's two-sum): in the money the time value is a small difference of
// the quote and the intrinsic value, whose rounding would otherwise be most
// of it.
double time_value(double price, double F, double K, bool put) noexcept {
    const Expansion intrinsic = put ? two_sum(K, -F) : two_sum(F, -K);
    if (intrinsic.hi <= 0) return price;
    return (price - intrinsic.hi) - intrinsic.lo;
}

}  // namespace

double bachelier_implied_volatility(double price, double F, double K, double T,
                                    double flag) noexcept {
    if (!(std::isfinite(price) && std::isfinite(F) && std::isfinite(K) && T > 0 &&
          T < std::numeric_limits<double>::infinity())) {
        return kNaN;
    }
    const double moneyness = std::fabs(F - K);
    const double beta = time_value(price, F, K, flag < 0);
    if (!(beta >= 0)) return kNaN;
    if (beta == 0) return 0;
    const double root_T = std::sqrt(T);
    const double q = beta / moneyness;
    if (q > kNearMoneyClosedForm) return (beta + 0.5 * moneyness) / (kDensityAtZero * root_T);
    // Quotes so far out that β/|F − K| is subnormal keep their logarithm.
    const double log_q =
        q >= implied_vol::kDblMin ? std::log(q) : std::log(beta) - std::log(moneyness);
    return moneyness / (solve(log_q, q, beta, moneyness) * root_T);
}

}  // namespace cpp_core::option_analytics
