#pragma once

#include <cstdint>

namespace cpp_core {

// Schwert's (1989) rule for n observations, ⌈12·(n/100)^¼⌉: the largest lag
// count the ADF tests search by default and the KPSS tests' bandwidth
// without a data-dependent choice. Below 210 000 for any 64-bit n.
int schwert_lags(std::int64_t n);

}  // namespace cpp_core
