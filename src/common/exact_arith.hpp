#pragma once

namespace cpp_core {

// Error-free transformations: a result and the rounding error it carries,
// so that hi + lo equals the exact value (Knuth's two-sum; Dekker's product
// with Veltkamp's split, which needs no fused multiply-add).
struct Expansion {
    double hi, lo;
};

// a + b exactly, for any finite a and b.
constexpr Expansion two_sum(double a, double b) noexcept {
    const double hi = a + b;
    const double b_part = hi - a;
    return {hi, (a - (hi - b_part)) + (b - b_part)};
}

// a · b exactly, for |a|, |b| below 2^995 whose product's error is not
// below the normal range.
constexpr Expansion two_product(double a, double b) noexcept {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double ca = kSplitter * a;
    const double a_high = ca - (ca - a);
    const double a_low = a - a_high;
    const double cb = kSplitter * b;
    const double b_high = cb - (cb - b);
    const double b_low = b - b_high;
    const double hi = a * b;
    return {hi, ((a_high * b_high - hi) + a_high * b_low + a_low * b_high) + a_low * b_low};
}

}  // namespace cpp_core
