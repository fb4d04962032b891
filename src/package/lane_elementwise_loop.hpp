#pragma once

#include <algorithm>
#include <cfenv>
#include <cstddef>
#include <utility>

#include "common/lanes.hpp"
#include "package/elementwise_loop.hpp"
#include "package/numpy_ufunc.hpp"

// The ufunc loop of a kernel with a four-lane version. Only
// package/lane_ufunc_loops.cpp includes it: the inlined lane code is the
// heaviest to compile in the package, and a translation unit of its own
// builds beside the others.
namespace cpp_core::package {

// The scalar kernel on element i; kept out of lane_range, which inlines
// everything else.
template <auto Kernel, class In, class Out>
[[gnu::noinline]] void apply_scalar(char** args, const npy_intp* steps, npy_intp i, In in,
                                    Out out) {
    apply_kernel<Kernel>(args, steps, i, in, out);
}

CPP_CORE_LANES_BEGIN

// Elements i … i + 3 of operand k as lanes.
[[gnu::always_inline]] inline lanes::Doubles gather(char** args, const npy_intp* steps,
                                                    std::size_t k, npy_intp i) {
    if (steps[k] == sizeof(double)) return lanes::load(&operand<const double>(args, steps, k, i));
    lanes::Doubles v;
    for (npy_intp j = 0; j < lanes::kWidth; ++j) v[j] = operand<const double>(args, steps, k, i + j);
    return v;
}

[[gnu::always_inline]] inline void scatter(char** args, const npy_intp* steps, std::size_t k,
                                           npy_intp i, const lanes::Doubles& v) {
    if (steps[k] == sizeof(double)) {
        lanes::store(&operand<double>(args, steps, k, i), v, lanes::kWidth);
        return;
    }
    for (npy_intp j = 0; j < lanes::kWidth; ++j) operand<double>(args, steps, k, i + j) = v[j];
}

// Elements [begin, end) four at a time through LaneKernel, which takes the
// kernel's inputs and outputs as lanes and answers whether it has written
// them; a group it declines (special values, lanes outside its domain) and
// the last few elements go through the scalar kernel one by one, so every
// element is the scalar kernel's double either way. Compiled for AVX2 and
// the baseline, picked at load time; everything it calls but the scalar
// kernel and libm is inlined into each clone.
template <auto Kernel, auto LaneKernel, std::size_t... In, std::size_t... Out>
CPP_CORE_LANE_CLONES [[gnu::flatten]] void lane_range(char** args, const npy_intp* steps,
                                                      npy_intp begin, npy_intp end,
                                                      std::index_sequence<In...> in,
                                                      std::index_sequence<Out...> out) {
    constexpr std::size_t nin = sizeof...(In);
    npy_intp i = begin;
    for (; i + lanes::kWidth <= end; i += lanes::kWidth) {
        lanes::Doubles results[sizeof...(Out)];
        if (LaneKernel(gather(args, steps, In, i)..., results[Out]...)) {
            (scatter(args, steps, nin + Out, i, results[Out]), ...);
            continue;
        }
        for (npy_intp j = i; j < i + lanes::kWidth; ++j) apply_scalar<Kernel>(args, steps, j, in, out);
    }
    for (; i < end; ++i) apply_scalar<Kernel>(args, steps, i, in, out);
}

CPP_CORE_LANES_END

// strided_map's threading and flags for a kernel with a four-lane version.
template <auto Kernel, auto LaneKernel, npy_intp min_parallel>
void lane_elementwise_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                           void* /*data*/) {
    static_assert(min_parallel >= 8 * lanes::kWidth, "chunks are an eighth of min_parallel");
    constexpr npy_intp chunk = min_parallel / 8 / lanes::kWidth * lanes::kWidth;
    const npy_intp n = dimensions[0];
    const npy_intp chunks = (n + chunk - 1) / chunk;
    using Shape = KernelShape<decltype(Kernel)>;
#pragma omp parallel for if (n >= min_parallel) schedule(dynamic, 1)
    for (npy_intp c = 0; c < chunks; ++c) {
        lane_range<Kernel, LaneKernel>(args, steps, c * chunk, std::min(n, (c + 1) * chunk),
                                       std::make_index_sequence<Shape::nin>(),
                                       std::make_index_sequence<Shape::nout>());
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace cpp_core::package
