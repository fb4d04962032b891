#pragma once

// Shape-preserving rational cubic interpolation on one interval [x0, x1]
// with values y0, y1, slopes d0, d1 and a control parameter r: r = 3 is the
// cubic Hermite interpolant, r → ∞ the straight line between the nodes.
namespace cpp_core::implied_vol {

// −(1 − √ε): the lowest control parameter used.
inline constexpr double kMinControl = -0.9999999850988388;
// 2/ε² = 2¹⁰⁵: from here on the interpolant is the straight line.
inline constexpr double kMaxControl = 4.056481920730334e31;

// The interpolant at x; (y0 + y1)/2 for coincident nodes.
double rational_cubic(double x, double x0, double x1, double y0, double y1, double d0, double d1,
                      double r) noexcept;

// Smallest r that keeps the interpolant monotone, convex or concave wherever
// the slopes d0, d1 and the secant slope s are; never below kMinControl.
// Where the shape cannot be kept by a finite r, prefer_shape asks for the
// straight line instead of imposing no bound.
double shape_control_floor(double d0, double d1, double s, bool prefer_shape) noexcept;

// The r that gives the interpolant the second derivative y2 at x0 (or at x1),
// raised to the shape floor.
double control_for_left_curvature(double x0, double x1, double y0, double y1, double d0,
                                  double d1, double y2, bool prefer_shape) noexcept;
double control_for_right_curvature(double x0, double x1, double y0, double y1, double d0,
                                   double d1, double y2, bool prefer_shape) noexcept;

}  // namespace cpp_core::implied_vol
