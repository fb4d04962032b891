#include "unit_root/long_run_variance.hpp"

namespace cpp_core {

void add_lagged_products(const double* e, std::size_t n, std::size_t first, std::size_t last,
                         double* out, ProductSumPasses& passes, PartialSums* partial) {
    const std::size_t rows = n - last;
    const ProductSums request{e, e + first, last - first + 1, out};
    passes.plan(&request, 1);
    passes.add_rows(rows, partial);
    for (std::size_t k = first; k < last; ++k) {
        for (std::size_t r = rows; r + k < n; ++r) out[k - first] += e[r] * e[r + k];
    }
    if (partial) {
        for (std::size_t r = rows; r < n; ++r) partial->add(e[r]);
    }
}

}  // namespace cpp_core
