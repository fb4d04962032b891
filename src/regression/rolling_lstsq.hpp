#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/scratch.hpp"
#include "common/strided_columns.hpp"
#include "common/strided_view.hpp"

namespace cpp_core::regression {

// Windowed weighted least squares of many series on one shared design.
//
// Design. Each window's fit comes from its Gram matrix X̃ᵀWX̃ and X̃ᵀWỹ,
// solved by Cholesky. The windows are taken in blocks of consecutive end
// rows; a block forms running sums over its own held rows only (at most
// block + window rows), so a window's sums are a difference of two running
// sums of that bounded stretch: no error is carried from one block to the
// next, and the last window of a 2·10⁵-row series is as exact as the first
// (moving sums updated row by row, as statsmodels' "inv" does, accumulate
// error with the series' length; a QR of every window from scratch costs
// O(window·k²) per window, which is too slow for the speed the library
// wants, where a difference of running sums costs O(k²) whatever the
// window). Where the design has a constant column, every other column and
// y are first shifted by their mean over the block's held rows (the reason
// for block-local sums): the windows' Gram matrices are then those of
// nearly centred data, whose condition is that of the regressors' spread,
// not their level (a regressor at 10³ with unit spread would square a
// condition of 10⁶ in raw sums). Parameters and covariances are mapped
// back to the caller's columns exactly (the shift is a change of basis
// through the constant). A window whose centred design is nearly collinear
// (a pivot's squared sine below kRefineBelow), or whose residual sum of
// squares cancels more than kSsrCancelBelow of ỹᵀWỹ, is refined once from
// its own rows: residuals formed directly, one correction step, ssr summed
// directly; so are HC0 windows, whose meat needs the residuals. What
// depends on X alone (each window's factor, inverse and the roots of its
// diagonal) is shared by every series whose window uses the same rows.
//
// A window with fewer usable rows than min_nobs, or (missing skip) with
// any unusable row, or whose design is rank-deficient (a pivot's squared
// sine at most kRankDeficientBelow: NaN, not the minimum-norm answer),
// gets NaN in every result. A usable row has y, every regressor and the
// weight finite.

enum class Missing { drop, skip };
enum class Covariance { nonrobust, hc0 };

inline constexpr double kRankDeficientBelow = 0x1p-40;  // sine about 1e-6
inline constexpr double kRefineBelow = 0x1p-16;
inline constexpr double kSsrCancelBelow = 0x1p-10;

struct LstsqSettings {
    std::ptrdiff_t window;    // rows per window, at least 1
    std::ptrdiff_t min_nobs;  // usable rows a window needs, at least 1
    bool expanding;           // windows start at row 0 until they are `window` rows long
    Missing missing;
    Covariance covariance;
};

// Destinations (nullptr: not wanted) for n rows × m series, C order:
// params (n, m, k), bse and tvalues like params, cov (n, m, k, k), the
// others (n, m).
struct LstsqOutput {
    double* params = nullptr;
    double* bse = nullptr;
    double* tvalues = nullptr;
    double* cov = nullptr;
    double* ssr = nullptr;
    double* centered_tss = nullptr;
    double* uncentered_tss = nullptr;
    double* rsquared = nullptr;
    std::int64_t* nobs = nullptr;
};

// The regressors, weights (nullptr: all 1) and the design's constant
// column, fixed for every block.
struct Design {
    StridedColumns x;
    const double* weights;
    std::ptrdiff_t weight_stride_bytes;
    std::ptrdiff_t constant;  // index of a column holding one nonzero value in every row, or -1
    double constant_value;
};

// The index of the first column of x whose finite values are all one
// nonzero value, or -1.
std::ptrdiff_t constant_column(const StridedColumns& x) noexcept;

// That column's value (its first finite one).
double constant_value(const StridedColumns& x, std::ptrdiff_t column) noexcept;

// Per-thread buffers, grown once and kept.
struct LstsqWorkspace {
    Scratch held;      // shifted regressors and weights of the held rows
    Scratch sums;      // running sums of the regressors' products
    Scratch lanes;     // per group of windows: their factors, one window a lane
    Scratch series;    // a tile of series' shifted values and running sums
    Scratch own_sums;  // the regressors' running sums over one series' rows
    Scratch small;     // temporaries and factors of windows fitted alone
    std::vector<std::int64_t> counts;  // running counts of usable rows
};

// Windows ending at rows [row_begin, row_end) for series [column_begin,
// column_end) of y: every output entry of those rows and series is written.
void rolling_lstsq_block(const Design& design, const StridedColumns& y,
                         const LstsqSettings& settings, std::ptrdiff_t row_begin,
                         std::ptrdiff_t row_end, std::ptrdiff_t column_begin,
                         std::ptrdiff_t column_end, const LstsqOutput& out,
                         LstsqWorkspace& workspace);

// Windows per block for k regressors: the per-window factors stay in cache.
std::ptrdiff_t block_rows(std::ptrdiff_t k) noexcept;

}  // namespace cpp_core::regression
