#pragma once

#include <cstddef>

#include "common/strided_view.hpp"

namespace cpp_core {

// Read-only rows-by-columns view of doubles at arbitrary byte strides (any
// memory order, negative strides included). It never owns its data.
class StridedColumns {
public:
    StridedColumns(const double* first, std::ptrdiff_t rows, std::ptrdiff_t columns,
                   std::ptrdiff_t row_stride_bytes, std::ptrdiff_t column_stride_bytes) noexcept
        : first_(reinterpret_cast<const char*>(first)),
          rows_(rows),
          columns_(columns),
          row_stride_(row_stride_bytes),
          column_stride_(column_stride_bytes) {}

    // One series as a single column.
    explicit StridedColumns(const StridedView& column) noexcept
        : StridedColumns(column.data(), column.size(), 1, column.stride_bytes(), 0) {}

    std::ptrdiff_t rows() const noexcept { return rows_; }
    std::ptrdiff_t columns() const noexcept { return columns_; }

    // Rows first_row … first_row + rows - 1 of column j.
    StridedView column(std::ptrdiff_t j, std::ptrdiff_t first_row,
                       std::ptrdiff_t rows) const noexcept {
        return StridedView(&(*this)(first_row, j), rows, row_stride_);
    }

    const double& operator()(std::ptrdiff_t row, std::ptrdiff_t j) const noexcept {
        return *reinterpret_cast<const double*>(first_ + row * row_stride_ + j * column_stride_);
    }

    // Whether the rows of a column are adjacent doubles.
    bool rows_adjacent() const noexcept { return row_stride_ == sizeof(double); }

private:
    const char* first_;
    std::ptrdiff_t rows_;
    std::ptrdiff_t columns_;
    std::ptrdiff_t row_stride_;
    std::ptrdiff_t column_stride_;
};

// Writable counterpart for results: entry (row, column) of a caller-owned
// array at arbitrary byte strides.
class StridedOutput {
public:
    StridedOutput(double* first, std::ptrdiff_t row_stride_bytes,
                  std::ptrdiff_t column_stride_bytes) noexcept
        : first_(reinterpret_cast<char*>(first)),
          row_stride_(row_stride_bytes),
          column_stride_(column_stride_bytes) {}

    double& operator()(std::ptrdiff_t row, std::ptrdiff_t column) const noexcept {
        return *reinterpret_cast<double*>(first_ + row * row_stride_ + column * column_stride_);
    }

    // Whether the rows of a column are adjacent doubles.
    bool rows_adjacent() const noexcept { return row_stride_ == sizeof(double); }

private:
    char* first_;
    std::ptrdiff_t row_stride_;
    std::ptrdiff_t column_stride_;
};

}  // namespace cpp_core
