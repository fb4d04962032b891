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

    // Becomes the top-left size-by-size block of `source`; its storage is
    // reused when it is large enough.
    void assign_leading_block(const SquareMatrix& source, std::size_t size);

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

// The same elimination for `count` right-hand sides b[0] … b[count-1] of A's
// size at once. Each gets exactly the operations a solve of its own applies,
// so each solution is bit for bit the one solve_linear_system gives.
bool solve_linear_systems(SquareMatrix& A, double* const* b, std::size_t count);

}  // namespace cpp_core
