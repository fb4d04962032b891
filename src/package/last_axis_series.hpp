#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "common/strided_view.hpp"

namespace cpp_core::package {

// The one-dimensional series of an array along its last axis, read in place
// at the array's strides: series s is the one at position s, in C order, of
// the other axes.
class LastAxisSeries {
public:
    // shape and strides (in bytes) of all axes; at least one.
    LastAxisSeries(const double* data, std::vector<std::ptrdiff_t> shape,
                   std::vector<std::ptrdiff_t> strides)
        : data_(reinterpret_cast<const char*>(data)),
          length_(shape.back()),
          stride_(strides.back()),
          shape_(std::move(shape)),
          strides_(std::move(strides)) {
        shape_.pop_back();
        strides_.pop_back();
        for (std::ptrdiff_t extent : shape_) count_ *= extent;
    }

    std::ptrdiff_t count() const noexcept { return count_; }
    std::ptrdiff_t length() const noexcept { return length_; }

    StridedView operator[](std::ptrdiff_t s) const noexcept {
        const char* first = data_;
        for (std::size_t axis = shape_.size(); axis-- > 0;) {
            first += (s % shape_[axis]) * strides_[axis];
            s /= shape_[axis];
        }
        return StridedView(reinterpret_cast<const double*>(first), length_, stride_);
    }

private:
    const char* data_;
    std::ptrdiff_t length_;
    std::ptrdiff_t stride_;
    std::vector<std::ptrdiff_t> shape_;  // of the other axes
    std::vector<std::ptrdiff_t> strides_;
    std::ptrdiff_t count_ = 1;
};

}  // namespace cpp_core::package
