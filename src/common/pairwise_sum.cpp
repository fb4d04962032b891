#include "common/pairwise_sum.hpp"

#include <cstddef>

namespace cpp_core {
namespace {

constexpr std::ptrdiff_t kUnroll = 8;
constexpr std::ptrdiff_t kBlock = 128;

double block_sum(const StridedView& x, std::ptrdiff_t first, std::ptrdiff_t count) noexcept {
    if (count < kUnroll) {
        double sum = 0.0;
        for (std::ptrdiff_t i = 0; i < count; ++i) sum += x[first + i];
        return sum;
    }
    if (count <= kBlock) {
        double partial[kUnroll];
        for (std::ptrdiff_t j = 0; j < kUnroll; ++j) partial[j] = x[first + j];
        std::ptrdiff_t i = kUnroll;
        for (; i < count - count % kUnroll; i += kUnroll) {
            for (std::ptrdiff_t j = 0; j < kUnroll; ++j) partial[j] += x[first + i + j];
        }
        double sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
                     ((partial[4] + partial[5]) + (partial[6] + partial[7]));
        for (; i < count; ++i) sum += x[first + i];
        return sum;
    }
    // Halves rounded down to whole unrolled steps.
    std::ptrdiff_t half = count / 2;
    half -= half % kUnroll;
    return block_sum(x, first, half) + block_sum(x, first + half, count - half);
}

}  // namespace

double pairwise_sum(const StridedView& x) noexcept { return 0.0 + block_sum(x, 0, x.size()); }

}  // namespace cpp_core
