#include "unit_root/schwert_lags.hpp"

#include <cmath>

namespace cpp_core {

int schwert_lags(std::int64_t n) {
    return static_cast<int>(std::ceil(12.0 * std::pow(static_cast<double>(n) / 100.0, 0.25)));
}

}  // namespace cpp_core
