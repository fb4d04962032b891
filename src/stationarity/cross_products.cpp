#include "stationarity/cross_products.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace cpp_core {
namespace {

constexpr std::size_t kTile = 4;

// Sums for the block of column pairs (i0 … i0+R-1) × (j0 … j0+C-1). Its
// R·C accumulators stay in registers over the whole pass, and being
// independent they keep the adder busy although each sum is sequential.
template <std::size_t R, std::size_t C>
void add_tile(const double* const* columns, std::size_t rows, std::size_t i0, std::size_t j0,
              SquareMatrix& sums) {
    double acc[R][C] = {};
    for (std::size_t r = 0; r < rows; ++r) {
        double xi[R];
        double xj[C];
        for (std::size_t a = 0; a < R; ++a) xi[a] = columns[i0 + a][r];
        for (std::size_t b = 0; b < C; ++b) xj[b] = columns[j0 + b][r];
        for (std::size_t a = 0; a < R; ++a) {
            for (std::size_t b = 0; b < C; ++b) acc[a][b] += xj[b] * xi[a];
        }
    }
    for (std::size_t a = 0; a < R; ++a) {
        for (std::size_t b = 0; b < C; ++b) sums[i0 + a][j0 + b] = acc[a][b];
    }
}

using TileKernel = void (*)(const double* const*, std::size_t, std::size_t, std::size_t,
                            SquareMatrix&);

template <std::size_t R, std::size_t... C>
constexpr std::array<TileKernel, kTile> tile_row(std::index_sequence<C...>) {
    return {&add_tile<R, C + 1>...};
}

template <std::size_t... R>
constexpr std::array<std::array<TileKernel, kTile>, kTile> tile_table(std::index_sequence<R...>) {
    return {tile_row<R + 1>(std::make_index_sequence<kTile>())...};
}

// kTiles[R - 1][C - 1] handles an R-by-C block.
constexpr auto kTiles = tile_table(std::make_index_sequence<kTile>());

}  // namespace

SquareMatrix cross_products(const std::vector<const double*>& columns, std::size_t rows) {
    const std::size_t k = columns.size();
    SquareMatrix sums(k);
    // Blocks on and above the diagonal; the few entries they cover below it
    // are overwritten by their mirror images, which are the same sums.
    for (std::size_t i0 = 0; i0 < k; i0 += kTile) {
        const std::size_t height = std::min(kTile, k - i0);
        for (std::size_t j0 = i0; j0 < k; j0 += kTile) {
            const std::size_t width = std::min(kTile, k - j0);
            kTiles[height - 1][width - 1](columns.data(), rows, i0, j0, sums);
        }
    }
    for (std::size_t i = 1; i < k; ++i) {
        for (std::size_t j = 0; j < i; ++j) sums[i][j] = sums[j][i];
    }
    return sums;
}

}  // namespace cpp_core
