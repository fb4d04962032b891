#pragma once

#include <cstddef>
#include <vector>

namespace cpp_core::stattools {

// The Gram matrix of k regressors and a dependent value y, their sums of
// products: indices 0 … k-1 for the regressors and k for y, stored row by
// row.
class GramMatrix {
public:
    explicit GramMatrix(std::size_t regressors = 0) { reset(regressors); }

    // All zeros for `regressors` regressors; the storage is kept when it is
    // large enough.
    void reset(std::size_t regressors) {
        regressors_ = regressors;
        values_.assign((regressors + 1) * (regressors + 1), 0.0);
    }

    std::size_t regressors() const noexcept { return regressors_; }
    double& at(std::size_t i, std::size_t j) noexcept { return values_[i * (regressors_ + 1) + j]; }
    double at(std::size_t i, std::size_t j) const noexcept {
        return values_[i * (regressors_ + 1) + j];
    }

    // Entries (i, 0) … (i, k), contiguous.
    double* row(std::size_t i) noexcept { return values_.data() + i * (regressors_ + 1); }
    const double* row(std::size_t i) const noexcept {
        return values_.data() + i * (regressors_ + 1);
    }

    // Sets entries (i, j) and (j, i).
    void set(std::size_t i, std::size_t j, double value) noexcept { at(i, j) = at(j, i) = value; }

private:
    std::size_t regressors_ = 0;
    std::vector<double> values_;
};

// The least-squares fit of y on the first s regressors.
struct NestedFit {
    double ssr;          // sum of squared residuals
    std::size_t rank;    // regressors among the s that are not combinations of earlier ones
    bool independent;    // whether regressor s-1 is one of them
    double projection;   // y's coordinate along regressor s-1 made orthogonal to the earlier
                         // ones and scaled to unit length; 0 when it is not independent
};

// The fits on the first s regressors for s = 1 … k, all from one Cholesky
// factorisation of the Gram matrix (a leading block's factor is the
// leading block of the whole factor). A regressor whose squared distance
// from the earlier ones' span is at most `absolute_floor`, or a tiny
// multiple of its own sum of squares, counts as their combination: like a
// pseudo-inverse, the fit gives it no coefficient and no rank. The storage
// is kept from one call to the next.
class NestedFitter {
public:
    // fits[s - 1] is the fit on the first s regressors; valid until the next
    // call.
    const std::vector<NestedFit>& fit(const GramMatrix& products, double absolute_floor);

private:
    GramMatrix factor_;  // the lower factor's columns, y's entries included
    std::vector<double> column_;
    std::vector<NestedFit> fits_;
};

// The t-statistic of regressor s-1 in the fit on the first s, with
// `residual_dof` degrees of freedom; NaN when the regressor is not
// independent, ±0 when no degrees of freedom are left.
double last_t_value(const NestedFit& fit, double residual_dof) noexcept;

}  // namespace cpp_core::stattools
