#include "unit_root/stattools/nested_fits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cpp_core::stattools {
namespace {

// Below this share of its own sum of squares a regressor's distance from the
// earlier ones is rounding noise of the elimination.
constexpr double kRelativeFloor = 1e-12;

}  // namespace

const std::vector<NestedFit>& NestedFitter::fit(const GramMatrix& products,
                                              double absolute_floor) {
    const std::size_t k = products.regressors();
    // The columns of dependent regressors stay zero.
    factor_.reset(k);
    fits_.clear();
    double ssr = products.at(k, k);
    std::size_t rank = 0;
    for (std::size_t j = 0; j < k; ++j) {
        double pivot = products.at(j, j);
        for (std::size_t i = 0; i < j; ++i) pivot -= factor_.at(j, i) * factor_.at(j, i);
        const bool independent =
            pivot > absolute_floor && pivot > kRelativeFloor * products.at(j, j);
        if (independent) {
            const double diagonal = std::sqrt(pivot);
            factor_.at(j, j) = diagonal;
            for (std::size_t r = j + 1; r <= k; ++r) {
                double entry = products.at(r, j);
                for (std::size_t i = 0; i < j; ++i) entry -= factor_.at(r, i) * factor_.at(j, i);
                factor_.at(r, j) = entry / diagonal;
            }
            ++rank;
        }
        const double projection = factor_.at(k, j);
        ssr -= projection * projection;
        // Rounding may take a perfect fit's sum below zero.
        fits_.push_back({std::max(ssr, 0.0), rank, independent, projection});
    }
    return fits_;
}

double last_t_value(const NestedFit& fit, double residual_dof) noexcept {
    if (!fit.independent) return std::numeric_limits<double>::quiet_NaN();
    // A fit without residual degrees of freedom has no residual scale: taken
    // as infinite, which gives its t-statistics 0 (a pseudo-inverse fit gets
    // the same from rounding noise in its sum of squares over zero).
    const double scale = residual_dof > 0.0 ? fit.ssr / residual_dof
                                            : std::numeric_limits<double>::infinity();
    return fit.projection / std::sqrt(scale);
}

}  // namespace cpp_core::stattools
