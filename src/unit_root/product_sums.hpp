#pragma once

#include <cstddef>
#include <vector>

namespace cpp_core {

// A row of sums of products over rows r = 0 … rows-1:
//   out[k] += Σ_r factor[r]·window[r + k]   for k = 0 … lanes-1.
// With factor and window the same series, these are its lagged products.
struct ProductSums {
    const double* factor;
    const double* window;  // readable up to kWindowPadding values past its last lane
    std::size_t lanes;
    double* out;
};

// How far past window[rows - 1 + lanes - 1] a request's window may be read.
inline constexpr std::size_t kWindowPadding = 3;

// Partial sums s_r = series[0] + … + series[r] formed along a pass, and the
// sum of their squares, both continuing from the values held. Their
// sequential additions then overlap the products' work.
struct PartialSums {
    const double* series;
    double sum = 0.0;
    double squares = 0.0;

    [[gnu::always_inline]] void add(double value) {
        sum += value;
        squares += sum * sum;
    }
};

// Σ a[r]·b[r] and Σ a[r] over r = 0 … count-1, in interleaved partial
// sums: an order fixed by the count alone, without one long chain of
// dependent additions.
double dot(const double* a, const double* b, std::size_t count) noexcept;
double sum(const double* a, std::size_t count) noexcept;

// A set of requests grouped once into passes over the rows, then summed over
// any number of runs of rows. Every sum carries on from the value its `out`
// holds, adding in increasing r, so its rounding depends neither on how the
// requests are grouped nor on how the rows are cut into runs: a long series
// can be summed a cache-sized block at a time through buffers that the
// requests keep pointing at. The requests are worked on side by side,
// several in each vector register. Reusable: planning again keeps the
// storage.
class ProductSumPasses {
public:
    void plan(const ProductSums* requests, std::size_t count);

    // Adds rows 0 … rows-1 of every request. `partial`, if given, is
    // advanced over the same rows by the first pass (so at least one request
    // must have lanes).
    void add_rows(std::size_t rows, PartialSums* partial = nullptr) const;

private:
    struct Pass {
        std::size_t first;  // among the pieces
        std::size_t count;
        std::size_t vectors;  // of each piece
    };
    std::vector<ProductSums> pieces_;
    std::vector<Pass> passes_;
};

}  // namespace cpp_core
