#pragma once

#include <cfenv>
#include <cstddef>
#include <utility>

#include "package/numpy_ufunc.hpp"

namespace cpp_core::package {

// The ufunc inner loop of a scalar kernel double(double, ..., double): NumPy
// hands it n elements of each operand at arbitrary byte strides (zero for a
// broadcast operand) with the interpreter lock already released. Calls of at
// least `min_parallel` elements are split across the OpenMP team in chunks
// of an eighth of that, handed out as threads come free: with two static
// halves, a core taken by another process would hold the whole call to the
// pace of its half. Each element is the kernel's own result, so the output
// does not depend on the thread count.
//
// The kernels answer every input with a documented value, overflowing or
// dividing by zero on the way where that is how the value arises; the
// floating-point flags they leave are cleared so that NumPy does not turn
// them into warnings (which, raised on whichever threads ran, would also
// depend on the thread count).
template <auto Kernel, npy_intp min_parallel, std::size_t... I>
void strided_map(char** args, npy_intp n, const npy_intp* steps, std::index_sequence<I...>) {
    constexpr std::size_t out = sizeof...(I);
#pragma omp parallel for if (n >= min_parallel) schedule(dynamic, min_parallel / 8)
    for (npy_intp i = 0; i < n; ++i) {
        *reinterpret_cast<double*>(args[out] + i * steps[out]) =
            Kernel(*reinterpret_cast<const double*>(args[I] + i * steps[I])...);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

template <class Signature>
struct KernelArity;
template <class... Args>
struct KernelArity<double (*)(Args...) noexcept> {
    static constexpr std::size_t value = sizeof...(Args);
};

template <auto Kernel, npy_intp min_parallel>
void elementwise_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                      void* /*data*/) {
    constexpr std::size_t arity = KernelArity<decltype(Kernel)>::value;
    strided_map<Kernel, min_parallel>(args, dimensions[0], steps,
                                      std::make_index_sequence<arity>());
}

}  // namespace cpp_core::package
