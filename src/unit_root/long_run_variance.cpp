#include "unit_root/long_run_variance.hpp"

#include <algorithm>

namespace cpp_core {

void add_lagged_products(const double* e, std::size_t n, std::size_t first, std::size_t last,
                         double* out, ProductSumPasses& passes, PartialSums* partial) {
    const std::size_t rows = n - last;
    const ProductSums request{e, e + first, last - first + 1, out};
    passes.plan(&request, 1);
    passes.add_rows(rows, partial);
    for (std::size_t k = first; k < last; ++k) {
        for (std::size_t r = rows; r + k < n; ++r) out[k - first] += e[r] * e[r + k];
    }
    if (partial) {
        for (std::size_t r = rows; r < n; ++r) partial->add(e[r]);
    }
}

double bartlett_long_run_variance(double squares, const double* lagged, std::size_t count,
                                  std::size_t n, std::int64_t lags) {
    const double rows = static_cast<double>(n);
    const double bandwidth = static_cast<double>(lags) + 1.0;
    double variance = squares / rows;
    for (std::size_t k = 1; k <= count; ++k) {
        const double weight = 1.0 - static_cast<double>(k) / bandwidth;
        variance += (weight * 2.0) * (lagged[k - 1] / rows);
    }
    return variance;
}

namespace {

// The windows B_t = Σ_k (lags + 1 - k)·e_{t-k} and W_t = Σ_k e_{t-k} over
// k = 1 … lags (e before 0 read as zeros), summed afresh.
void window_sums(const double* e, std::size_t t, std::size_t lags, double& weighted,
                 double& plain) {
    const double top = static_cast<double>(lags);
    weighted = 0.0;
    plain = 0.0;
    for (std::size_t k = std::min(lags, t); k >= 1; --k) {
        weighted += (top + 1.0 - static_cast<double>(k)) * e[t - k];
        plain += e[t - k];
    }
}

}  // namespace

double bartlett_weighted_products(const double* e, std::size_t n, std::size_t lags) {
    // The rows are cut into kChains runs summed side by side, each sum a
    // chain of dependent additions that the others overlap. Within a run the
    // windows are summed afresh every kAnchorRows rows: their moving sums
    // drift by about √kAnchorRows roundings, and summing them costs `lags`.
    constexpr std::size_t kChains = 4;
    constexpr std::size_t kAnchorRows = 512;
    const double top = static_cast<double>(lags);
    const std::size_t length = n / kChains;  // the last run also takes the remainder
    double total[kChains] = {};
    double weighted[kChains] = {};
    double plain[kChains] = {};
    const auto advance = [&](std::size_t c, std::size_t t) {
        total[c] += e[t] * weighted[c];
        weighted[c] += top * e[t] - plain[c];
        plain[c] += e[t] - (t >= lags ? e[t - lags] : 0.0);
    };
    for (std::size_t first = 0; first < length; first += kAnchorRows) {
        for (std::size_t c = 0; c < kChains; ++c) {
            window_sums(e, c * length + first, lags, weighted[c], plain[c]);
        }
        const std::size_t last = std::min(length, first + kAnchorRows);
        for (std::size_t r = first; r < last; ++r) {
            for (std::size_t c = 0; c < kChains; ++c) advance(c, c * length + r);
        }
    }
    constexpr std::size_t kLast = kChains - 1;
    if (length == 0) window_sums(e, 0, lags, weighted[kLast], plain[kLast]);
    for (std::size_t t = kChains * length; t < n; ++t) advance(kLast, t);
    return (total[0] + total[1]) + (total[2] + total[3]);
}

}  // namespace cpp_core
