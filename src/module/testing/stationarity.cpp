#include <pybind11/stl.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "module/testing/bindings.hpp"
#include "stationarity/kpss.hpp"
#include "stationarity/linear_solver.hpp"
#include "stationarity/p_values.hpp"

namespace cpp_core::testing {

void bind_stationarity(pybind11::module_& m) {
    // Returns (solved, b after the call).
    m.def("solve_linear_system",
          [](const std::vector<std::vector<double>>& rows, std::vector<double> b) {
              SquareMatrix A(rows.size());
              for (std::size_t r = 0; r < rows.size(); ++r) {
                  for (std::size_t c = 0; c < rows.size(); ++c) A[r][c] = rows[r].at(c);
              }
              const bool solved = solve_linear_system(A, b);
              return std::make_pair(solved, std::move(b));
          });
    m.def("adf_p_value", &adf_p_value);
    m.def("kpss_p_value", &kpss_p_value);
    m.def("kpss_auto_lags", &kpss_auto_lags);
}

}  // namespace cpp_core::testing
