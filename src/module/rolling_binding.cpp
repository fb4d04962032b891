#include "module/rolling_binding.hpp"

#include "rolling/rolling_ols.hpp"

namespace cpp_core::binding {

std::map<std::string, pybind11::array_t<double>> rolling_ols(const FloatArray& y,
                                                             const FloatArray& x1,
                                                             const FloatArray& x2, int window,
                                                             int min_obs, double ridge_lambda) {
    const StridedView y_view = view_1d(y);
    const StridedView x1_view = view_1d(x1);
    const StridedView x2_view = view_1d(x2);
    // Before the results are allocated: mismatched inputs get nothing.
    require_same_length(y_view, x1_view, x2_view);

    const pybind11::ssize_t n = y_view.size();
    std::map<std::string, pybind11::array_t<double>> result{
        {"alpha", pybind11::array_t<double>(n)},  {"beta_B", pybind11::array_t<double>(n)},
        {"beta_Index", pybind11::array_t<double>(n)}, {"r2", pybind11::array_t<double>(n)},
        {"yhat", pybind11::array_t<double>(n)}};
    const RollingOlsColumns columns{
        result["alpha"].mutable_data(), result["beta_B"].mutable_data(),
        result["beta_Index"].mutable_data(), result["r2"].mutable_data(),
        result["yhat"].mutable_data()};
    cpp_core::rolling_ols(y_view, x1_view, x2_view, window, min_obs, ridge_lambda, columns);
    return result;
}

}  // namespace cpp_core::binding
