#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"  // lanes: see common/lanes.hpp
#endif

#include "regression/rolling_lstsq.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/lanes.hpp"
#include "regression/lane_values.hpp"
#include "regression/small_cholesky.hpp"

namespace cpp_core::regression {
namespace {

using lanes::Doubles;
using lanes::kWidth;
static_assert(kWidth == 4, "LaneRows gathers four lanes");

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Series fitted side by side, window by window: the results of one row for
// neighbouring series are neighbours in memory, and their running sums fit
// in cache together.
constexpr std::ptrdiff_t kTileColumns = 16;

// Entries of a packed lower triangle of a k-by-k matrix.
constexpr std::ptrdiff_t triangle(std::ptrdiff_t k) { return k * (k + 1) / 2; }

bool usable_at(const std::int64_t* usable_before, std::ptrdiff_t h) {
    return usable_before[h + 1] != usable_before[h];
}

// The held rows of a block, rows first … first + count - 1: the shifted
// regressors and weights (0 where unusable), each column's shift (0 for
// the constant and without one) and the running count of usable rows
// (entry h counts held rows 0 … h - 1).
// t is the row of the constant in the map T from the shifted columns'
// coefficients to the caller's (see unshift_matrix).
struct HeldRows {
    std::ptrdiff_t first, count;
    const double* x;
    const double* w;
    const double* shift;
    const double* t;
    const std::int64_t* usable_before;
};

// Running sums are kept a column per term, count + 1 entries each (entry h
// sums held rows 0 … h - 1): a window's sum is the difference of two
// entries, and kWidth windows ending at consecutive rows read two runs of
// consecutive entries.

// The entries kWidth windows read, one per lane: consecutive unless the
// windows start at row 0 (expanding) or the last lanes repeat a block's
// last window.
struct LaneRows {
    std::ptrdiff_t at[kWidth];
    bool consecutive;
};

[[gnu::always_inline]] inline double gather(const double* column, std::ptrdiff_t h) {
    return column[h];
}

[[gnu::always_inline]] inline Doubles gather(const double* column, const LaneRows& rows) {
    if (rows.consecutive) return lanes::load(column + rows.at[0]);
    return Doubles{column[rows.at[0]], column[rows.at[1]], column[rows.at[2]],
                   column[rows.at[3]]};
}

// A running-sum column's sum over held rows [a, b).
template <class Rows>
[[gnu::always_inline]] inline auto window_sum(const double* column, const Rows& a,
                                              const Rows& b) {
    return gather(column, b) - gather(column, a);
}

// Where results go: entry `at` of each per-window output, or entries at[l]
// for the first `count` lanes.
struct LaneOutput {
    std::ptrdiff_t at[kWidth];
    std::ptrdiff_t count;
};

[[gnu::always_inline]] inline void put(double* out, std::ptrdiff_t width, std::ptrdiff_t j,
                                       std::ptrdiff_t at, double value) {
    if (out) out[at * width + j] = value;
}

[[gnu::always_inline]] inline void put(double* out, std::ptrdiff_t width, std::ptrdiff_t j,
                                       const LaneOutput& at, const Doubles& value) {
    if (!out) return;
    for (std::ptrdiff_t lane = 0; lane < at.count; ++lane) out[at.at[lane] * width + j] = value[lane];
}

// All `width` values of each window, values[j] holding value j of every
// lane: a lane's values are neighbours in `out`, so whole lanes are
// written four values at a time, turned by a 4×4 transpose.
[[gnu::always_inline]] inline void put_all(double* out, std::ptrdiff_t width,
                                           const LaneOutput& at, const Doubles* values) {
    if (!out) return;
    std::ptrdiff_t j = 0;
    if (at.count == kWidth) {
        for (; j + kWidth <= width; j += kWidth) {
            const Doubles* const r = values + j;
            const Doubles t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 2, 6);
            const Doubles t1 = __builtin_shufflevector(r[0], r[1], 1, 5, 3, 7);
            const Doubles t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 2, 6);
            const Doubles t3 = __builtin_shufflevector(r[2], r[3], 1, 5, 3, 7);
            const Doubles lanes_values[kWidth] = {__builtin_shufflevector(t0, t2, 0, 1, 4, 5),
                                                  __builtin_shufflevector(t1, t3, 0, 1, 4, 5),
                                                  __builtin_shufflevector(t0, t2, 2, 3, 6, 7),
                                                  __builtin_shufflevector(t1, t3, 2, 3, 6, 7)};
            for (std::ptrdiff_t lane = 0; lane < kWidth; ++lane) {
                lanes::store(out + at.at[lane] * width + j, lanes_values[lane], kWidth);
            }
        }
    }
    for (; j < width; ++j) put(out, width, j, at, values[j]);
}

[[gnu::always_inline]] inline void put_all(double* out, std::ptrdiff_t width, std::ptrdiff_t at,
                                           const double* values) {
    if (out) std::copy(values, values + width, out + at * width);
}

// A window's factor, shared or a series' own (V double), or kWidth
// windows' side by side (V lanes::Doubles): the Cholesky factor, the Gram
// matrix's inverse (when statistics are wanted) with the square roots of
// the diagonal of its map to the caller's columns and their reciprocals (a
// nonrobust standard error is √(ssr/df) times one), and its Conditioning
// (as a V, in the same block of memory).
template <class V>
struct WindowFactor {
    V* l;
    V* inverse;
    V* root_diagonal;
    V* inverse_root_diagonal;
    V* conditioning;

    [[gnu::always_inline]] MaskOf<V> is(Conditioning state) const {
        return *conditioning == static_cast<double>(state);
    }
};

constexpr std::ptrdiff_t factor_values(std::ptrdiff_t k) { return 2 * k * k + 2 * k + 1; }

template <class V>
[[gnu::always_inline]] inline WindowFactor<V> factor_at(V* store, std::ptrdiff_t k,
                                                        std::ptrdiff_t i) {
    V* const first = store + i * factor_values(k);
    V* const roots = first + 2 * k * k;
    return {first, first + k * k, roots, roots + k, roots + 2 * k};
}

// Lane `lane` of a lane group's factor, into the scalar `f`; the inverse
// and roots only when `statistics`.
void copy_lane(const WindowFactor<Doubles>& group, std::ptrdiff_t k, std::ptrdiff_t lane,
               bool statistics, const WindowFactor<double>& f) {
    for (std::ptrdiff_t e = 0; e < k * k; ++e) f.l[e] = group.l[e][lane];
    *f.conditioning = (*group.conditioning)[lane];
    if (!statistics) return;
    for (std::ptrdiff_t e = 0; e < k * k; ++e) f.inverse[e] = group.inverse[e][lane];
    for (std::ptrdiff_t j = 0; j < k; ++j) {
        f.root_diagonal[j] = group.root_diagonal[j][lane];
        f.inverse_root_diagonal[j] = group.inverse_root_diagonal[j][lane];
    }
}

// `vectors` lane values in `scratch`, aligned for them.
Doubles* lane_storage(Scratch& scratch, std::ptrdiff_t vectors) {
    double* const raw = scratch.reserve(static_cast<std::size_t>((vectors + 1) * kWidth));
    constexpr std::uintptr_t kBytes = sizeof(Doubles);
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    return reinterpret_cast<Doubles*>((address + kBytes - 1) / kBytes * kBytes);
}

bool statistics_wanted(const LstsqOutput& out) { return out.bse || out.tvalues || out.cov; }

void write_no_fit(const LstsqOutput& out, std::ptrdiff_t at, std::ptrdiff_t k,
                  std::int64_t nobs) {
    for (double* p : {out.params, out.bse, out.tvalues}) {
        if (p) std::fill(p + at * k, p + (at + 1) * k, kNaN);
    }
    if (out.cov) std::fill(out.cov + at * k * k, out.cov + (at + 1) * k * k, kNaN);
    for (double* p : {out.ssr, out.centered_tss, out.uncentered_tss, out.rsquared}) {
        if (p) p[at] = kNaN;
    }
    if (out.nobs) out.nobs[at] = nobs;
}

// Maps a symmetric matrix of the shifted columns' coefficients to the
// caller's columns: through the constant column j0, β_j0 = β̃_j0 +
// Σ_j t_j·β̃_j (+ a constant), so c ↦ T·c·Tᵀ with T the identity but for
// row j0, which is t.
void unshift_matrix(double* c, std::ptrdiff_t k, std::ptrdiff_t j0, const double* t,
                    double* u) {
    for (std::ptrdiff_t b = 0; b < k; ++b) {
        double s = 0.0;
        for (std::ptrdiff_t p = 0; p < k; ++p) s += t[p] * c[p * k + b];
        u[b] = s;
    }
    double corner = 0.0;
    for (std::ptrdiff_t b = 0; b < k; ++b) corner += u[b] * t[b];
    for (std::ptrdiff_t b = 0; b < k; ++b) c[j0 * k + b] = c[b * k + j0] = u[b];
    c[j0 * k + j0] = corner;
}

template <class V>
[[gnu::always_inline]] inline V at_least_zero(const V& value) {
    return value < 0.0 ? splat<V>(0.0) : value;
}

// The kernel for k regressors: K of them when K > 0 (the loops unroll),
// any number when K is 0. Windows are factored kWidth at a time, one per
// lane; a series' windows whose factor is shared, sound and from enough
// rows are fitted kWidth at a time too (K > 0, nonrobust, no covariance
// matrices wanted), every other window alone.
template <int K>
class Blocks {
public:
    Blocks(const Design& design, const LstsqSettings& settings, const LstsqOutput& out,
           std::ptrdiff_t m, LstsqWorkspace& workspace)
        : design_(design), settings_(settings), out_(out), m_(m), workspace_(workspace),
          k_(K > 0 ? K : design.x.columns()), statistics_(statistics_wanted(out)),
          hc0_(settings.covariance == Covariance::hc0 && statistics_),
          lane_fits_(K > 0 && !hc0_ && !out.cov) {}

    void run(const StridedColumns& y, std::ptrdiff_t row_begin, std::ptrdiff_t row_end,
             std::ptrdiff_t column_begin, std::ptrdiff_t column_end);

private:
    // One series' shifted values and running sums over the held rows.
    struct Series {
        double* y;
        double* xy;  // k columns
        double* yy;
        double* sy;
        double* sw;
        std::int64_t* usable_before;
        double* own_sums;  // the design's over this series' rows, or nullptr
        double shift;
        bool complete;  // usable wherever the design is
    };

    // A window's sums of the series: ỹᵀWỹ, Σwỹ, Σw.
    template <class V>
    struct Sums {
        V yy, sy, sw;
    };

    template <class V>
    struct Fit {
        V ssr, centered, uncentered, rsquared;
    };

    // Scratch of the windows fitted alone: see run.
    struct Alone {
        double* fit;            // fit_window's temporaries
        double* gram;           // k × k
        double* work;           // k × k
        double* own_factors;    // one per series of a tile
        double* lane_factors;   // the lanes of one group
    };

    std::ptrdiff_t k() const { return K > 0 ? K : k_; }
    std::ptrdiff_t start(std::ptrdiff_t row) const {
        return std::max<std::ptrdiff_t>(0, row - settings_.window + 1);
    }
    std::ptrdiff_t column_length() const { return held_.count + 1; }
    [[gnu::always_inline]] inline void lane_rows(std::ptrdiff_t first_row,
                                                 std::ptrdiff_t row_end, LaneRows& a,
                                                 LaneRows& b) const;
    void hold_design(std::ptrdiff_t first, std::ptrdiff_t count);
    void sum_products(const std::int64_t* usable_before, double* sums) const;
    template <class V, class Rows>
    [[gnu::always_inline]] inline void window_gram(const double* sums, const Rows& a, const Rows& b,
                                            V* g) const;
    template <class V>
    [[gnu::always_inline]] inline void factor(V* g, V* work, const WindowFactor<V>& f) const;
    void hold_series(const double* values, Series& s) const;
    // The residual of held row h at the shifted coefficients β̃.
    double residual(const Series& s, std::ptrdiff_t h, const double* beta) const {
        const double* const x = held_.x + h * k();
        double r = s.y[h];
        for (std::ptrdiff_t j = 0; j < k(); ++j) r -= x[j] * beta[j];
        return r;
    }
    double residuals(const Series& s, std::ptrdiff_t a, std::ptrdiff_t b, const double* beta,
                     double* g) const;
    // c ↦ T·c·Tᵀ (see unshift_matrix) when the design has a constant.
    void unshift(double* c, double* u) const {
        if (design_.constant >= 0) unshift_matrix(c, k(), design_.constant, held_.t, u);
    }
    template <class V, class Rows>
    [[gnu::always_inline]] inline Sums<V> window_sums(const Series& s, const Rows& a, const Rows& b,
                                               V* rhs) const;
    template <class V>
    [[gnu::always_inline]] inline V solve(const WindowFactor<V>& f, const V* rhs, const V& yy, V* beta) const;
    template <class V>
    [[gnu::always_inline]] inline Fit<V> finish(const V* beta, const V& ssr, const Sums<V>& sums,
                                         double shift, V* params) const;
    template <class V>
    [[gnu::always_inline]] inline V residual_variance(const V& ssr, const V& nobs) const;
    template <class V>
    [[gnu::always_inline]] inline void standard_errors(const V* params, const V& scale,
                                                const WindowFactor<V>& f, V* bse,
                                                V* tvalues) const;
    template <class V, class At>
    [[gnu::always_inline]] inline void put_fit(const At& at, const V* params, const Fit<V>& fit) const;
    template <class At, class V>
    [[gnu::always_inline]] inline void put_statistics(const At& at, const V* bse,
                                               const V* tvalues) const;
    void fit_window(const Series& s, std::ptrdiff_t at, std::ptrdiff_t a, std::ptrdiff_t b,
                    const WindowFactor<double>& f, double* small) const;
    void fit_alone(Series& s, std::ptrdiff_t c, std::ptrdiff_t at, std::ptrdiff_t a,
                   std::ptrdiff_t b, const WindowFactor<double>& shared,
                   const Alone& alone) const;
    [[gnu::always_inline]] inline lanes::Mask fit_lanes(const Series& s, const LaneRows& a,
                                                 const LaneRows& b,
                                                 const WindowFactor<Doubles>& f,
                                                 const Doubles& nobs,
                                                 const LaneOutput& at) const;
    CPP_CORE_LANE_CLONES void factor_groups(const double* sums, std::ptrdiff_t first_fit,
                                            std::ptrdiff_t row_end, Doubles* groups,
                                            Doubles* design_rows, Doubles* gram,
                                            Doubles* work) const;
    CPP_CORE_LANE_CLONES void fit_tile(Series* tile, std::ptrdiff_t columns,
                                       std::ptrdiff_t tile_begin, std::ptrdiff_t first_fit,
                                       std::ptrdiff_t row_end, Doubles* groups,
                                       const Doubles* design_rows, const Alone& alone) const;

    const Design& design_;
    const LstsqSettings& settings_;
    const LstsqOutput& out_;
    std::ptrdiff_t m_;
    LstsqWorkspace& workspace_;
    std::ptrdiff_t k_;
    bool statistics_, hc0_, lane_fits_;
    HeldRows held_{};
};

// The entries of kWidth windows ending at rows first_row, first_row + 1, …
// (a lane past row_end - 1 repeats that row's window).
template <int K>
void Blocks<K>::lane_rows(std::ptrdiff_t first_row, std::ptrdiff_t row_end, LaneRows& a,
                          LaneRows& b) const {
    for (std::ptrdiff_t lane = 0; lane < kWidth; ++lane) {
        const std::ptrdiff_t row = std::min(first_row + lane, row_end - 1);
        a.at[lane] = start(row) - held_.first;
        b.at[lane] = row - held_.first + 1;
    }
    a.consecutive = b.consecutive = true;
    for (std::ptrdiff_t lane = 1; lane < kWidth; ++lane) {
        a.consecutive = a.consecutive && a.at[lane] == a.at[0] + lane;
        b.consecutive = b.consecutive && b.at[lane] == b.at[0] + lane;
    }
}

template <int K>
void Blocks<K>::hold_design(std::ptrdiff_t first, std::ptrdiff_t count) {
    const std::ptrdiff_t k = this->k();
    double* const x = workspace_.held.reserve(static_cast<std::size_t>(count * (k + 1) + 2 * k));
    double* const w = x + count * k;
    double* const shift = w + count;
    double* const t = shift + k;
    workspace_.counts.resize(static_cast<std::size_t>((kTileColumns + 1) * (count + 1)));
    std::int64_t* const usable_before = workspace_.counts.data();

    // Usable rows: every regressor and the weight finite. The shift is each
    // column's mean over them (none without a constant column).
    std::fill(shift, shift + k, 0.0);
    std::int64_t used = 0;
    usable_before[0] = 0;
    for (std::ptrdiff_t h = 0; h < count; ++h) {
        const std::ptrdiff_t i = first + h;
        const double weight =
            design_.weights ? *reinterpret_cast<const double*>(
                                  reinterpret_cast<const char*>(design_.weights) +
                                  i * design_.weight_stride_bytes)
                            : 1.0;
        bool usable = std::isfinite(weight);
        for (std::ptrdiff_t j = 0; j < k; ++j) usable = usable && std::isfinite(design_.x(i, j));
        w[h] = usable ? weight : 0.0;
        for (std::ptrdiff_t j = 0; j < k; ++j) {
            x[h * k + j] = usable ? design_.x(i, j) : 0.0;
            shift[j] += x[h * k + j];
        }
        used += usable;
        usable_before[h + 1] = used;
    }
    const std::ptrdiff_t constant = design_.constant;
    for (std::ptrdiff_t j = 0; j < k; ++j) {
        shift[j] = constant >= 0 && j != constant && used > 0
                       ? shift[j] / static_cast<double>(used)
                       : 0.0;
    }
    for (std::ptrdiff_t h = 0; h < count; ++h) {
        if (!usable_at(usable_before, h)) continue;
        for (std::ptrdiff_t j = 0; j < k; ++j) x[h * k + j] -= shift[j];
    }
    for (std::ptrdiff_t j = 0; j < k; ++j) {
        t[j] = j == constant ? 1.0 : -shift[j] / design_.constant_value;
    }
    held_ = {first, count, x, w, shift, t, usable_before};
}

// Running sums of the packed products w·x̃_i·x̃_j (i ≥ j) over the held rows
// usable by `usable_before`, into sums (triangle(k) columns).
template <int K>
void Blocks<K>::sum_products(const std::int64_t* usable_before, double* sums) const {
    const std::ptrdiff_t k = this->k();
    const std::ptrdiff_t length = column_length();
    for (std::ptrdiff_t e = 0; e < triangle(k); ++e) sums[e * length] = 0.0;
    for (std::ptrdiff_t h = 0; h < held_.count; ++h) {
        const double* const row = held_.x + h * k;
        const double w = usable_at(usable_before, h) ? held_.w[h] : 0.0;
        std::ptrdiff_t e = 0;
        for (std::ptrdiff_t i = 0; i < k; ++i) {
            const double wi = w * row[i];
            for (std::ptrdiff_t j = 0; j <= i; ++j, ++e) {
                double* const column = sums + e * length;
                column[h + 1] = column[h] + wi * row[j];
            }
        }
    }
}

// The lower triangle of the Gram matrix of held rows [a, b) from running
// sums (all that cholesky reads).
template <int K>
template <class V, class Rows>
void Blocks<K>::window_gram(const double* sums, const Rows& a, const Rows& b, V* g) const {
    const std::ptrdiff_t k = this->k();
    const std::ptrdiff_t length = column_length();
    std::ptrdiff_t e = 0;
    for (std::ptrdiff_t i = 0; i < k; ++i) {
        for (std::ptrdiff_t j = 0; j <= i; ++j, ++e) {
            g[i * k + j] = window_sum(sums + e * length, a, b);
        }
    }
}

template <int K>
template <class V>
void Blocks<K>::factor(V* g, V* work, const WindowFactor<V>& f) const {
    const std::ptrdiff_t k = this->k();
    const Pivots<V> pivots = cholesky(g, k, f.l, kRankDeficientBelow, kRefineBelow);
    *f.conditioning = pivots.conditioning();
    if (!statistics_ || !any(!pivots.deficient)) return;
    cholesky_inverse(f.l, k, f.inverse, work);
    for (std::ptrdiff_t j = 0; j < k; ++j) f.root_diagonal[j] = f.inverse[j * k + j];
    const std::ptrdiff_t j0 = design_.constant;
    if (j0 >= 0) {
        // The constant's entry of T·inverse·Tᵀ: tᵀ·inverse·t.
        V corner{};
        for (std::ptrdiff_t i = 0; i < k; ++i) {
            V s{};
            for (std::ptrdiff_t j = 0; j < k; ++j) s += f.inverse[i * k + j] * held_.t[j];
            corner += held_.t[i] * s;
        }
        f.root_diagonal[j0] = corner;
    }
    for (std::ptrdiff_t j = 0; j < k; ++j) {
        f.root_diagonal[j] = square_root(f.root_diagonal[j]);
        f.inverse_root_diagonal[j] = 1.0 / f.root_diagonal[j];
    }
}

// A series' values over the held rows: usable where the design's are and
// the value is finite, shifted by their mean when the design has a
// constant; and its running sums.
template <int K>
void Blocks<K>::hold_series(const double* values, Series& s) const {
    const std::ptrdiff_t k = this->k();
    const std::ptrdiff_t length = column_length();
    double total = 0.0;
    std::int64_t used = 0;
    s.usable_before[0] = 0;
    for (std::ptrdiff_t h = 0; h < held_.count; ++h) {
        const bool usable = usable_at(held_.usable_before, h) && std::isfinite(values[h]);
        s.y[h] = usable ? values[h] : 0.0;
        total += s.y[h];
        used += usable;
        s.usable_before[h + 1] = used;
    }
    s.shift = design_.constant >= 0 && used > 0 ? total / static_cast<double>(used) : 0.0;
    s.own_sums = nullptr;
    s.complete = used == held_.usable_before[held_.count];
    for (std::ptrdiff_t j = 0; j < k; ++j) s.xy[j * length] = 0.0;
    s.yy[0] = s.sy[0] = s.sw[0] = 0.0;
    for (std::ptrdiff_t h = 0; h < held_.count; ++h) {
        const bool usable = usable_at(s.usable_before, h);
        const double v = usable ? s.y[h] - s.shift : 0.0;
        s.y[h] = v;
        const double w = usable ? held_.w[h] : 0.0;
        const double wy = w * v;
        const double* const x = held_.x + h * k;
        for (std::ptrdiff_t j = 0; j < k; ++j) {
            double* const column = s.xy + j * length;
            column[h + 1] = column[h] + wy * x[j];
        }
        s.yy[h + 1] = s.yy[h] + wy * v;
        s.sy[h + 1] = s.sy[h] + wy;
        s.sw[h + 1] = s.sw[h] + w;
    }
}

// Residuals of held rows [a, b) at the shifted coefficients β̃, formed
// directly: Σ w·r·x̃ into g; returns Σ w·r².
template <int K>
double Blocks<K>::residuals(const Series& s, std::ptrdiff_t a, std::ptrdiff_t b,
                            const double* beta, double* g) const {
    const std::ptrdiff_t k = this->k();
    std::fill(g, g + k, 0.0);
    double ssr = 0.0;
    for (std::ptrdiff_t h = a; h < b; ++h) {
        if (!usable_at(s.usable_before, h)) continue;
        const double* const x = held_.x + h * k;
        const double r = residual(s, h, beta);
        const double wr = held_.w[h] * r;
        for (std::ptrdiff_t j = 0; j < k; ++j) g[j] += wr * x[j];
        ssr += wr * r;
    }
    return ssr;
}

// The series' sums over held rows [a, b): X̃ᵀWỹ into rhs, and the others.
template <int K>
template <class V, class Rows>
auto Blocks<K>::window_sums(const Series& s, const Rows& a, const Rows& b, V* rhs) const
    -> Sums<V> {
    const std::ptrdiff_t length = column_length();
    for (std::ptrdiff_t j = 0; j < k(); ++j) rhs[j] = window_sum(s.xy + j * length, a, b);
    return {window_sum(s.yy, a, b), window_sum(s.sy, a, b), window_sum(s.sw, a, b)};
}

// The shifted coefficients β̃ into beta; returns ỹᵀWỹ - β̃ᵀX̃ᵀWỹ, the
// residual sum of squares unless it cancels.
template <int K>
template <class V>
V Blocks<K>::solve(const WindowFactor<V>& f, const V* rhs, const V& yy, V* beta) const {
    std::copy(rhs, rhs + k(), beta);
    cholesky_solve(f.l, k(), beta);
    V ssr = yy;
    for (std::ptrdiff_t j = 0; j < k(); ++j) ssr -= beta[j] * rhs[j];
    return ssr;
}

// The caller's parameters from β̃, and the sums of squares.
template <int K>
template <class V>
auto Blocks<K>::finish(const V* beta, const V& ssr, const Sums<V>& sums, double shift,
                       V* params) const -> Fit<V> {
    const V nan = splat<V>(kNaN);
    const std::ptrdiff_t j0 = design_.constant;
    std::copy(beta, beta + k(), params);
    if (j0 >= 0) {
        V offset = splat<V>(shift);
        for (std::ptrdiff_t j = 0; j < k(); ++j) {
            if (j != j0) offset -= held_.shift[j] * beta[j];
        }
        // x / 1 is x: the usual constant of ones spares a division.
        const double v = design_.constant_value;
        params[j0] += v == 1.0 ? offset : offset / v;
    }
    Fit<V> fit;
    fit.ssr = at_least_zero(ssr);
    const bool centered_wanted = out_.centered_tss || (out_.rsquared && j0 >= 0);
    fit.centered = centered_wanted ? (sums.sw > 0.0 ? at_least_zero(sums.yy - sums.sy *
                                                                    (sums.sy / sums.sw))
                                                    : nan)
                                   : nan;
    fit.uncentered = sums.yy + shift * (2.0 * sums.sy + shift * sums.sw);
    fit.rsquared = out_.rsquared ? 1.0 - fit.ssr / (j0 >= 0 ? fit.centered : fit.uncentered)
                                 : nan;
    return fit;
}

// The nonrobust residual variance ssr / (nobs - k), NaN without degrees
// of freedom.
template <int K>
template <class V>
V Blocks<K>::residual_variance(const V& ssr, const V& nobs) const {
    const V df = nobs - static_cast<double>(k());
    return df > 0.0 ? ssr / df : splat<V>(kNaN);
}

template <int K>
template <class V>
void Blocks<K>::standard_errors(const V* params, const V& scale, const WindowFactor<V>& f, V* bse,
                                V* tvalues) const {
    const V root = square_root(scale);
    const V inverse_root = 1.0 / root;
    for (std::ptrdiff_t j = 0; j < k(); ++j) {
        bse[j] = root * f.root_diagonal[j];
        tvalues[j] = params[j] * inverse_root * f.inverse_root_diagonal[j];
    }
}

template <int K>
template <class V, class At>
void Blocks<K>::put_fit(const At& at, const V* params, const Fit<V>& fit) const {
    put_all(out_.params, k(), at, params);
    put(out_.ssr, 1, 0, at, fit.ssr);
    put(out_.centered_tss, 1, 0, at, fit.centered);
    put(out_.uncentered_tss, 1, 0, at, fit.uncentered);
    put(out_.rsquared, 1, 0, at, fit.rsquared);
}

template <int K>
template <class At, class V>
void Blocks<K>::put_statistics(const At& at, const V* bse, const V* tvalues) const {
    put_all(out_.bse, k(), at, bse);
    put_all(out_.tvalues, k(), at, tvalues);
}

template <int K>
void Blocks<K>::fit_window(const Series& s, std::ptrdiff_t at, std::ptrdiff_t a,
                           std::ptrdiff_t b, const WindowFactor<double>& f, double* small) const {
    const std::ptrdiff_t k = this->k();
    const LstsqOutput& out = out_;
    double* const beta = small;  // of the shifted columns
    double* const rhs = small + k;
    double* const correction = small + 2 * k;
    double* const u = small + 3 * k;
    double* const params = small + 4 * k;
    double* const bse = small + 5 * k;
    double* const tvalues = small + 6 * k;
    double* const cov = small + 7 * k;           // k × k
    double* const meat = small + 7 * k + k * k;  // k × k

    const Sums<double> sums = window_sums<double>(s, a, b, rhs);
    double ssr = solve(f, rhs, sums.yy, beta);
    if (f.is(Conditioning::refine) || ssr < sums.yy * kSsrCancelBelow || hc0_) {
        residuals(s, a, b, beta, correction);
        cholesky_solve(f.l, k, correction);
        for (std::ptrdiff_t j = 0; j < k; ++j) beta[j] += correction[j];
        ssr = residuals(s, a, b, beta, correction);
    }
    const Fit<double> fit = finish(beta, ssr, sums, s.shift, params);
    const std::int64_t nobs = s.usable_before[b] - s.usable_before[a];
    put_fit(at, params, fit);
    if (out.nobs) out.nobs[at] = nobs;
    if (!statistics_) return;

    if (!hc0_) {
        const double scale = residual_variance(fit.ssr, static_cast<double>(nobs));
        if (out.cov) {
            for (std::ptrdiff_t e = 0; e < k * k; ++e) cov[e] = scale * f.inverse[e];
            unshift(cov, u);
            std::copy(cov, cov + k * k, out.cov + at * k * k);
        }
        standard_errors(params, scale, f, bse, tvalues);
        put_statistics(at, bse, tvalues);
        return;
    }
    // White's sandwich G̃⁻¹·(Σ (w·r)²·x̃x̃ᵀ)·G̃⁻¹ at the final β̃.
    std::fill(meat, meat + k * k, 0.0);
    for (std::ptrdiff_t h = a; h < b; ++h) {
        if (!usable_at(s.usable_before, h)) continue;
        const double* const x = held_.x + h * k;
        const double wr = held_.w[h] * residual(s, h, beta);
        const double wr2 = wr * wr;
        for (std::ptrdiff_t i = 0; i < k; ++i) {
            const double wx = wr2 * x[i];
            for (std::ptrdiff_t j = 0; j <= i; ++j) meat[i * k + j] += wx * x[j];
        }
    }
    for (std::ptrdiff_t i = 0; i < k; ++i) {
        for (std::ptrdiff_t j = 0; j < i; ++j) meat[j * k + i] = meat[i * k + j];
    }
    for (std::ptrdiff_t i = 0; i < k; ++i) {
        for (std::ptrdiff_t j = 0; j < k; ++j) {
            double sum = 0.0;
            for (std::ptrdiff_t p = 0; p < k; ++p) sum += meat[i * k + p] * f.inverse[p * k + j];
            cov[i * k + j] = sum;
        }
    }
    for (std::ptrdiff_t i = 0; i < k; ++i) {
        for (std::ptrdiff_t j = 0; j < k; ++j) {
            double sum = 0.0;
            for (std::ptrdiff_t p = 0; p < k; ++p) sum += f.inverse[i * k + p] * cov[p * k + j];
            meat[i * k + j] = sum;
        }
    }
    std::copy(meat, meat + k * k, cov);
    unshift(cov, u);
    if (out.cov) std::copy(cov, cov + k * k, out.cov + at * k * k);
    for (std::ptrdiff_t j = 0; j < k; ++j) {
        const double se = std::sqrt(cov[j * k + j]);
        if (out.bse) out.bse[at * k + j] = se;
        if (out.tvalues) out.tvalues[at * k + j] = params[j] / se;
    }
}

// Series c of a tile, the window of held rows [a, b), whose design factor
// is `shared`: no fit without enough usable rows; a factor of its own
// where y alone loses rows (missing "drop").
template <int K>
void Blocks<K>::fit_alone(Series& s, std::ptrdiff_t c, std::ptrdiff_t at, std::ptrdiff_t a,
                          std::ptrdiff_t b, const WindowFactor<double>& shared,
                          const Alone& alone) const {
    const std::ptrdiff_t k = this->k();
    const std::int64_t design_rows = held_.usable_before[b] - held_.usable_before[a];
    const std::int64_t nobs = s.usable_before[b] - s.usable_before[a];
    const bool enough = nobs >= settings_.min_nobs &&
                        (settings_.missing == Missing::drop || nobs == b - a);
    if (!enough) {
        write_no_fit(out_, at, k, nobs);
        return;
    }
    WindowFactor<double> f = shared;
    if (nobs != design_rows) {
        // The design's sums over this series' own rows give its own factor.
        if (!s.own_sums) {
            const std::ptrdiff_t terms = triangle(k) * column_length();
            s.own_sums = workspace_.own_sums.reserve(
                             static_cast<std::size_t>(kTileColumns * terms)) +
                         c * terms;
            sum_products(s.usable_before, s.own_sums);
        }
        window_gram(s.own_sums, a, b, alone.gram);
        f = factor_at(alone.own_factors, k, c);
        factor(alone.gram, alone.work, f);
    }
    if (f.is(Conditioning::deficient)) {
        write_no_fit(out_, at, k, nobs);
        return;
    }
    fit_window(s, at, a, b, f, alone.fit);
}

// kWidth windows of a complete series, from its group's sound factors:
// every result written; returns the lanes whose residual sum of squares
// cancelled, to fit again alone.
template <int K>
lanes::Mask Blocks<K>::fit_lanes(const Series& s, const LaneRows& a, const LaneRows& b,
                                 const WindowFactor<Doubles>& f, const Doubles& nobs,
                                 const LaneOutput& at) const {
    constexpr std::ptrdiff_t kValues = K > 0 ? K : 1;
    Doubles rhs[kValues], beta[kValues], params[kValues];
    const Sums<Doubles> sums = window_sums<Doubles>(s, a, b, rhs);
    const Doubles ssr = solve(f, rhs, sums.yy, beta);
    const Fit<Doubles> fit = finish(beta, ssr, sums, s.shift, params);
    put_fit(at, params, fit);
    if (out_.nobs) {
        for (std::ptrdiff_t lane = 0; lane < at.count; ++lane) {
            out_.nobs[at.at[lane]] = static_cast<std::int64_t>(nobs[lane]);
        }
    }
    if (statistics_) {
        Doubles bse[kValues], tvalues[kValues];
        standard_errors(params, residual_variance(fit.ssr, nobs), f, bse, tvalues);
        put_statistics(at, bse, tvalues);
    }
    return ssr < sums.yy * kSsrCancelBelow;
}

// Every window's factor, kWidth windows to a group; and each window's
// usable design rows.
template <int K>
void Blocks<K>::factor_groups(const double* sums, std::ptrdiff_t first_fit,
                              std::ptrdiff_t row_end, Doubles* groups, Doubles* design_rows,
                              Doubles* gram, Doubles* work) const {
    const std::ptrdiff_t k = this->k();
    for (std::ptrdiff_t q = 0; first_fit + q * kWidth < row_end; ++q) {
        LaneRows a, b;
        lane_rows(first_fit + q * kWidth, row_end, a, b);
        window_gram(sums, a, b, gram);
        factor(gram, work, factor_at(groups, k, q));
        for (std::ptrdiff_t lane = 0; lane < kWidth; ++lane) {
            design_rows[q][lane] = static_cast<double>(held_.usable_before[b.at[lane]] -
                                                       held_.usable_before[a.at[lane]]);
        }
    }
}

// A tile's series over every window of the block, a group of windows at a
// time.
template <int K>
void Blocks<K>::fit_tile(Series* tile, std::ptrdiff_t columns, std::ptrdiff_t tile_begin,
                         std::ptrdiff_t first_fit, std::ptrdiff_t row_end, Doubles* groups,
                         const Doubles* design_rows, const Alone& alone) const {
    const std::ptrdiff_t k = this->k();
    for (std::ptrdiff_t q = 0, first_row = first_fit; first_row < row_end;
         ++q, first_row += kWidth) {
        const std::ptrdiff_t windows = std::min(kWidth, row_end - first_row);
        LaneRows a, b;
        lane_rows(first_row, row_end, a, b);
        const WindowFactor<Doubles> group = factor_at(groups, k, q);
        // Lanes share a factor fit for lanes when it is sound and the series
        // uses every row the design does.
        bool lanes_fit = lane_fits_;
        for (std::ptrdiff_t lane = 0; lane < windows; ++lane) {
            const double rows = design_rows[q][lane];
            lanes_fit = lanes_fit && (*group.conditioning)[lane] == 0.0 &&
                        rows >= static_cast<double>(settings_.min_nobs) &&
                        (settings_.missing == Missing::drop ||
                         rows == static_cast<double>(b.at[lane] - a.at[lane]));
        }
        bool copied = false;
        const auto lane_factor = [&](std::ptrdiff_t lane) {
            if (!copied) {
                for (std::ptrdiff_t l = 0; l < windows; ++l) {
                    copy_lane(group, k, l, statistics_, factor_at(alone.lane_factors, k, l));
                }
                copied = true;
            }
            return factor_at(alone.lane_factors, k, lane);
        };
        for (std::ptrdiff_t c = 0; c < columns; ++c) {
            Series& s = tile[c];
            LaneOutput at;
            for (std::ptrdiff_t lane = 0; lane < kWidth; ++lane) {
                at.at[lane] = (first_row + lane) * m_ + tile_begin + c;
            }
            at.count = windows;
            lanes::Mask again = {-1, -1, -1, -1};
            if constexpr (K > 0) {
                if (lanes_fit && s.complete) {
                    again = fit_lanes(s, a, b, group, design_rows[q], at);
                    if (!any(again)) continue;
                }
            }
            for (std::ptrdiff_t lane = 0; lane < windows; ++lane) {
                if (!again[lane]) continue;
                fit_alone(s, c, at.at[lane], a.at[lane], b.at[lane], lane_factor(lane), alone);
            }
        }
    }
}

template <int K>
void Blocks<K>::run(const StridedColumns& y, std::ptrdiff_t row_begin, std::ptrdiff_t row_end,
                    std::ptrdiff_t column_begin, std::ptrdiff_t column_end) {
    const std::ptrdiff_t k = this->k();
    // Rows before the first whole window have no rolling fit.
    const std::ptrdiff_t first_fit =
        settings_.expanding ? row_begin : std::clamp(settings_.window - 1, row_begin, row_end);
    for (std::ptrdiff_t row = row_begin; row < first_fit; ++row) {
        for (std::ptrdiff_t column = column_begin; column < column_end; ++column) {
            write_no_fit(out_, row * m_ + column, k, 0);
        }
    }
    if (first_fit == row_end) return;

    // The held rows: every row of the block's windows.
    const std::ptrdiff_t first = start(first_fit);
    const std::ptrdiff_t count = row_end - first;
    hold_design(first, count);
    const std::ptrdiff_t length = column_length();
    double* const sums =
        workspace_.sums.reserve(static_cast<std::size_t>(triangle(k) * length));
    sum_products(held_.usable_before, sums);

    const std::ptrdiff_t groups = (row_end - first_fit + kWidth - 1) / kWidth;
    Doubles* const group_factors =
        lane_storage(workspace_.lanes, groups * (factor_values(k) + 1) + 2 * k * k);
    Doubles* const design_rows = group_factors + groups * factor_values(k);
    Doubles* const gram = design_rows + groups;
    factor_groups(sums, first_fit, row_end, group_factors, design_rows, gram, gram + k * k);

    const std::ptrdiff_t fit_doubles = 7 * k + 2 * k * k;
    double* const small = workspace_.small.reserve(static_cast<std::size_t>(
        fit_doubles + 2 * k * k + (kTileColumns + kWidth) * factor_values(k)));
    const Alone alone{small, small + fit_doubles, small + fit_doubles + k * k,
                      small + fit_doubles + 2 * k * k,
                      small + fit_doubles + 2 * k * k + kTileColumns * factor_values(k)};

    // Each series' values and running sums, a tile at a time.
    const std::ptrdiff_t per_series = count + length * (k + 3);
    double* const series_data =
        workspace_.series.reserve(static_cast<std::size_t>(kTileColumns * (per_series + count)));
    double* const gathered = series_data + kTileColumns * per_series;
    Series tile[kTileColumns];
    for (std::ptrdiff_t tile_begin = column_begin; tile_begin < column_end;
         tile_begin += kTileColumns) {
        const std::ptrdiff_t columns = std::min(kTileColumns, column_end - tile_begin);
        // Row by row: the series of a row are usually neighbours in memory.
        for (std::ptrdiff_t h = 0; h < count; ++h) {
            for (std::ptrdiff_t c = 0; c < columns; ++c) {
                gathered[c * count + h] = y(first + h, tile_begin + c);
            }
        }
        for (std::ptrdiff_t c = 0; c < columns; ++c) {
            Series& s = tile[c];
            s.y = series_data + c * per_series;
            s.xy = s.y + count;
            s.yy = s.xy + length * k;
            s.sy = s.yy + length;
            s.sw = s.sy + length;
            s.usable_before = workspace_.counts.data() + (c + 1) * length;
            hold_series(gathered + c * count, s);
        }
        fit_tile(tile, columns, tile_begin, first_fit, row_end, group_factors, design_rows,
                 alone);
    }
}

template <int K>
void run_blocks(const Design& design, const StridedColumns& y, const LstsqSettings& settings,
                std::ptrdiff_t row_begin, std::ptrdiff_t row_end, std::ptrdiff_t column_begin,
                std::ptrdiff_t column_end, const LstsqOutput& out, LstsqWorkspace& workspace) {
    Blocks<K>(design, settings, out, y.columns(), workspace)
        .run(y, row_begin, row_end, column_begin, column_end);
}

}  // namespace

std::ptrdiff_t block_rows(std::ptrdiff_t k) noexcept {
    return std::clamp<std::ptrdiff_t>((std::ptrdiff_t{1} << 16) / factor_values(k), 16, 256);
}

std::ptrdiff_t constant_column(const StridedColumns& x) noexcept {
    for (std::ptrdiff_t j = 0; j < x.columns(); ++j) {
        const double value = constant_value(x, j);
        bool constant = value == value && value != 0.0;
        for (std::ptrdiff_t i = 0; i < x.rows() && constant; ++i) {
            constant = !std::isfinite(x(i, j)) || x(i, j) == value;
        }
        if (constant) return j;
    }
    return -1;
}

double constant_value(const StridedColumns& x, std::ptrdiff_t column) noexcept {
    for (std::ptrdiff_t i = 0; i < x.rows(); ++i) {
        if (std::isfinite(x(i, column))) return x(i, column);
    }
    return kNaN;
}

void rolling_lstsq_block(const Design& design, const StridedColumns& y,
                         const LstsqSettings& settings, std::ptrdiff_t row_begin,
                         std::ptrdiff_t row_end, std::ptrdiff_t column_begin,
                         std::ptrdiff_t column_end, const LstsqOutput& out,
                         LstsqWorkspace& workspace) {
    // Common regressor counts get loops the compiler unrolls.
    using Run = void (*)(const Design&, const StridedColumns&, const LstsqSettings&,
                         std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t,
                         const LstsqOutput&, LstsqWorkspace&);
    static constexpr Run kFixed[] = {run_blocks<0>, run_blocks<1>, run_blocks<2>, run_blocks<3>,
                                     run_blocks<4>, run_blocks<5>, run_blocks<6>, run_blocks<7>,
                                     run_blocks<8>, run_blocks<9>, run_blocks<10>};
    const std::ptrdiff_t k = design.x.columns();
    const Run run = k < static_cast<std::ptrdiff_t>(std::size(kFixed)) ? kFixed[k] : kFixed[0];
    run(design, y, settings, row_begin, row_end, column_begin, column_end, out, workspace);
}

}  // namespace cpp_core::regression
