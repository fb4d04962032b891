#include "unit_root/long_run_variance.hpp"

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

double bartlett_weighted_products(const double* e, std::size_t n, std::size_t lags) {
    // Rows between fresh sums of the windows: their moving sums drift by
    // about √kAnchorRows roundings, and summing them afresh costs `lags`.
    constexpr std::size_t kAnchorRows = 512;
    const double top = static_cast<double>(lags);
    double total = 0.0;
    double weighted = 0.0;  // B_t
    double plain = 0.0;     // Σ_k e_{t-k}
    for (std::size_t t = 0; t < n; ++t) {
        if (t % kAnchorRows == 0 && t > 0) {
            weighted = 0.0;
            plain = 0.0;
            for (std::size_t k = std::min(lags, t); k >= 1; --k) {
                weighted += (top + 1.0 - static_cast<double>(k)) * e[t - k];
                plain += e[t - k];
            }
        }
        total += e[t] * weighted;
        weighted += top * e[t] - plain;
        plain += e[t] - (t >= lags ? e[t - lags] : 0.0);
    }
    return total;
}

}  // namespace cpp_core
