#pragma once

#include <cstddef>

#include "regression/lane_values.hpp"

CPP_CORE_LANES_BEGIN

namespace cpp_core::regression {

// Dense k-by-k matrices, row-major, k small (a regression's regressors), of
// one window (V double) or of one window per lane (V lanes::Doubles).
// Inlined into callers that fix k at compile time, so the loops unroll.

// How well a window's columns stand apart: by the least ratio of a pivot
// to its diagonal entry, d_j² / g_jj, the squared sine of the angle between
// column j and the span of the columns before it (1 for orthogonal columns,
// 0 for a column in that span or a zero column).
enum class Conditioning { sound, refine, deficient };

// Which windows have a ratio at most `deficient_below` (or NaN), which one
// below `refine_below`.
template <class V>
struct Pivots {
    MaskOf<V> deficient, refine;

    // The Conditioning, as a V.
    [[gnu::always_inline]] V conditioning() const {
        return deficient ? splat<V>(static_cast<double>(Conditioning::deficient))
                         : refine ? splat<V>(static_cast<double>(Conditioning::refine))
                                  : splat<V>(static_cast<double>(Conditioning::sound));
    }
};

// Factors the symmetric positive definite g (its lower triangle is read)
// as l·lᵀ into the lower triangle of l, whose diagonal holds the
// reciprocals 1/l_jj (the solves then multiply); the strict upper triangle
// of l is left as it was. A deficient window's factor is meaningless.
template <class V>
[[gnu::always_inline]] inline Pivots<V> cholesky(const V* g, std::ptrdiff_t k, V* l,
                                                 double deficient_below,
                                                 double refine_below) noexcept {
    MaskOf<V> deficient = V{} != V{};
    MaskOf<V> refine = deficient;
    for (std::ptrdiff_t j = 0; j < k; ++j) {
        V pivot = g[j * k + j];
        for (std::ptrdiff_t p = 0; p < j; ++p) pivot -= l[j * k + p] * l[j * k + p];
        deficient = deficient || !(pivot > deficient_below * g[j * k + j]);
        refine = refine || pivot < refine_below * g[j * k + j];
        const V d = square_root(pivot);
        const V inverse = 1.0 / d;
        l[j * k + j] = inverse;
        for (std::ptrdiff_t i = j + 1; i < k; ++i) {
            V s = g[i * k + j];
            for (std::ptrdiff_t p = 0; p < j; ++p) s -= l[i * k + p] * l[j * k + p];
            l[i * k + j] = s * inverse;
        }
    }
    return {deficient, refine};
}

// Solves l·lᵀ·x = b in place of b, for l from cholesky().
template <class V>
[[gnu::always_inline]] inline void cholesky_solve(const V* l, std::ptrdiff_t k, V* b) noexcept {
    for (std::ptrdiff_t i = 0; i < k; ++i) {
        V s = b[i];
        for (std::ptrdiff_t p = 0; p < i; ++p) s -= l[i * k + p] * b[p];
        b[i] = s * l[i * k + i];
    }
    for (std::ptrdiff_t i = k - 1; i >= 0; --i) {
        V s = b[i];
        for (std::ptrdiff_t p = i + 1; p < k; ++p) s -= l[p * k + i] * b[p];
        b[i] = s * l[i * k + i];
    }
}

// (l·lᵀ)⁻¹, for l from cholesky(), into the whole of `inverse`, using `work` (k·k values).
template <class V>
[[gnu::always_inline]] inline void cholesky_inverse(const V* l, std::ptrdiff_t k, V* inverse,
                                                    V* work) noexcept {
    // work = l⁻¹ (lower triangular), then inverse = l⁻ᵀ·l⁻¹.
    for (std::ptrdiff_t j = 0; j < k; ++j) {
        work[j * k + j] = l[j * k + j];
        for (std::ptrdiff_t i = j + 1; i < k; ++i) {
            V s{};
            for (std::ptrdiff_t p = j; p < i; ++p) s -= l[i * k + p] * work[p * k + j];
            work[i * k + j] = s * l[i * k + i];
        }
    }
    for (std::ptrdiff_t i = 0; i < k; ++i) {
        for (std::ptrdiff_t j = 0; j <= i; ++j) {
            V s{};
            for (std::ptrdiff_t p = i; p < k; ++p) s += work[p * k + i] * work[p * k + j];
            inverse[i * k + j] = inverse[j * k + i] = s;
        }
    }
}

}  // namespace cpp_core::regression

CPP_CORE_LANES_END
