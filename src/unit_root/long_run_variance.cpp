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
                                  std::size_t n, std::int64_t lags, BartlettOrder order) {
    const double rows = static_cast<double>(n);
    const double bandwidth = static_cast<double>(lags) + 1.0;
    const auto weight = [bandwidth](std::size_t k) {
        return 1.0 - static_cast<double>(k) / bandwidth;
    };
    if (order == BartlettOrder::scaled_terms) {
        double variance = squares / rows;
        for (std::size_t k = 1; k <= count; ++k) {
            variance += (weight(k) * 2.0) * (lagged[k - 1] / rows);
        }
        return variance;
    }
    double total = squares;
    for (std::size_t k = 1; k <= count; ++k) total += 2.0 * lagged[k - 1] * weight(k);
    return total / rows;
}

}  // namespace cpp_core
