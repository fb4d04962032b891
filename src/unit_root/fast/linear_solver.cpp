#include "unit_root/fast/linear_solver.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cpp_core {
namespace {

// Absolute, not relative to the matrix: callers rely on the same cut-off for
// every scale of data.
constexpr double kPivotFloor = 1e-12;

}  // namespace

void SquareMatrix::assign_leading_block(const SquareMatrix& source, std::size_t size) {
    resize(size);
    for (std::size_t row = 0; row < size; ++row) std::copy_n(source[row], size, (*this)[row]);
}

void SquareMatrix::swap_rows(std::size_t a, std::size_t b) noexcept {
    std::swap_ranges((*this)[a], (*this)[a] + size_, (*this)[b]);
}

void Elimination::eliminate(SquareMatrix& A, double* const* b, std::size_t count) {
    A_ = &A;
    b_ = b;
    count_ = count;
    pivots_.clear();
    const std::size_t k = A.size();
    for (std::size_t i = 0; i < k; ++i) {
        std::size_t pivot = i;
        double largest = std::fabs(A[i][i]);
        for (std::size_t r = i + 1; r < k; ++r) {
            const double magnitude = std::fabs(A[r][i]);
            if (magnitude > largest) {
                largest = magnitude;
                pivot = r;
            }
        }
        if (largest < kPivotFloor) return;  // a NaN pivot goes on
        pivots_.push_back(pivot);
        if (pivot != i) {
            A.swap_rows(i, pivot);
            for (std::size_t s = 0; s < count; ++s) std::swap(b[s][i], b[s][pivot]);
        }
        const double* pivot_row = A[i];
        for (std::size_t r = i + 1; r < k; ++r) {
            double* row = A[r];
            const double f = row[i] / pivot_row[i];
            for (std::size_t s = 0; s < count; ++s) b[s][r] -= f * b[s][i];
            for (std::size_t c = i; c < k; ++c) row[c] -= f * pivot_row[c];
        }
    }
}

bool Elimination::covers(std::size_t size) const {
    if (A_ == nullptr) return false;
    const std::size_t steps = std::min(size, pivots_.size());
    return std::all_of(pivots_.begin(), pivots_.begin() + steps,
                       [size](std::size_t pivot) { return pivot < size; });
}

bool Elimination::solve(std::size_t size, double* const* x) const {
    // A covered block whose steps did not all complete stopped at the same
    // pivot: its scan was a prefix of the one that fell below the floor.
    if (pivots_.size() < size) return false;
    // Row by row for all right-hand sides together, so that their chains of
    // dependent operations overlap.
    for (std::size_t i = size; i-- > 0;) {
        const double* row = (*A_)[i];
        for (std::size_t s = 0; s < count_; ++s) {
            const double* solution = x[s];
            double sum = 0.0;
            for (std::size_t c = i + 1; c < size; ++c) sum += row[c] * solution[c];
            x[s][i] = (b_[s][i] - sum) / row[i];
        }
    }
    return true;
}

bool solve_linear_system(SquareMatrix& A, std::vector<double>& b) {
    double* const rhs = b.data();
    Elimination elimination;
    elimination.eliminate(A, &rhs, 1);
    return elimination.solve(A.size(), &rhs);
}

}  // namespace cpp_core
