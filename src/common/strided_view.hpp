#pragma once

#include <cstddef>

namespace cpp_core {

// Read-only one-dimensional view of doubles laid out at an arbitrary byte
// stride (negative for reversed arrays). It never owns its data.
class StridedView {
public:
    StridedView(const double* first, std::ptrdiff_t size, std::ptrdiff_t stride_bytes) noexcept
        : first_(reinterpret_cast<const char*>(first)), size_(size), stride_(stride_bytes) {}

    std::ptrdiff_t size() const noexcept { return size_; }
    const double* data() const noexcept { return reinterpret_cast<const double*>(first_); }
    std::ptrdiff_t stride_bytes() const noexcept { return stride_; }

    double operator[](std::ptrdiff_t i) const noexcept {
        return *reinterpret_cast<const double*>(first_ + i * stride_);
    }

private:
    const char* first_;
    std::ptrdiff_t size_;
    std::ptrdiff_t stride_;
};

}  // namespace cpp_core
