#include "stationarity/kpss.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "stationarity/p_values.hpp"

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

// Sum of squared partial sums of the residuals, divided by n².
double scaled_partial_sum_squares(const std::vector<double>& residuals) {
    double partial = 0.0;
    double squares = 0.0;
    for (const double e : residuals) {
        partial += e;
        squares += partial * partial;
    }
    // Equals n·n formed in 64-bit integers and then rounded once, without
    // the integer product's overflow.
    const double n = static_cast<double>(residuals.size());
    return squares / (n * n);
}

// Sums of e_t·e_{t-k} over t = k … n-1 for the lags k = first … first+B-1,
// stored at sums[0 … B-1]; all B lags must be below n. Each sum runs in
// increasing t; running B of them side by side keeps the adder busy.
template <std::size_t B>
void add_lag_block(const std::vector<double>& e, std::size_t first, double* sums) {
    const std::size_t n = e.size();
    // acc[c] belongs to lag first+B-1-c, so that at time t the factors
    // e[t-first-B+1 … t-first] lie in memory in the order of acc.
    double acc[B] = {};
    const std::size_t full = first + B - 1;  // from here on every lag of the block has begun
    for (std::size_t t = first; t < full && t < n; ++t) {
        for (std::size_t c = full - t; c < B; ++c) acc[c] += e[t] * e[t + c - full];
    }
    for (std::size_t t = full; t < n; ++t) {
        const double et = e[t];
        const double* lagged = e.data() + (t - full);
        for (std::size_t c = 0; c < B; ++c) acc[c] += et * lagged[c];
    }
    std::reverse_copy(acc, acc + B, sums);
}

// Sums of e_t·e_{t-k} over t = k … n-1 for k = 1 … last (< n), at index k-1.
std::vector<double> lagged_products(const std::vector<double>& e, std::size_t last) {
    std::vector<double> sums(last);
    for (std::size_t k = 1; k <= last;) {
        const std::size_t left = last - k + 1;
        double* out = sums.data() + (k - 1);
        if (left >= 8) {
            add_lag_block<8>(e, k, out);
            k += 8;
        } else if (left >= 4) {
            add_lag_block<4>(e, k, out);
            k += 4;
        } else if (left >= 2) {
            add_lag_block<2>(e, k, out);
            k += 2;
        } else {
            add_lag_block<1>(e, k, out);
            k += 1;
        }
    }
    return sums;
}

}  // namespace

std::vector<double> kpss_residuals(const StridedView& y, std::string_view regression) {
    const std::int64_t n = y.size();
    const double count = static_cast<double>(n);
    std::vector<double> residuals(static_cast<std::size_t>(n));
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
    return residuals;
}

int kpss_auto_lags(std::int64_t n) {
    return static_cast<int>(std::ceil(12.0 * std::pow(static_cast<double>(n) / 100.0, 0.25)));
}

double long_run_variance(const std::vector<double>& residuals, int lags) {
    const std::size_t n = residuals.size();
    const double count = static_cast<double>(n);
    double squares = 0.0;
    for (const double e : residuals) squares += e * e;
    double variance = squares / count;

    const std::int64_t last = std::min<std::int64_t>(lags, static_cast<std::int64_t>(n) - 1);
    if (last < 1) return variance;
    const std::vector<double> products = lagged_products(residuals, static_cast<std::size_t>(last));
    const double bandwidth = static_cast<double>(lags) + 1.0;
    for (std::int64_t k = 1; k <= last; ++k) {
        const double weight = 1.0 - static_cast<double>(k) / bandwidth;
        variance += (weight * 2.0) * (products[k - 1] / count);
    }
    return variance;
}

std::map<std::string, double> fast_kpss(const StridedView& y, std::string_view regression,
                                        std::string_view nlags) {
    const std::vector<double> residuals = kpss_residuals(y, regression);
    const double eta = scaled_partial_sum_squares(residuals);
    const int lags = lag_count(nlags, y.size());
    const double stat = eta / long_run_variance(residuals, lags);
    return {{"kpss_stat", stat},
            {"lags", static_cast<double>(lags)},
            {"p_value", kpss_p_value(stat, regression)}};
}

}  // namespace cpp_core
