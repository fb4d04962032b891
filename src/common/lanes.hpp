#pragma once

#include <cstddef>
#include <cstring>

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

[[gnu::always_inline]] inline Doubles broadcast(double value) {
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
