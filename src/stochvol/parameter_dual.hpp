#pragma once

#include <array>

#include "common/complex_arith.hpp"

// Forward-mode derivatives of a complex expression with respect to Heston's
// five parameters (v0, kappa, theta, sigma, rho). The Heston characteristic
// function is written once as a template; instantiated on ParameterDual it
// yields the exact partial derivatives of the very values the price uses,
// instead of a second, hand-differentiated copy of the formula. Values are
// formed with the same complex operations as the plain instantiation, so
// both give the same characteristic function bit for bit.
namespace cpp_core {

inline constexpr int kHestonParameterCount = 5;

struct ParameterDual {
    Complex value;
    std::array<Complex, kHestonParameterCount> partial{};

    ParameterDual() = default;
    ParameterDual(Complex v) : value(v) {}  // a constant: all partials zero
    ParameterDual(double v) : value(v, 0.0) {}

    // The parameter number `index` itself: value v, partial 1 in its slot.
    static ParameterDual variable(double v, int index) {
        ParameterDual x(v);
        x.partial[index] = 1.0;
        return x;
    }
};

inline ParameterDual operator+(const ParameterDual& x, const ParameterDual& y) {
    ParameterDual r(x.value + y.value);
    for (int i = 0; i < kHestonParameterCount; ++i) r.partial[i] = x.partial[i] + y.partial[i];
    return r;
}

inline ParameterDual operator-(const ParameterDual& x, const ParameterDual& y) {
    ParameterDual r(x.value - y.value);
    for (int i = 0; i < kHestonParameterCount; ++i) r.partial[i] = x.partial[i] - y.partial[i];
    return r;
}

inline ParameterDual operator-(const ParameterDual& x) {
    ParameterDual r(-x.value);
    for (int i = 0; i < kHestonParameterCount; ++i) r.partial[i] = -x.partial[i];
    return r;
}

inline ParameterDual multiply(const ParameterDual& x, const ParameterDual& y) {
    ParameterDual r(complex_multiply(x.value, y.value));
    for (int i = 0; i < kHestonParameterCount; ++i) {
        r.partial[i] = complex_multiply(x.partial[i], y.value) +
                       complex_multiply(x.value, y.partial[i]);
    }
    return r;
}

inline ParameterDual divide(const ParameterDual& x, const ParameterDual& y) {
    ParameterDual r(complex_divide(x.value, y.value));
    // (x/y)' = (x' - (x/y) y') / y, one reciprocal serving all five
    const Complex reciprocal = complex_divide(1.0, y.value);
    for (int i = 0; i < kHestonParameterCount; ++i) {
        r.partial[i] =
            complex_multiply(x.partial[i] - complex_multiply(r.value, y.partial[i]), reciprocal);
    }
    return r;
}

// x with every partial scaled by dvalue, the derivative of the function
// whose value at x is `value`.
inline ParameterDual chain(Complex value, Complex dvalue, const ParameterDual& x) {
    ParameterDual r(value);
    for (int i = 0; i < kHestonParameterCount; ++i) {
        r.partial[i] = complex_multiply(dvalue, x.partial[i]);
    }
    return r;
}

// The plain overloads, so that one template serves both.
inline double multiply(double x, double y) { return x * y; }
inline Complex multiply(double x, Complex y) { return x * y; }
inline Complex multiply(Complex x, Complex y) { return complex_multiply(x, y); }
inline Complex divide(Complex x, Complex y) { return complex_divide(x, y); }

}  // namespace cpp_core
