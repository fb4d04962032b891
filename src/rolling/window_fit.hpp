#pragma once

#include <limits>

#include "common/lanes.hpp"
#include "rolling/row_terms.hpp"

namespace cpp_core {

// Sums over the usable rows of kWidth windows, one window per lane.
struct WindowSums {
    lanes::Doubles count;  // usable rows, a whole number
    lanes::Doubles terms[kTermCount];

    [[gnu::always_inline]] lanes::Doubles operator[](Term term) const {
        return terms[static_cast<int>(term)];
    }
};

// The results of one row per lane; NaN where that row has no fit.
struct WindowFits {
    lanes::Doubles alpha, beta_b, beta_index, r2, yhat;
};

struct FitSettings {
    double min_usable;    // usable rows a window needs, at least 3
    double ridge_lambda;  // added to the diagonal when greater than 0
};

// The row each lane's window ends at.
struct LastRows {
    lanes::Doubles x1, x2;
    lanes::Doubles usable;  // 1 or 0
};

// Solves the normal equations of each lane's window by cofactors and rates
// the fit at the window's last row.
[[gnu::always_inline]] inline WindowFits fit_windows(const WindowSums& s, const LastRows& last,
                                                     const FitSettings& settings) {
    using lanes::Doubles;
    constexpr double kSingularDet = 1e-12;
    constexpr double kFlatTss = 1e-9;

    Doubles s00 = s.count;
    Doubles s11 = s[Term::x1x1];
    Doubles s22 = s[Term::x2x2];
    if (settings.ridge_lambda > 0.0) {
        s00 += settings.ridge_lambda;
        s11 += settings.ridge_lambda;
        s22 += settings.ridge_lambda;
    }
    const Doubles s01 = s[Term::x1], s02 = s[Term::x2], s12 = s[Term::x1x2];
    const Doubles b0 = s[Term::y], b1 = s[Term::x1y], b2 = s[Term::x2y], syy = s[Term::yy];

    const Doubles c00 = s11 * s22 - s12 * s12;
    const Doubles c01 = s02 * s12 - s01 * s22;
    const Doubles c02 = s01 * s12 - s11 * s02;
    const Doubles c11 = s00 * s22 - s02 * s02;
    const Doubles c12 = s01 * s02 - s00 * s12;
    const Doubles c22 = s00 * s11 - s01 * s01;
    const Doubles det = s00 * c00 + s01 * c01 + s02 * c02;

    const Doubles inv = 1.0 / det;
    const Doubles alpha = inv * c00 * b0 + inv * c01 * b1 + inv * c02 * b2;
    const Doubles beta_b = inv * c11 * b1 + inv * c01 * b0 + inv * c12 * b2;
    const Doubles beta_index = inv * c22 * b2 + (inv * c02 * b0 + inv * c12 * b1);

    const Doubles yhat = last.x1 * beta_b + alpha + last.x2 * beta_index;
    const Doubles ssr = syy - (b1 * beta_b + b0 * alpha + b2 * beta_index);
    const Doubles mean = b0 / s.count;
    const Doubles tss = syy - s.count * mean * mean;
    const Doubles r2 = tss > kFlatTss ? 1.0 - ssr / tss : lanes::broadcast(1.0);

    // A NaN det (from overflowed sums) is not singular: it passes on.
    const auto singular = (det < kSingularDet) & (det > -kSingularDet);
    const auto solved = (s.count >= settings.min_usable) & ~singular;
    const auto rated = solved & (last.usable != 0.0);
    const Doubles nan = lanes::broadcast(std::numeric_limits<double>::quiet_NaN());
    return {solved ? alpha : nan, solved ? beta_b : nan, solved ? beta_index : nan,
            rated ? r2 : nan, rated ? yhat : nan};
}

}  // namespace cpp_core
