#pragma once

#include "common/function_ref.hpp"

// Levenberg-Marquardt for small fits within bounds: minimises |r(x)|^2 / 2
// over lower <= x <= upper. Each iteration solves the damped normal
// equations (J'J + mu D) h = -J'r, with D the running maximum of diag(J'J)
// (More, 1978), for the unknowns not held at a bound (those at a bound that
// the gradient pushes outwards stay put). An unknown whose step would leave
// the box is set on its bound and the rest re-solved, so a step is never
// clipped: it is the damped model's minimiser on a face of the box. mu adapts
// from the ratio of actual to predicted reduction (Nielsen, 1999). Residuals
// and Jacobian come together from one call, which suits models whose
// derivatives share the work of their values.
namespace cpp_core {

inline constexpr int kMaxUnknowns = 8;

// Fills residuals[m] and jacobian[m * n], row-major (d r_i / d x_j at
// i * n + j), at x.
using ResidualFunction = FunctionRef<void(const double* x, double* residuals, double* jacobian)>;

// The step and cost tests hold only for a step that was tried, that no bound
// cut short and that the damping did not shorten more than the curvature did
// (mu h'Dh <= h'J'Jh): a step not tried, stopped by the box or held back by
// the damping says nothing of the distance to the minimum.
struct LeastSquaresOptions {
    // Stop when such a step was predicted to change the cost, and changed it,
    // by at most ftol of it (whether accepted or, the cost being flat to its
    // rounding, not: the fit stays at the lower point); or when a step is
    // rejected and the undamped step, uncut, predicts at most that.
    double ftol;
    double xtol;  // stop when such a step, accepted and scaled by D, is at most xtol of the scaled x
    double gtol;  // stop when every free column of J is within gtol of orthogonal to r
    int max_evaluations;
};

// kGradient, kStep, kCost: that test held (converged). kMaxEvaluations: the
// budget ran out. kNotFinite: the residuals at the start are not all finite.
// kNoProgress: no step, however short, lowered the cost, although no test
// held.
enum class LeastSquaresStatus { kGradient, kStep, kCost, kMaxEvaluations, kNotFinite, kNoProgress };

struct LeastSquaresResult {
    double x[kMaxUnknowns];
    double cost;       // |r(x)|^2 / 2
    int evaluations;   // of residuals and Jacobian together
    int iterations;    // accepted steps
    LeastSquaresStatus status;
};

// 1 <= n <= kMaxUnknowns unknowns from `start` (clipped into the bounds,
// lower <= upper) and m >= 1 residuals; std::invalid_argument otherwise. A
// trial point whose residuals are not all finite is rejected like a poor step.
LeastSquaresResult bounded_least_squares(ResidualFunction residuals, int m, int n,
                                         const double* start, const double* lower,
                                         const double* upper, const LeastSquaresOptions& options);

}  // namespace cpp_core
