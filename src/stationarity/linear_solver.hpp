#pragma once

#include <cstddef>
#include <vector>

namespace cpp_core {

// A k-by-k matrix of doubles stored row by row.
class SquareMatrix {
public:
    explicit SquareMatrix(std::size_t size) : size_(size), values_(size * size, 0.0) {}

    std::size_t size() const noexcept { return size_; }

    double* operator[](std::size_t row) noexcept { return values_.data() + row * size_; }
    const double* operator[](std::size_t row) const noexcept {
        return values_.data() + row * size_;
    }

    // Copy of the top-left size-by-size block.
    SquareMatrix leading_block(std::size_t size) const;

    void swap_rows(std::size_t a, std::size_t b) noexcept;

private:
    std::size_t size_;
    std::vector<double> values_;
};

// Solves A·x = b in place by Gaussian elimination with partial pivoting.
// Returns true with x in b and A left eliminated, or false when a pivot's
// magnitude falls below the absolute floor 1e-12; A and b then hold partial
// results. Pivot ties go to the lowest row.
bool solve_linear_system(SquareMatrix& A, std::vector<double>& b);

}  // namespace cpp_core
