#pragma once

#include "stochvol/heston_params.hpp"
#include "stochvol/parameter_dual.hpp"

// Heston prices on the forward by Lewis's single Fourier integral, accurate
// to about 1e-15 of sqrt(F K).
//
// With x = ln(F/K), X = ln(S_T/F) and phi its characteristic function, the
// undiscounted out-of-the-money price is (Lewis, 2001, on the line Im z = -1/2
// which serves calls and puts alike)
//   P / sqrt(F K) = b_BS(x, s) + 1/pi int_0^inf Re[e^{iux} (phi_BS - phi)(u - i/2)] / (u^2 + 1/4) du,
// with the Black-Scholes price and characteristic function of the same
// expected total variance s^2 as a control variate: the difference vanishes
// at both poles u = +-i/2, so the integrand is analytic in the whole strip
// where the moments E[S_T^(1/2 -+ a)] exist, and far out in a sector around
// the direction in which e^{iux} phi decays without oscillating. The
// integral runs over the whole line (its integrand at -conj(u) is the
// conjugate of that at u) along the contour
//   u = c (sinh(t + i delta) - i sin delta),   t = 0, +-h, +-2h, ...,
// which leaves 0 along the real axis and turns into that sector (Andersen
// and Lake, 2018, rotate Fourier contours so for the same reason), and the
// trapezoidal rule in t converges geometrically: the step h follows from the
// classical strip bound near the origin (error ~ exp(-2 pi a / h) times the
// integrand's size on the strip's edges, taken from those moments, with the
// strip width a limited by moment explosion) and from the sector's width far
// out; the sum stops where the characteristic function's modulus bounds the
// rest below the tolerance. The sector is that of the far field, where
// ln phi grows linearly in u, narrowed on the side where e^{iux} grows (Im u
// of the sign of -x) so that the Gaussian bulk before it holds that growth
// to a factor e: for a short expiry, phi is Gaussian out to u ~ 1/(sigma T),
// and a contour turned that way by the far field alone meets terms of up to
// exp(x^2 / s^2) that cancel to the price.
//
// Two guards go round the sum. A strike more than 8 deviations from the
// money whose out-of-the-money price Chernoff's bound puts below the
// tolerance gets the intrinsic value without integrating (the integrand
// oscillates x / s times there). A sum whose terms' moduli exceed it by
// far, or whose result leaves [0, min(F, K)], is redone on the real axis,
// where |integrand| <= 2 / |u^2 + 1/4| rules out cancellation.
//
// The nodes depend on the strike only through the contour's direction,
// which takes a few quantised values, and the step, h0 / 2^m for the strike's
// own moneyness: a chain of strikes shares every characteristic function
// value of each direction, and every strike's price is the same bit for bit
// whether it is priced alone or in any chain.
namespace cpp_core {

// How an option's price was found: the intrinsic value (T = 0, no variance,
// invalid input); Chernoff's bound (the out-of-the-money part is below the
// tolerance); the turned contour; the real axis, after the turned contour
// failed its checks (NaN if that failed too).
enum class HestonMethod : unsigned char { kIntrinsic, kBound, kTurnedContour, kRealAxis };

// One option: forward, strike and type flag (call when >= 0, put when < 0) in;
// price and, when asked for, its partial derivatives with respect to
// (v0, kappa, theta, sigma, rho) out, and the method that gave them.
struct HestonOption {
    double F, K, flag;
    double price;
    double gradient[kHestonParameterCount];
    HestonMethod method = HestonMethod::kIntrinsic;
};

// Everything that depends on the expiry and the parameters but not on the
// forward, the strike or the type.
class HestonExpiry {
public:
    HestonExpiry(double T, const HestonParams& params) noexcept;

    // Prices n options (and their gradients when with_gradient), sharing the
    // characteristic function values between them. Invalid parameters or
    // options (sigma <= 0, v0, kappa or theta < 0, |rho| > 1, T < 0, F or
    // K <= 0, anything non-finite) give NaN; T = 0 or a variance that is 0
    // for ever gives the intrinsic value with a zero gradient.
    void evaluate(HestonOption* options, int n, bool with_gradient) const noexcept;

    // Batches of up to this many options share the node loop.
    static constexpr int kBatch = 64;

private:
    struct Allowance {
        double half_width;  // a: the trapezoid's strip is |Im u| < a
        double scale_up;    // error factor of the edge Im u = +a, before e^{-ax}
        double scale_down;  // of the edge Im u = -a, before e^{+ax}
    };
    static constexpr int kMaxAllowances = 10;

    // The trapezoid's step in u for the strip of one allowance, and the best
    // over all of them.
    static double allowance_step(const Allowance& allowance, double x) noexcept;
    double strip_step(double x) const noexcept;
    // The range of far-field directions in which strike x's integrand
    // decays; the contour's direction delta for it, by its index among the
    // quantised ones; and the half-angle of the sector around delta used.
    struct SectorLimits {
        double lower, upper;
    };
    SectorLimits sector_limits(double x) const noexcept;
    int contour_index(double x) const noexcept;
    static double contour_direction(int index) noexcept;
    double sector_angle(double x, double direction) const noexcept;
    double step_for(double x, double direction) const noexcept;
    template <bool kGradient>
    void evaluate_batch(HestonOption* options, int n) const noexcept;
    template <bool kGradient>
    void evaluate_contour(HestonOption* const* options, int n, int contour) const noexcept;

    double T_;
    HestonParams params_;
    bool valid_;
    bool deterministic_;   // T = 0 or no variance ever: intrinsic value
    double total_variance_;  // s^2 = E[int_0^T v dt]
    Allowance allowances_[kMaxAllowances];
    int allowance_count_;
    double tail_slope_;  // C in |phi(u - i/2)| ~ exp(-C sqrt(1 - rho^2) u) far out
    double map_angle_;   // the sector's half-angle at the money
    double map_scale_;   // c
    double base_step_;   // h0, the step at the money
};

// A single option's undiscounted price.
double heston_price(double F, double K, double T, const HestonParams& params,
                    double flag) noexcept;

}  // namespace cpp_core
