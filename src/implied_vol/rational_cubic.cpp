#include "implied_vol/rational_cubic.hpp"

#include <cmath>

#include "implied_vol/special_functions.hpp"

namespace cpp_core::implied_vol {
namespace {

static_assert(kMinControl == -(1 - 1.4901161193847656e-08));  // √ε
static_assert(kMaxControl == 2 / (kEpsilon * kEpsilon));

enum class Node { kLeft, kRight };

// The r that gives the interpolant the second derivative y2 at the chosen
// node: it solves h·y2/2 + (d1 − d0) = r·(s − d0) at the left node and
// = r·(d1 − s) at the right one, then raises r to the shape floor.
double control_for_curvature(Node node, double x0, double x1, double y0, double y1, double d0,
                             double d1, double y2, bool prefer_shape) noexcept {
    const double h = x1 - x0;
    const double s = (y1 - y0) / h;
    const double numerator = h * 0.5 * y2 + (d1 - d0);
    const double denominator = node == Node::kLeft ? s - d0 : d1 - s;
    double r;
    if (std::fabs(denominator) < kDblMin) {
        r = numerator > 0 ? kMaxControl : kMinControl;
    } else {
        r = numerator / denominator;
    }
    const double floor = shape_control_floor(d0, d1, s, prefer_shape);
    return floor > r ? floor : r;  // a NaN r passes through
}

}  // namespace

double rational_cubic(double x, double x0, double x1, double y0, double y1, double d0, double d1,
                      double r) noexcept {
    const double h = x1 - x0;
    if (h == 0) return (y0 + y1) * 0.5;
    const double t = (x - x0) / h;
    const double u = 1 - t;
    if (r >= kMaxControl) return u * y0 + t * y1;
    const double t2 = t * t;
    const double u2 = u * u;
    const double numerator =
        (r * y1 - h * d1) * t2 * u + t2 * t * y1 + (h * d0 + r * y0) * t * u2 + u2 * u * y0;
    return numerator / (1 + (r - 3) * t * u);
}

double shape_control_floor(double d0, double d1, double s, bool prefer_shape) noexcept {
    const bool monotone = d0 * s >= 0 && d1 * s >= 0;
    const bool convex = d0 <= s && s <= d1;
    const bool concave = d0 >= s && s >= d1;
    if (!monotone && !convex && !concave) return kMinControl;
    const double unbounded = prefer_shape ? kMaxControl : -kDblMax;

    double r1 = -kDblMax;
    if (monotone) r1 = std::fabs(s) >= kDblMin ? (d0 + d1) / s : unbounded;

    double r2 = -kDblMax;
    if (convex || concave) {
        const double left = s - d0;
        const double right = d1 - s;
        if (std::fabs(left) >= kDblMin && std::fabs(right) >= kDblMin) {
            const double a = std::fabs((d1 - d0) / left);
            const double b = std::fabs((d1 - d0) / right);
            r2 = a < b ? b : a;
        } else {
            r2 = unbounded;
        }
    } else {
        r2 = unbounded;  // monotone only
    }

    const double r = r2 > r1 ? r2 : r1;
    return r > kMinControl ? r : kMinControl;  // a NaN gives the minimum too
}

double control_for_left_curvature(double x0, double x1, double y0, double y1, double d0,
                                  double d1, double y2, bool prefer_shape) noexcept {
    return control_for_curvature(Node::kLeft, x0, x1, y0, y1, d0, d1, y2, prefer_shape);
}

double control_for_right_curvature(double x0, double x1, double y0, double y1, double d0,
                                   double d1, double y2, bool prefer_shape) noexcept {
    return control_for_curvature(Node::kRight, x0, x1, y0, y1, d0, d1, y2, prefer_shape);
}

}  // namespace cpp_core::implied_vol
