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

    // Becomes size-by-size with unspecified entries, keeping its storage
    // when it is large enough.
    void resize(std::size_t size) {
        size_ = size;
        values_.resize(size * size);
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

// The elimination of solve_linear_system, in place on A and on `count`
// right-hand sides b[0] … b[count-1] at once: each of them gets exactly the
// operations a solve of its own applies. It stops at the first pivot below
// the floor.
//
// A leading block of A, with the leading values of each right-hand side,
// would be eliminated by the very same operations restricted to the block
// as long as no pivot came from a row below it: its pivot searches scan a
// prefix of the same rows. Such blocks are solved from this one elimination.
//
// Reusable: a new elimination keeps the storage of the last.
class Elimination {
public:
    // A and b must outlive the calls below.
    void eliminate(SquareMatrix& A, double* const* b, std::size_t count);

    // Whether an elimination is held and the leading size-by-size block's
    // own elimination would have taken the same steps.
    bool covers(std::size_t size) const;

    // Back substitution for the leading size-by-size block, which it must
    // cover: writes the solution for right-hand side j to x[j] (which may be
    // b[j] itself when size is A's size). Returns false, writing nothing,
    // when the block's elimination stopped at a pivot below the floor.
    bool solve(std::size_t size, double* const* x) const;

    // Forgets the elimination held; covers() is false until the next.
    void clear() noexcept { A_ = nullptr; }

private:
    const SquareMatrix* A_ = nullptr;
    double* const* b_ = nullptr;
    std::size_t count_ = 0;
    std::vector<std::size_t> pivots_;  // row taken at each completed step
};

}  // namespace cpp_core
