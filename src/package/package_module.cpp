// The package's extension cpp_core._native: the ufuncs (one row each in
// ufuncs.cpp), the panel drivers, the statsmodels drop-ins' kernels and the
// Heston calibration, over src/binding_common's array view with the
// package's own error texts.
#include <pybind11/pybind11.h>

#include "package/build_info.hpp"
#include "package/coint.hpp"
#include "package/panels.hpp"
#include "package/regression.hpp"
#include "package/stattools.hpp"
#include "package/heston_fit.hpp"
#include "package/sabr_fit.hpp"
#include "package/ufuncs.hpp"

PYBIND11_MODULE(_native, m) {
    m.doc() = "Native routines of the cpp_core package";
    cpp_core::package::register_ufuncs(m);
    cpp_core::package::register_panels(m);
    cpp_core::package::register_stattools(m);
    cpp_core::package::register_heston_fit(m);
    cpp_core::package::register_sabr_fit(m);
    cpp_core::package::register_coint(m);
    cpp_core::package::register_regression(m);
    cpp_core::package::register_build_info(m);
}
