#include <pybind11/pybind11.h>

#include "implied_vol/implied_volatility.hpp"
#include "module/rolling_binding.hpp"
#include "stochvol/heston.hpp"
#include "stochvol/sabr.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_cpp_core, m) {
    m.doc() = "Optimization module with Jackel IV and Heston Calibration";

    m.def("implied_volatility", &cpp_core::implied_volatility, "Jäckel IV");
    m.def("heston_call_price", &cpp_core::heston_call_price, "Heston Pricing (Trapezoidal)");

    m.def("sabr_implied_vol_hagan", &cpp_core::sabr_implied_vol_hagan,
          "SABR Implied Volatility (Hagan 2002)", py::arg("F"), py::arg("K"), py::arg("T"),
          py::arg("alpha"), py::arg("beta"), py::arg("rho"), py::arg("nu"));

    m.def("rolling_ols", &cpp_core::binding::rolling_ols, "Rolling OLS (3 Regressors)",
          py::arg("y"), py::arg("x1"), py::arg("x2"), py::arg("window"), py::arg("min_obs"),
          py::arg("ridge_lambda") = 0.0);
}
