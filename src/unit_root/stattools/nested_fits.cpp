#include "unit_root/stattools/nested_fits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/lanes.hpp"

namespace cpp_core::stattools {
namespace {

// Below this share of its own sum of squares a regressor's distance from the
// earlier ones is rounding noise of the elimination.
constexpr double kRelativeFloor = 1e-12;

// Column j of the Gram matrix, entries j … k, less each earlier column of
// the factor (row i of `factor`) times its entry j: one whole-row update
// per earlier column, independent across rows, so they vectorise where a
// dot product per entry would be one chain of dependent additions. Each
// entry still subtracts its terms in increasing i.
CPP_CORE_LANE_CLONES
void eliminate(const GramMatrix& products, const GramMatrix& factor, std::size_t j,
               double* column) {
    const std::size_t k = products.regressors();
    for (std::size_t r = j; r <= k; ++r) column[r] = products.at(r, j);
    for (std::size_t i = 0; i < j; ++i) {
        const double* const earlier = factor.row(i);
        const double weight = earlier[j];
        for (std::size_t r = j; r <= k; ++r) column[r] -= earlier[r] * weight;
    }
}

}  // namespace

const std::vector<NestedFit>& NestedFitter::fit(const GramMatrix& products,
                                              double absolute_floor) {
    const std::size_t k = products.regressors();
    // Row i of factor_ holds column i of the lower factor, y's entry last;
    // the columns of dependent regressors stay zero.
    factor_.reset(k);
    column_.resize(k + 1);
    double* const column = column_.data();
    fits_.clear();
    double ssr = products.at(k, k);
    std::size_t rank = 0;
    for (std::size_t j = 0; j < k; ++j) {
        eliminate(products, factor_, j, column);
        const double pivot = column[j];
        const bool independent =
            pivot > absolute_floor && pivot > kRelativeFloor * products.at(j, j);
        if (independent) {
            const double diagonal = std::sqrt(pivot);
            double* const own = factor_.row(j);
            own[j] = diagonal;
            for (std::size_t r = j + 1; r <= k; ++r) own[r] = column[r] / diagonal;
            ++rank;
        }
        const double projection = factor_.at(j, k);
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
