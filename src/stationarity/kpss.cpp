#include "stationarity/kpss.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "stationarity/p_values.hpp"
#include "stationarity/product_sums.hpp"

namespace cpp_core {
namespace {

// Slope denominator below which the trend fit would divide by (almost) zero.
constexpr double kDenominatorFloor = 1e-9;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal integer after optional white space and one sign, read up to the
// first non-digit. Empty when there is no digit or the value does not fit
// an int.
std::optional<int> parse_lag_count(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t first_digit = i;
    // Accumulated as a magnitude whose bound is one past INT_MAX, so that
    // INT_MIN itself fits; it never leaves the 64-bit range.
    const std::int64_t bound = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > bound) return std::nullopt;
    }
    if (i == first_digit) return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

int lag_count(std::string_view nlags, std::int64_t n) {
    if (nlags != "auto" && nlags != "legacy") {
        if (const std::optional<int> parsed = parse_lag_count(nlags)) return *parsed;
    }
    return kpss_auto_lags(n);
}

// What the statistic takes from the residuals e_0 … e_{n-1}: the sum of the
// squares of their partial sums, and for k = 0 … last (last < n, or 0 for an
// empty series) the lagged products Σ e_t·e_{t-k} over t = k … n-1.
struct ResidualSums {
    double partial_squares;
    std::vector<double> lagged;  // at index k
};

// The lagged products are taken as sums of e_r·e_{r+k} over r = 0 … n-1-k:
// the same products in the same order. The partial sums ride along the
// first pass over the residuals. `e` must be readable kWindowPadding values
// past its end.
ResidualSums residual_sums(const double* e, std::size_t n, std::size_t last) {
    // Lags per pass over the series: as many as its registers hold.
    constexpr std::size_t kBlock = 48;
    std::vector<double> lagged(last + 1);
    PartialSums partial{e};
    for (std::size_t first = 0; first <= last; first += kBlock) {
        const std::size_t block_last = std::min(last, first + kBlock - 1);
        // The rows that every lag of the block has; the longer lags' last
        // few rows follow one by one.
        const std::size_t rows = n - block_last;
        sum_products({{e, e + first, block_last - first + 1, lagged.data() + first}}, rows,
                     first == 0 ? &partial : nullptr);
        for (std::size_t k = first; k < block_last; ++k) {
            for (std::size_t r = rows; r + k < n; ++r) lagged[k] += e[r] * e[r + k];
        }
        if (first == 0) {
            for (std::size_t r = rows; r < n; ++r) partial.add(e[r]);
        }
    }
    return {partial.squares, std::move(lagged)};
}

}  // namespace

void kpss_residuals(const StridedView& y, std::string_view regression, double* residuals) {
    const std::int64_t n = y.size();
    const double count = static_cast<double>(n);
    if (regression == "c") {
        double sum = 0.0;
        for (std::int64_t i = 0; i < n; ++i) sum += y[i];
        const double mean = sum / count;
        for (std::int64_t i = 0; i < n; ++i) residuals[i] = y[i] - mean;
    } else if (regression == "ct") {
        double sum_t = 0.0, sum_y = 0.0, sum_ty = 0.0, sum_tt = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i + 1);
            sum_t += t;
            sum_y += y[i];
            sum_ty += t * y[i];
            sum_tt += t * t;
        }
        double denominator = count * sum_tt - sum_t * sum_t;
        if (std::fabs(denominator) < kDenominatorFloor) denominator = kDenominatorFloor;
        const double slope = (count * sum_ty - sum_y * sum_t) / denominator;
        const double intercept = (sum_y - slope * sum_t) / count;
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i + 1);
            residuals[i] = y[i] - (t * slope + intercept);
        }
    } else {
        for (std::int64_t i = 0; i < n; ++i) residuals[i] = y[i];
    }
}

int kpss_auto_lags(std::int64_t n) {
    return static_cast<int>(std::ceil(12.0 * std::pow(static_cast<double>(n) / 100.0, 0.25)));
}

double long_run_variance(const std::vector<double>& lagged_products, std::size_t n, int lags) {
    const double count = static_cast<double>(n);
    double variance = lagged_products[0] / count;
    const double bandwidth = static_cast<double>(lags) + 1.0;
    for (std::size_t k = 1; k < lagged_products.size(); ++k) {
        const double weight = 1.0 - static_cast<double>(k) / bandwidth;
        variance += (weight * 2.0) * (lagged_products[k] / count);
    }
    return variance;
}

std::map<std::string, double> fast_kpss(const StridedView& y, std::string_view regression,
                                        std::string_view nlags) {
    const std::size_t n = static_cast<std::size_t>(y.size());
    // Every residual is written, so only the padding needs zeros.
    const std::unique_ptr<double[]> residuals(new double[n + kWindowPadding]);
    std::fill_n(residuals.get() + n, kWindowPadding, 0.0);
    kpss_residuals(y, regression, residuals.get());
    const int lags = lag_count(nlags, y.size());
    // Lag 0 gives the plain variance; lags at or past n have no products.
    const std::size_t last = lags < 1 || n == 0 ? 0 : std::min<std::size_t>(lags, n - 1);
    const ResidualSums sums = residual_sums(residuals.get(), n, last);
    // n·n in doubles equals the 64-bit integer product rounded once, without
    // the integer product's overflow.
    const double count = static_cast<double>(n);
    const double eta = sums.partial_squares / (count * count);
    const double stat = eta / long_run_variance(sums.lagged, n, lags);
    return {{"kpss_stat", stat},
            {"lags", static_cast<double>(lags)},
            {"p_value", kpss_p_value(stat, regression)}};
}

}  // namespace cpp_core
