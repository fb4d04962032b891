#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"  // lanes: see common/lanes.hpp
#endif
#include "package/lane_ufunc_loops.hpp"

#include "implied_vol/black_price.hpp"
#include "option_analytics/black_greeks.hpp"
#include "option_analytics/black_scholes.hpp"
#include "package/lane_elementwise_loop.hpp"
#include "package/min_parallel.hpp"

namespace cpp_core::package {
namespace {

// Under the sanitizers the scalar loop: instrumenting the inlined lane code
// takes GCC minutes per kernel, and the build without them tests the lanes
// against the scalar kernels bit for bit.
template <auto Kernel, auto LaneKernel, npy_intp min_parallel>
void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
#ifdef CPP_CORE_SANITIZE
    elementwise_loop<Kernel, min_parallel>(args, dimensions, steps, data);
#else
    lane_elementwise_loop<Kernel, LaneKernel, min_parallel>(args, dimensions, steps, data);
#endif
}

}  // namespace

void black_price_lane_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                           void* data) {
    loop<&cpp_core::black_price, &lanes::black_price, kBlackPriceMinParallel>(args, dimensions,
                                                                              steps, data);
}

void black_greeks_lane_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                            void* data) {
    loop<&option_analytics::black_greeks, &lanes::black_greeks, kGreeksMinParallel>(
        args, dimensions, steps, data);
}

void bs_greeks_lane_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                         void* data) {
    loop<&option_analytics::bs_greeks, &lanes::bs_greeks, kGreeksMinParallel>(args, dimensions,
                                                                              steps, data);
}

}  // namespace cpp_core::package
