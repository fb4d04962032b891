#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Lane values travel only between always-inlined functions, never through a
// call whose convention could differ between the clones below, so GCC's note
// that such calls change the ABI without AVX does not apply. It is silenced
// for the definitions of lane helpers, between CPP_CORE_LANES_BEGIN and
// CPP_CORE_LANES_END, and for the calls to them, which GCC reports at the end
// of the translation unit beyond any push/pop scope, by a source file that
// works on lanes for itself, before its includes:
//   #if defined(__GNUC__) && !defined(__clang__)
//   #pragma GCC diagnostic ignored "-Wpsabi"  // lanes: see common/lanes.hpp
//   #endif
// Every other file that includes this one keeps the warning.
#if defined(__GNUC__) && !defined(__clang__)
#define CPP_CORE_LANES_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#define CPP_CORE_LANES_END _Pragma("GCC diagnostic pop")
#else
#define CPP_CORE_LANES_BEGIN
#define CPP_CORE_LANES_END
#endif

CPP_CORE_LANES_BEGIN

namespace cpp_core::lanes {

// Four doubles worked on side by side, in one register where the CPU has
// one that wide. Every operation acts on each lane alone with the scalar
// IEEE rounding, so a lane's result is bit for bit the scalar result.
constexpr std::ptrdiff_t kWidth = 4;
using Doubles = double __attribute__((vector_size(kWidth * sizeof(double))));
// Lane by lane comparison results: all bits set where true.
using Mask = decltype(Doubles{} < Doubles{});

[[gnu::always_inline]] constexpr Doubles broadcast(double value) {
    return Doubles{value, value, value, value};
}

// Reads kWidth consecutive doubles; `first` need not be aligned.
[[gnu::always_inline]] inline Doubles load(const double* first) {
    Doubles v;
    std::memcpy(&v, first, sizeof v);
    return v;
}

// Reads the first `count` (at most kWidth) lanes; the others are zero.
[[gnu::always_inline]] inline Doubles load_first(const double* first, std::ptrdiff_t count) {
    if (count == kWidth) return load(first);
    Doubles v = {};
    for (std::ptrdiff_t i = 0; i < count; ++i) v[i] = first[i];
    return v;
}

// Writes the first `count` (at most kWidth) lanes of `v`.
[[gnu::always_inline]] inline void store(double* first, const Doubles& v, std::ptrdiff_t count) {
    std::memcpy(first, &v, static_cast<std::size_t>(count) * sizeof(double));
}

// The operations below exist for a double and for lanes alike, so that a
// kernel written once as a template on its number type V is both the scalar
// kernel and its four-lane version, with the same operations in the same
// order on every lane.

[[gnu::always_inline]] inline bool all(bool condition) { return condition; }
[[gnu::always_inline]] inline bool all(const Mask& mask) {
    for (std::ptrdiff_t j = 0; j < kWidth; ++j) {
        if (!mask[j]) return false;
    }
    return true;
}
[[gnu::always_inline]] inline bool none(bool condition) { return !condition; }
[[gnu::always_inline]] inline bool none(const Mask& mask) {
    for (std::ptrdiff_t j = 0; j < kWidth; ++j) {
        if (mask[j]) return false;
    }
    return true;
}

[[gnu::always_inline]] inline bool negate(bool condition) { return !condition; }
[[gnu::always_inline]] inline Mask negate(const Mask& mask) { return ~mask; }
[[gnu::always_inline]] inline bool both(bool a, bool b) { return a && b; }
[[gnu::always_inline]] inline Mask both(const Mask& a, const Mask& b) { return a & b; }

template <class V>
[[gnu::always_inline]] constexpr V splat(double value) {
    if constexpr (std::is_same_v<V, double>) {
        return value;
    } else {
        return broadcast(value);
    }
}

// Per lane: a where the condition holds, otherwise b.
[[gnu::always_inline]] inline double select(bool condition, double a, double b) {
    return condition ? a : b;
}
[[gnu::always_inline]] inline Doubles select(const Mask& mask, const Doubles& a,
                                             const Doubles& b) {
    return mask ? a : b;
}

// Per lane: if_true() where the condition holds, otherwise if_false(); only
// the arms that some lane takes are evaluated, so lanes that agree cost one
// arm and each lane's value is the one its own branch gives. Each arm is
// inlined once: with a copy for the lanes that agree and another for mixed
// groups, the code of nested choices would double at every level, which
// instrumented builds could not compile in reasonable time.
template <class IfTrue, class IfFalse>
[[gnu::always_inline]] inline double choose(bool condition, IfTrue&& if_true,
                                            IfFalse&& if_false) {
    return condition ? if_true() : if_false();
}
template <class IfTrue, class IfFalse>
[[gnu::always_inline]] inline Doubles choose(const Mask& mask, IfTrue&& if_true,
                                             IfFalse&& if_false) {
    Doubles taken = {};
    Doubles other = {};
    if (!none(mask)) taken = if_true();
    if (!all(mask)) other = if_false();
    return select(mask, taken, other);
}

// A scalar function applied to each lane in turn: the platform's exp and
// log, and anything whose lanes could not keep its bits otherwise.
template <class F, class... V>
[[gnu::always_inline]] inline double each(F&& f, double first, V... rest) {
    return f(first, rest...);
}
template <class F, class... V>
[[gnu::always_inline]] inline Doubles each(F&& f, const Doubles& first, const V&... rest) {
    Doubles out;
    for (std::ptrdiff_t j = 0; j < kWidth; ++j) out[j] = f(first[j], rest[j]...);
    return out;
}

template <class V>
[[gnu::always_inline]] inline V exp(const V& v) {
    return each([](double y) { return std::exp(y); }, v);
}
template <class V>
[[gnu::always_inline]] inline V expm1(const V& v) {
    return each([](double y) { return std::expm1(y); }, v);
}
template <class V>
[[gnu::always_inline]] inline V log(const V& v) {
    return each([](double y) { return std::log(y); }, v);
}
template <class V>
[[gnu::always_inline]] inline V sqrt(const V& v) {
    return each([](double y) { return std::sqrt(y); }, v);
}
template <class V>
[[gnu::always_inline]] inline V fabs(const V& v) {
    return each([](double y) { return std::fabs(y); }, v);
}
template <class V>
[[gnu::always_inline]] inline V fmax(const V& v, double floor) {
    return each([floor](double y) { return std::fmax(y, floor); }, v);
}

}  // namespace cpp_core::lanes

CPP_CORE_LANES_END

// Compiles a function twice, for AVX2 and for the baseline instruction set,
// and picks one when the library is loaded. The AVX2 clone does not enable
// FMA, so products and sums still round one by one.
#if defined(__x86_64__) && defined(__GLIBC__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define CPP_CORE_LANE_CLONES __attribute__((target_clones("avx2", "default")))
#define CPP_CORE_HAS_LANE_CLONES
#endif
#endif
#ifndef CPP_CORE_LANE_CLONES
#define CPP_CORE_LANE_CLONES
#endif
