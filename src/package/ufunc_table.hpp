#pragma once

#include <array>
#include <cstddef>

#include "package/elementwise_loop.hpp"
#include "package/numpy_ufunc.hpp"

namespace cpp_core::package {

// One ufunc of the package: its name, docstring, and its one loop, on
// doubles, with the operand counts of the kernel's signature.
struct UfuncRow {
    const char* name;
    const char* doc;
    PyUFuncGenericFunction* loops;
    const char* types;
    int nin;
    int nout;
};

// NumPy keeps pointers to a ufunc's loop list and type list: both static.
template <PyUFuncGenericFunction Loop>
inline PyUFuncGenericFunction kLoopList[] = {Loop};

template <std::size_t N>
constexpr std::array<char, N> all_doubles() {
    std::array<char, N> types{};
    for (std::size_t k = 0; k < N; ++k) types[k] = NPY_DOUBLE;
    return types;
}

template <std::size_t N>
inline constexpr std::array<char, N> kAllDoubles = all_doubles<N>();

// A ufunc whose operands are those of Signature and whose loop is Loop, for
// kernels that need a loop of their own (the Heston chains).
template <class Signature, PyUFuncGenericFunction Loop>
UfuncRow ufunc_row(const char* name, const char* doc) {
    using Shape = KernelShape<Signature>;
    return {name, doc, kLoopList<Loop>, kAllDoubles<Shape::nin + Shape::nout>.data(),
            static_cast<int>(Shape::nin), static_cast<int>(Shape::nout)};
}

// The usual ufunc: Kernel element by element, threaded from min_parallel
// elements (see strided_map).
template <auto Kernel, npy_intp min_parallel>
UfuncRow elementwise(const char* name, const char* doc) {
    return ufunc_row<decltype(Kernel), &elementwise_loop<Kernel, min_parallel>>(name, doc);
}

}  // namespace cpp_core::package
