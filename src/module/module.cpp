#include <pybind11/pybind11.h>

#include "implied_vol/implied_volatility.hpp"
#include "stochvol/sabr.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_cpp_core, m) {
    m.doc() = "Optimization module with Jackel IV and Heston Calibration";

    m.def("implied_volatility", &cpp_core::implied_volatility, "Jäckel IV");

    m.def("sabr_implied_vol_hagan", &cpp_core::sabr_implied_vol_hagan,
          "SABR Implied Volatility (Hagan 2002)", py::arg("F"), py::arg("K"), py::arg("T"),
          py::arg("alpha"), py::arg("beta"), py::arg("rho"), py::arg("nu"));
}
