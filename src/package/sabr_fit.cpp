#include "package/sabr_fit.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration/sabr_smile_fit.hpp"
#include "package/thread_team.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

constexpr const char* kStatusNames[] = {"gradient",        "step",       "cost",
                                        "max_evaluations", "not_finite", "no_progress"};

// One thread's copy of a smile's quotes, the missing ones left out.
struct SmileQuotes {
    std::vector<double> K, vols, weights;
};

void check_shape(const Array& a, const char* name, py::ssize_t rows, py::ssize_t columns) {
    const bool ok = columns < 0 ? (a.ndim() == 1 && a.shape(0) == rows)
                                : (a.ndim() == 2 && a.shape(0) == rows && a.shape(1) == columns);
    if (!ok) throw std::invalid_argument(std::string(name) + " has the wrong shape");
}

constexpr char kSabrFitDoc[] =
    R"(sabr_fit(F, T, K, vols, weights, beta, free_beta, normal, start, search, lower, upper, ftol, xtol, gtol, max_evaluations)

Least-squares fits of SABR's (alpha, rho, nu), and beta last if free_beta,
one per expiry: F, T of shape (e,), K, vols, weights (e, s), shifted F and K,
quotes with a NaN vol or a zero weight left out (each row must keep at least
as many quotes as unknowns); start (e, n), lower and upper (n,); with search,
each start is improved by a grid search first. Minimises the
sum of ((model volatility - vols) * weights)^2 (normal volatilities if
normal, else Black) by Levenberg-Marquardt within [lower, upper], the
expiries in parallel. Returns (parameters (e, n), evaluations, iterations,
status), status one of "gradient", "step", "cost", "max_evaluations",
"not_finite", "no_progress" per expiry. Raises ValueError for wrong shapes
or lower > upper.)";

}  // namespace

void register_sabr_fit(py::module_& m) {
    m.def(
        "sabr_fit",
        [](const Array& F, const Array& T, const Array& K, const Array& vols,
           const Array& weights, double beta, bool free_beta, bool normal, const Array& start,
           bool search,
           const Array& lower, const Array& upper, double ftol, double xtol, double gtol,
           int max_evaluations) {
            const py::ssize_t e = F.size(), s = vols.ndim() == 2 ? vols.shape(1) : 0;
            const int n = free_beta ? 4 : 3;
            check_shape(F, "F", e, -1);
            check_shape(T, "T", e, -1);
            check_shape(K, "K", e, s);
            check_shape(vols, "vols", e, s);
            check_shape(weights, "weights", e, s);
            check_shape(start, "start", e, n);
            check_shape(lower, "lower", n, -1);
            check_shape(upper, "upper", n, -1);
            Array params({e, static_cast<py::ssize_t>(n)});
            std::vector<int> evaluations(e), iterations(e), status(e);
            const double *f = F.data(), *t = T.data(), *k = K.data(), *v = vols.data(),
                         *w = weights.data(), *x0 = start.data(), *lo = lower.data(),
                         *hi = upper.data();
            double* out = params.mutable_data();
            const LeastSquaresOptions options{ftol, xtol, gtol, max_evaluations};
            {
                py::gil_scoped_release release;
                for_each_item<SmileQuotes>(e, e > 1, [&](SmileQuotes& q, std::ptrdiff_t i) {
                    q.K.clear();
                    q.vols.clear();
                    q.weights.clear();
                    for (py::ssize_t j = i * s; j < (i + 1) * s; ++j) {
                        if (std::isnan(v[j]) || !(w[j] > 0.0)) continue;
                        q.K.push_back(k[j]);
                        q.vols.push_back(v[j]);
                        q.weights.push_back(w[j]);
                    }
                    const SabrSmile smile{f[i], t[i], q.K.data(), q.vols.data(),
                                          q.weights.data(), static_cast<int>(q.K.size()),
                                          normal, beta, free_beta};
                    const LeastSquaresResult fit = fit_sabr_smile(smile, x0 + i * n, lo, hi, search, options);
                    for (int j = 0; j < n; ++j) out[i * n + j] = fit.x[j];
                    evaluations[i] = fit.evaluations;
                    iterations[i] = fit.iterations;
                    status[i] = static_cast<int>(fit.status);
                });
            }
            std::vector<std::string> names;
            for (int code : status) names.emplace_back(kStatusNames[code]);
            return py::make_tuple(params, py::array(py::cast(evaluations)),
                                  py::array(py::cast(iterations)), names);
        },
        py::arg("F"), py::arg("T"), py::arg("K"), py::arg("vols"), py::arg("weights"),
        py::arg("beta"), py::arg("free_beta"), py::arg("normal"), py::arg("start"), py::arg("search"),
        py::arg("lower"), py::arg("upper"), py::arg("ftol"), py::arg("xtol"), py::arg("gtol"),
        py::arg("max_evaluations"), kSabrFitDoc);
}

}  // namespace cpp_core::package
