#pragma once

#include <array>
#include <cmath>

// Forward-mode derivatives of a real expression with respect to SABR's
// parameters (alpha, rho, nu, beta), for the calibration's Jacobian. The
// expansions in sabr_expansion.hpp are written once as templates; on
// SabrDual they give the exact partial derivatives of the very values the
// plain instantiation computes, with the same operations on the values.
namespace cpp_core {

inline constexpr int kSabrParameterCount = 4;

struct SabrDual {
    double value = 0.0;
    std::array<double, kSabrParameterCount> partial{};

    SabrDual() = default;
    SabrDual(double v) : value(v) {}  // a constant: all partials zero

    // The parameter number `index` itself: value v, partial 1 in its slot.
    static SabrDual variable(double v, int index) {
        SabrDual x(v);
        x.partial[index] = 1.0;
        return x;
    }
};

inline double value_of(double x) { return x; }
inline double value_of(const SabrDual& x) { return x.value; }

// x's partials scaled by d, for the value v of a function at x whose
// derivative there is d.
inline SabrDual chain(double v, double d, const SabrDual& x) {
    SabrDual r(v);
    for (int i = 0; i < kSabrParameterCount; ++i) r.partial[i] = d * x.partial[i];
    return r;
}

inline SabrDual operator+(const SabrDual& x, const SabrDual& y) {
    SabrDual r(x.value + y.value);
    for (int i = 0; i < kSabrParameterCount; ++i) r.partial[i] = x.partial[i] + y.partial[i];
    return r;
}

inline SabrDual operator-(const SabrDual& x, const SabrDual& y) {
    SabrDual r(x.value - y.value);
    for (int i = 0; i < kSabrParameterCount; ++i) r.partial[i] = x.partial[i] - y.partial[i];
    return r;
}

inline SabrDual operator-(const SabrDual& x) { return chain(-x.value, -1.0, x); }

inline SabrDual operator*(const SabrDual& x, const SabrDual& y) {
    SabrDual r(x.value * y.value);
    for (int i = 0; i < kSabrParameterCount; ++i) {
        r.partial[i] = x.partial[i] * y.value + x.value * y.partial[i];
    }
    return r;
}

inline SabrDual operator/(const SabrDual& x, const SabrDual& y) {
    SabrDual r(x.value / y.value);
    for (int i = 0; i < kSabrParameterCount; ++i) {
        r.partial[i] = (x.partial[i] - r.value * y.partial[i]) / y.value;
    }
    return r;
}

inline SabrDual operator+(const SabrDual& x, double y) { return x + SabrDual(y); }
inline SabrDual operator+(double x, const SabrDual& y) { return SabrDual(x) + y; }
inline SabrDual operator-(const SabrDual& x, double y) { return x - SabrDual(y); }
inline SabrDual operator-(double x, const SabrDual& y) { return SabrDual(x) - y; }
inline SabrDual operator*(const SabrDual& x, double y) { return chain(x.value * y, y, x); }
inline SabrDual operator*(double x, const SabrDual& y) { return chain(x * y.value, x, y); }
inline SabrDual operator/(const SabrDual& x, double y) { return chain(x.value / y, 1.0 / y, x); }
inline SabrDual operator/(double x, const SabrDual& y) { return SabrDual(x) / y; }

inline SabrDual log(const SabrDual& x) { return chain(std::log(x.value), 1.0 / x.value, x); }

inline SabrDual exp(const SabrDual& x) {
    const double e = std::exp(x.value);
    return chain(e, e, x);
}

inline SabrDual expm1(const SabrDual& x) {
    return chain(std::expm1(x.value), std::exp(x.value), x);
}

inline SabrDual log1p(const SabrDual& x) {
    return chain(std::log1p(x.value), 1.0 / (1.0 + x.value), x);
}

inline SabrDual sqrt(const SabrDual& x) {
    const double root = std::sqrt(x.value);
    return chain(root, 0.5 / root, x);
}

inline SabrDual pow(const SabrDual& x, double c) {
    return chain(std::pow(x.value, c), c * std::pow(x.value, c - 1.0), x);
}

inline SabrDual pow(double b, const SabrDual& c) {
    const double v = std::pow(b, c.value);
    return chain(v, v * std::log(b), c);
}

// 1 + term with term's partials: the value exactly 1, the slope of the
// first-order series where a formula takes its limit.
inline double one_plus_slope(double) { return 1.0; }
inline SabrDual one_plus_slope(const SabrDual& term) {
    SabrDual r(1.0);
    r.partial = term.partial;
    return r;
}

}  // namespace cpp_core
