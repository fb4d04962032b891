#include "unit_root/stattools/cross_sums.hpp"

#include <algorithm>

namespace cpp_core::stattools {
namespace {

using lanes::Doubles;
constexpr std::size_t kWidth = lanes::kWidth;
// Independent accumulators per pass: enough to hide the adder's latency.
constexpr std::size_t kMaxVectors = 4;

// Sums the lanes first … first + V·kWidth - 1 (those below `lanes` stored).
template <std::size_t V>
[[gnu::always_inline]] inline void sum_pass(const double* factor, const double* window,
                                            std::size_t rows, std::size_t first,
                                            std::size_t lanes, double* out) {
    Doubles acc[V] = {};
    const double* shifted = window + first;
    for (std::size_t r = 0; r < rows; ++r) {
        const Doubles f = lanes::broadcast(factor[r]);
#pragma GCC unroll 4
        for (std::size_t v = 0; v < V; ++v) acc[v] += f * lanes::load(shifted + r + v * kWidth);
    }
    for (std::size_t v = 0; v < V; ++v) {
        const std::size_t done = first + v * kWidth;
        if (done >= lanes) break;
        const std::size_t count = std::min(kWidth, lanes - done);
        lanes::store(out + done, acc[v], static_cast<std::ptrdiff_t>(count));
    }
}

}  // namespace

CPP_CORE_LANE_CLONES
void cross_sums(const double* factor, const double* window, std::size_t rows, std::size_t lanes,
                double* out) {
    // Full passes while more than kMaxVectors vectors remain, then one pass
    // of one to kMaxVectors; a last vector's spare lanes read the padding.
    std::size_t first = 0;
    for (; first + kMaxVectors * kWidth < lanes; first += kMaxVectors * kWidth) {
        sum_pass<kMaxVectors>(factor, window, rows, first, lanes, out);
    }
    switch ((lanes - first + kWidth - 1) / kWidth) {
        case 4: sum_pass<4>(factor, window, rows, first, lanes, out); break;
        case 3: sum_pass<3>(factor, window, rows, first, lanes, out); break;
        case 2: sum_pass<2>(factor, window, rows, first, lanes, out); break;
        case 1: sum_pass<1>(factor, window, rows, first, lanes, out); break;
        default: break;
    }
}

}  // namespace cpp_core::stattools
