#pragma once

#include <limits>

#include "common/lanes.hpp"
#include "rolling/row_terms.hpp"

namespace cpp_core {

// Windows are summed kGroups lane groups at a time: their sums are
// independent chains of additions, enough of them side by side to keep the
// adder busy while each chain waits on its last addition.
inline constexpr std::ptrdiff_t kGroups = 2;
inline constexpr std::ptrdiff_t kGroupRows = kGroups * lanes::kWidth;
static_assert(kTermPadding >= kGroupRows - 1, "the last group's lanes may run past the rows");

// Sums over the usable rows of kWidth windows, one window per lane, each
// added in increasing row order: the order a scalar loop over one window
// would take.
struct RegressorSums {
    lanes::Doubles count;  // usable rows, a whole number
    lanes::Doubles terms[kRegressorTermCount];

    [[gnu::always_inline]] lanes::Doubles operator[](RegressorTerm term) const {
        return terms[static_cast<int>(term)];
    }
};

struct ResponseSums {
    lanes::Doubles terms[kResponseTermCount];

    [[gnu::always_inline]] lanes::Doubles operator[](ResponseTerm term) const {
        return terms[static_cast<int>(term)];
    }
};

// Usable rows of the windows of held rows first + j .. first + j + window - 1
// for lanes j, from the running counts.
[[gnu::always_inline]] inline lanes::Doubles window_counts(const TermColumns& terms,
                                                           std::ptrdiff_t first,
                                                           std::ptrdiff_t window) {
    // A difference of exact integers: the same as adding 1.0 per usable row.
    const double* const usable_before = terms.usable_before() + first;
    return lanes::load(usable_before + window) - lanes::load(usable_before);
}

// The terms' sums of kGroups lane groups: group g's lanes are the windows
// from held rows first + g·kWidth + j on.
template <std::ptrdiff_t kTerms, class Term, class Sums>
[[gnu::always_inline]] inline void sum_terms(const TermColumns& terms, std::ptrdiff_t first,
                                             std::ptrdiff_t window, Sums (&sums)[kGroups]) {
    const double* columns[kTerms];
    for (std::ptrdiff_t term = 0; term < kTerms; ++term) {
        columns[term] = terms.column(static_cast<Term>(term)) + first;
    }
    lanes::Doubles acc[kGroups][kTerms] = {};
    for (std::ptrdiff_t k = 0; k < window; ++k) {
        for (std::ptrdiff_t g = 0; g < kGroups; ++g) {
            for (std::ptrdiff_t term = 0; term < kTerms; ++term) {
                acc[g][term] += lanes::load(columns[term] + g * lanes::kWidth + k);
            }
        }
    }
    for (std::ptrdiff_t g = 0; g < kGroups; ++g) {
        for (std::ptrdiff_t term = 0; term < kTerms; ++term) sums[g].terms[term] = acc[g][term];
    }
}

// The regressor sums of kGroups lane groups of windows, over the rows whose
// regressors are usable.
[[gnu::always_inline]] inline void sum_regressors(const TermColumns& regressors,
                                                  std::ptrdiff_t first, std::ptrdiff_t window,
                                                  RegressorSums (&sums)[kGroups]) {
    sum_terms<kRegressorTermCount, RegressorTerm>(regressors, first, window, sums);
    for (std::ptrdiff_t g = 0; g < kGroups; ++g) {
        sums[g].count = window_counts(regressors, first + g * lanes::kWidth, window);
    }
}

[[gnu::always_inline]] inline void sum_response(const TermColumns& response,
                                                std::ptrdiff_t first, std::ptrdiff_t window,
                                                ResponseSums (&sums)[kGroups]) {
    sum_terms<kResponseTermCount, ResponseTerm>(response, first, window, sums);
}

// The regressor sums of one lane group over only those rows that `response`
// can use as well: a row it cannot use adds +0, as if skipped.
[[gnu::always_inline]] inline RegressorSums sum_regressors_where(const TermColumns& regressors,
                                                                 const TermColumns& response,
                                                                 std::ptrdiff_t first,
                                                                 std::ptrdiff_t window) {
    RegressorSums s;
    s.count = window_counts(response, first, window);
    const double* columns[kRegressorTermCount];
    for (std::ptrdiff_t term = 0; term < kRegressorTermCount; ++term) {
        columns[term] = regressors.column(static_cast<RegressorTerm>(term)) + first;
        s.terms[term] = lanes::Doubles{};
    }
    const double* const usable_before = response.usable_before() + first;
    const lanes::Doubles zero{};
    for (std::ptrdiff_t k = 0; k < window; ++k) {
        const lanes::Mask usable =
            lanes::load(usable_before + k + 1) != lanes::load(usable_before + k);
        for (std::ptrdiff_t term = 0; term < kRegressorTermCount; ++term) {
            s.terms[term] += usable ? lanes::load(columns[term] + k) : zero;
        }
    }
    return s;
}

struct FitSettings {
    double min_usable;    // usable rows a window needs, at least 3
    double ridge_lambda;  // added to the diagonal when greater than 0
};

// What a window's regressor sums fix, for every series fitted on them: the
// inverse of the normal matrix as cofactors times 1/det, and whether the
// window has a fit at all. Kept in memory between clones, whose vector
// alignments differ: aligned for the widest, which moves it whole.
struct alignas(sizeof(lanes::Doubles)) WindowSolve {
    lanes::Doubles count;
    lanes::Doubles w00, w01, w02, w11, w12, w22;
    lanes::Mask solved;
};

// Solves the normal matrix of each lane's window by cofactors.
[[gnu::always_inline]] inline WindowSolve solve_windows(const RegressorSums& s,
                                                        const FitSettings& settings) {
    constexpr double kSingularDet = 1e-12;

    lanes::Doubles s00 = s.count;
    lanes::Doubles s11 = s[RegressorTerm::x1x1];
    lanes::Doubles s22 = s[RegressorTerm::x2x2];
    if (settings.ridge_lambda > 0.0) {
        s00 += settings.ridge_lambda;
        s11 += settings.ridge_lambda;
        s22 += settings.ridge_lambda;
    }
    const lanes::Doubles s01 = s[RegressorTerm::x1], s02 = s[RegressorTerm::x2];
    const lanes::Doubles s12 = s[RegressorTerm::x1x2];

    const lanes::Doubles c00 = s11 * s22 - s12 * s12;
    const lanes::Doubles c01 = s02 * s12 - s01 * s22;
    const lanes::Doubles c02 = s01 * s12 - s11 * s02;
    const lanes::Doubles c11 = s00 * s22 - s02 * s02;
    const lanes::Doubles c12 = s01 * s02 - s00 * s12;
    const lanes::Doubles c22 = s00 * s11 - s01 * s01;
    const lanes::Doubles det = s00 * c00 + s01 * c01 + s02 * c02;
    const lanes::Doubles inv = 1.0 / det;

    // A NaN det (from overflowed sums) is not singular: it passes on.
    const lanes::Mask singular = (det < kSingularDet) & (det > -kSingularDet);
    return {s.count,   inv * c00, inv * c01, inv * c02, inv * c11, inv * c12, inv * c22,
            (s.count >= settings.min_usable) & ~singular};
}

// The row each lane's window ends at.
struct LastRows {
    lanes::Doubles x1, x2;
    lanes::Doubles usable;  // 1 or 0
};

// The results of one row per lane; NaN where that row has no fit.
struct WindowFits {
    lanes::Doubles alpha, beta_b, beta_index, r2, yhat;
};

// Fits each lane's window from its solved normal matrix and response sums
// and rates the fit at the window's last row.
[[gnu::always_inline]] inline WindowFits fit_windows(const WindowSolve& w, const ResponseSums& s,
                                                     const LastRows& last) {
    constexpr double kFlatTss = 1e-9;

    const lanes::Doubles b0 = s[ResponseTerm::y], b1 = s[ResponseTerm::x1y];
    const lanes::Doubles b2 = s[ResponseTerm::x2y], syy = s[ResponseTerm::yy];
    const lanes::Doubles alpha = w.w00 * b0 + w.w01 * b1 + w.w02 * b2;
    const lanes::Doubles beta_b = w.w11 * b1 + w.w01 * b0 + w.w12 * b2;
    const lanes::Doubles beta_index = w.w22 * b2 + (w.w02 * b0 + w.w12 * b1);

    const lanes::Doubles yhat = last.x1 * beta_b + alpha + last.x2 * beta_index;
    const lanes::Doubles ssr = syy - (b1 * beta_b + b0 * alpha + b2 * beta_index);
    const lanes::Doubles mean = b0 / w.count;
    const lanes::Doubles tss = syy - w.count * mean * mean;
    const lanes::Doubles r2 = tss > kFlatTss ? 1.0 - ssr / tss : lanes::broadcast(1.0);

    const lanes::Mask rated = w.solved & (last.usable != 0.0);
    const lanes::Doubles nan = lanes::broadcast(std::numeric_limits<double>::quiet_NaN());
    return {w.solved ? alpha : nan, w.solved ? beta_b : nan, w.solved ? beta_index : nan,
            rated ? r2 : nan, rated ? yhat : nan};
}

}  // namespace cpp_core
