#include "package/heston_fit.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <stdexcept>

#include "calibration/heston_residuals.hpp"
#include "optimisation/bounded_least_squares.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

using Column = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Parameters = std::array<double, kHestonParameterCount>;

constexpr const char* kStatusNames[] = {"gradient",        "step",       "cost",
                                        "max_evaluations", "not_finite", "no_progress"};

// The columns' common length; std::invalid_argument if they differ.
int column_length(const Column& F, const Column& K, const Column& T, const Column& vols,
                  const Column& flag, const Column& weights) {
    const py::ssize_t m = T.size();
    for (const Column* c : {&F, &K, &vols, &flag, &weights}) {
        if (c->ndim() != 1 || c->size() != m) throw std::invalid_argument("columns differ in length");
    }
    return static_cast<int>(m);
}

constexpr char kHestonFitDoc[] =
    R"(heston_fit(F, K, T, vols, flag, weights, start, lower, upper, ftol, xtol, gtol, max_evaluations)

Least-squares fit of (v0, kappa, theta, sigma, rho) to Black volatilities:
minimises the sum of ((model volatility - vols) * weights)^2 within
[lower, upper] by Levenberg-Marquardt with the analytic Jacobian, the
expiries priced in parallel. One-dimensional columns of equal length, sorted by T. Returns
(parameters, evaluations, iterations, status), status one of "gradient",
"step", "cost" (converged by the gtol, xtol or ftol test), "max_evaluations",
"not_finite" (the residuals at the start are not finite) or "no_progress" (no
step, however short, lowered the cost). Raises ValueError if lower > upper.)";

}  // namespace

void register_heston_fit(py::module_& m) {
    m.def(
        "heston_fit",
        [](const Column& F, const Column& K, const Column& T, const Column& vols,
           const Column& flag, const Column& weights, const Parameters& start,
           const Parameters& lower, const Parameters& upper, double ftol, double xtol,
           double gtol, int max_evaluations) {
            const int count = column_length(F, K, T, vols, flag, weights);
            HestonResiduals residuals(F.data(), K.data(), T.data(), vols.data(), flag.data(),
                                      weights.data(), count);
            LeastSquaresResult fit;
            {
                py::gil_scoped_release release;
                fit = bounded_least_squares(residuals, residuals.size(), kHestonParameterCount,
                                            start.data(), lower.data(), upper.data(),
                                            {ftol, xtol, gtol, max_evaluations});
            }
            const Parameters x{fit.x[0], fit.x[1], fit.x[2], fit.x[3], fit.x[4]};
            return py::make_tuple(x, fit.evaluations, fit.iterations,
                                  kStatusNames[static_cast<int>(fit.status)]);
        },
        py::arg("F"), py::arg("K"), py::arg("T"), py::arg("vols"), py::arg("flag"),
        py::arg("weights"), py::arg("start"), py::arg("lower"), py::arg("upper"), py::arg("ftol"),
        py::arg("xtol"), py::arg("gtol"), py::arg("max_evaluations"), kHestonFitDoc);
}

}  // namespace cpp_core::package
