#pragma once

#include <cstddef>
#include <memory>

namespace cpp_core {

// A grow-only array of doubles whose entries are left uninitialised: for a
// buffer that is written before it is read, kept from one use to the next.
class Scratch {
public:
    // At least `size` doubles; the contents are lost when it grows.
    double* reserve(std::size_t size) {
        if (size > capacity_) {
            data_.reset(new double[size]);
            capacity_ = size;
        }
        return data_.get();
    }

private:
    std::unique_ptr<double[]> data_;
    std::size_t capacity_ = 0;
};

}  // namespace cpp_core
