#pragma once

#include "common/function_ref.hpp"

// Levenberg-Marquardt for small fits within bounds: minimises |r(x)|^2 / 2
// over lower <= x <= upper. Each iteration solves the damped normal
// equations (J'J + mu D) h = -J'r for the unknowns not held at a bound (those
// at a bound that the gradient pushes outwards stay put), with D the running
// maximum of diag(J'J) (More, 1978), clips the step into the bounds, and
// adapts mu from the ratio of actual to predicted reduction (Nielsen, 1999).
// Residuals and Jacobian come together from one call, which suits models
// whose derivatives share the work of their values.
namespace cpp_core {

inline constexpr int kMaxUnknowns = 8;

// Fills residuals[m] and jacobian[m * n], row-major (d r_i / d x_j at
// i * n + j), at x.
using ResidualFunction = FunctionRef<void(const double* x, double* residuals, double* jacobian)>;

struct LeastSquaresOptions {
    double ftol;  // stop when a step lowers the cost, or is predicted to, by less than ftol of it
    double xtol;  // stop when the scaled step is below xtol of the scaled x
    double gtol;  // stop when every free column of J is within gtol of orthogonal to r
    int max_evaluations;
};

enum class LeastSquaresStatus { kGradient, kStep, kCost, kMaxEvaluations, kNotFinite };

struct LeastSquaresResult {
    double x[kMaxUnknowns];
    double cost;       // |r(x)|^2 / 2
    int evaluations;   // of residuals and Jacobian together
    int iterations;    // accepted steps
    LeastSquaresStatus status;
};

// n <= kMaxUnknowns unknowns from `start` (clipped into the bounds) and m
// residuals. kNotFinite: the residuals at the start are not all finite; a
// trial point whose residuals are not is rejected like a poor step.
LeastSquaresResult bounded_least_squares(ResidualFunction residuals, int m, int n,
                                         const double* start, const double* lower,
                                         const double* upper, const LeastSquaresOptions& options);

}  // namespace cpp_core
