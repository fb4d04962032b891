#pragma once

#include <cfenv>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "package/numpy_ufunc.hpp"

namespace cpp_core::package {

// What a kernel's signature says of its ufunc: double f(double...) has one
// output, its result; void f(double..., double&...) writes its outputs
// through the references, which follow the inputs.
template <class Signature>
struct KernelShape;

template <class... Args>
struct KernelShape<double (*)(Args...) noexcept> {
    static_assert((std::is_same_v<Args, double> && ...), "a kernel takes its inputs as doubles");
    static constexpr std::size_t nin = sizeof...(Args);
    static constexpr std::size_t nout = 1;
    static constexpr bool returns_output = true;
};

template <class... Args>
struct KernelShape<void (*)(Args...) noexcept> {
    static constexpr std::size_t nin = (std::size_t{0} + ... + std::is_same_v<Args, double>);
    static constexpr std::size_t nout = sizeof...(Args) - nin;
    static constexpr bool returns_output = false;

private:
    static constexpr bool inputs_then_outputs() {
        constexpr bool is_input[] = {std::is_same_v<Args, double>...};
        constexpr bool is_output[] = {std::is_same_v<Args, double&>...};
        for (std::size_t k = 0; k < sizeof...(Args); ++k) {
            if (k < nin ? !is_input[k] : !is_output[k]) return false;
        }
        return true;
    }
    static_assert(nout > 0 && inputs_then_outputs(),
                  "a kernel takes doubles, then its outputs as double&");
};

// Kernels that do not say noexcept have the same shape.
template <class Result, class... Args>
struct KernelShape<Result (*)(Args...)> : KernelShape<Result (*)(Args...) noexcept> {};

// Operand k of element i, at NumPy's byte stride for that operand (zero for
// a broadcast one).
template <class T>
T& operand(char** args, const npy_intp* steps, std::size_t k, npy_intp i) {
    return *reinterpret_cast<T*>(args[k] + i * steps[k]);
}

// The ufunc inner loop of a kernel: NumPy hands it n elements of each
// operand with the interpreter lock already released. Calls of at least
// `min_parallel` elements are split across the OpenMP team in chunks of an
// eighth of that, handed out as threads come free: with two static halves, a
// core taken by another process would hold the whole call to the pace of its
// half. Each element is the kernel's own result, so the output does not
// depend on the thread count.
//
// The kernels answer every input with a documented value, overflowing or
// dividing by zero on the way where that is how the value arises; the
// floating-point flags they leave are cleared so that NumPy does not turn
// them into warnings (which, raised on whichever threads ran, would also
// depend on the thread count).
template <auto Kernel, npy_intp min_parallel, std::size_t... In, std::size_t... Out>
void strided_map(char** args, npy_intp n, const npy_intp* steps, std::index_sequence<In...>,
                 std::index_sequence<Out...>) {
    static_assert(min_parallel >= 8, "chunks are an eighth of min_parallel");
    constexpr std::size_t nin = sizeof...(In);
#pragma omp parallel for if (n >= min_parallel) schedule(dynamic, min_parallel / 8)
    for (npy_intp i = 0; i < n; ++i) {
        if constexpr (KernelShape<decltype(Kernel)>::returns_output) {
            operand<double>(args, steps, nin, i) =
                Kernel(operand<const double>(args, steps, In, i)...);
        } else {
            Kernel(operand<const double>(args, steps, In, i)...,
                   operand<double>(args, steps, nin + Out, i)...);
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

template <auto Kernel, npy_intp min_parallel>
void elementwise_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                      void* /*data*/) {
    using Shape = KernelShape<decltype(Kernel)>;
    constexpr std::size_t reference_outputs = Shape::returns_output ? 0 : Shape::nout;
    strided_map<Kernel, min_parallel>(args, dimensions[0], steps,
                                      std::make_index_sequence<Shape::nin>(),
                                      std::make_index_sequence<reference_outputs>());
}

}  // namespace cpp_core::package
