#include "package/sabr_fit.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration/sabr_smile_fit.hpp"
#include "calibration/sabr_start.hpp"
#include "package/thread_team.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

constexpr const char* kStatusNames[] = {"gradient",        "step",       "cost",
                                        "max_evaluations", "not_finite", "no_progress"};

void check_shape(const Array& a, const char* name, py::ssize_t rows, py::ssize_t columns) {
    const bool ok = columns < 0 ? (a.ndim() == 1 && a.shape(0) == rows)
                                : (a.ndim() == 2 && a.shape(0) == rows && a.shape(1) == columns);
    if (!ok) throw std::invalid_argument(std::string(name) + " has the wrong shape");
}

// lower and upper of n unknowns, lower <= upper.
void check_bounds(const Array& lower, const Array& upper, int n) {
    check_shape(lower, "lower", n, -1);
    check_shape(upper, "upper", n, -1);
    for (int j = 0; j < n; ++j) {
        if (!(lower.data()[j] <= upper.data()[j])) {
            throw std::invalid_argument("lower must not exceed upper");
        }
    }
}

// e smiles of s quote slots: F, T of shape (e,), K, vols, weights (e, s),
// and how the model reads them; shapes checked on construction.
struct Smiles {
    Smiles(const Array& F, const Array& T, const Array& K, const Array& vols,
           const Array& weights, double beta, bool free_beta, bool normal)
        : count(F.size()), slots(vols.ndim() == 2 ? vols.shape(1) : 0), unknowns(free_beta ? 4 : 3),
          F(F.data()), T(T.data()), K(K.data()), vols(vols.data()), weights(weights.data()),
          beta(beta), free_beta(free_beta), normal(normal) {
        check_shape(F, "F", count, -1);
        check_shape(T, "T", count, -1);
        check_shape(K, "K", count, slots);
        check_shape(vols, "vols", count, slots);
        check_shape(weights, "weights", count, slots);
    }

    py::ssize_t count, slots;
    int unknowns;
    const double *F, *T, *K, *vols, *weights;
    double beta;
    bool free_beta, normal;
};

// One thread's copy of a smile's quotes, the missing ones (NaN vol or no
// weight) left out.
struct SmileQuotes {
    std::vector<double> K, vols, weights;

    SabrSmile gather(const Smiles& smiles, py::ssize_t i) {
        K.clear();
        vols.clear();
        weights.clear();
        for (py::ssize_t j = i * smiles.slots; j < (i + 1) * smiles.slots; ++j) {
            if (std::isnan(smiles.vols[j]) || !(smiles.weights[j] > 0.0)) continue;
            K.push_back(smiles.K[j]);
            vols.push_back(smiles.vols[j]);
            weights.push_back(smiles.weights[j]);
        }
        return {smiles.F[i], smiles.T[i], K.data(), vols.data(), weights.data(),
                static_cast<int>(K.size()), smiles.normal, smiles.beta, smiles.free_beta};
    }
};

constexpr char kSabrFitDoc[] =
    R"(sabr_fit(F, T, K, vols, weights, beta, free_beta, normal, start, lower, upper, ftol, xtol, gtol, max_evaluations)

Least-squares fits of SABR's (alpha, rho, nu), and beta last if free_beta,
one per expiry: F, T of shape (e,), K, vols, weights (e, s), shifted F and K,
quotes with a NaN vol or a zero weight left out (each row must keep at least
as many quotes as unknowns); start (e, n), or None for the automatic start
read off each smile, improved by a grid search; lower and upper (n,).
Minimises the sum of ((model volatility - vols) * weights)^2 (normal
volatilities if normal, else Black) by Levenberg-Marquardt within
[lower, upper], the expiries in parallel. Returns (parameters (e, n),
evaluations, iterations, status, rmse, max_error), status one of
"gradient", "step", "cost", "max_evaluations", "not_finite", "no_progress"
per expiry, rmse and max_error of the unweighted errors where the model has
a volatility (NaN where it has none). Raises ValueError for wrong shapes or
lower > upper.)";

constexpr char kSabrStartDoc[] =
    R"(sabr_start(F, T, K, vols, weights, beta, free_beta, normal, lower, upper)

The automatic starts of sabr_fit, read off each smile's level, slope and
curvature at the money, within [lower, upper]: shape (e, n), beta = 0.5
last if free_beta. Arguments as for sabr_fit.)";

}  // namespace

void register_sabr_fit(py::module_& m) {
    m.def(
        "sabr_fit",
        [](const Array& F, const Array& T, const Array& K, const Array& vols,
           const Array& weights, double beta, bool free_beta, bool normal,
           const std::optional<Array>& start, const Array& lower, const Array& upper, double ftol,
           double xtol, double gtol, int max_evaluations) {
            const Smiles smiles(F, T, K, vols, weights, beta, free_beta, normal);
            const py::ssize_t e = smiles.count;
            const int n = smiles.unknowns;
            if (start) check_shape(*start, "start", e, n);
            check_bounds(lower, upper, n);
            Array params({e, static_cast<py::ssize_t>(n)}), rmse(e), max_error(e);
            std::vector<int> evaluations(e), iterations(e), status(e);
            const double *x0 = start ? start->data() : nullptr, *lo = lower.data(),
                         *hi = upper.data();
            double *out = params.mutable_data(), *rms = rmse.mutable_data(),
                   *largest = max_error.mutable_data();
            const LeastSquaresOptions options{ftol, xtol, gtol, max_evaluations};
            {
                py::gil_scoped_release release;
                for_each_item<SmileQuotes>(e, e > 1, [&](SmileQuotes& q, std::ptrdiff_t i) {
                    const SabrSmile smile = q.gather(smiles, i);
                    double automatic[kMaxUnknowns];
                    if (!x0) sabr_automatic_start(smile, lo, hi, automatic);
                    const SabrSmileFit fit = fit_sabr_smile(smile, x0 ? x0 + i * n : automatic,
                                                            lo, hi, !x0, options);
                    for (int j = 0; j < n; ++j) out[i * n + j] = fit.solution.x[j];
                    rms[i] = fit.rmse;
                    largest[i] = fit.max_error;
                    evaluations[i] = fit.solution.evaluations;
                    iterations[i] = fit.solution.iterations;
                    status[i] = static_cast<int>(fit.solution.status);
                });
            }
            std::vector<std::string> names;
            for (int code : status) names.emplace_back(kStatusNames[code]);
            return py::make_tuple(params, py::array(py::cast(evaluations)),
                                  py::array(py::cast(iterations)), names, rmse, max_error);
        },
        py::arg("F"), py::arg("T"), py::arg("K"), py::arg("vols"), py::arg("weights"),
        py::arg("beta"), py::arg("free_beta"), py::arg("normal"), py::arg("start"),
        py::arg("lower"), py::arg("upper"), py::arg("ftol"), py::arg("xtol"), py::arg("gtol"),
        py::arg("max_evaluations"), kSabrFitDoc);
    m.def(
        "sabr_start",
        [](const Array& F, const Array& T, const Array& K, const Array& vols,
           const Array& weights, double beta, bool free_beta, bool normal, const Array& lower,
           const Array& upper) {
            const Smiles smiles(F, T, K, vols, weights, beta, free_beta, normal);
            const int n = smiles.unknowns;
            check_bounds(lower, upper, n);
            Array starts({smiles.count, static_cast<py::ssize_t>(n)});
            double* out = starts.mutable_data();
            SmileQuotes q;
            for (py::ssize_t i = 0; i < smiles.count; ++i) {
                sabr_automatic_start(q.gather(smiles, i), lower.data(), upper.data(), out + i * n);
            }
            return starts;
        },
        py::arg("F"), py::arg("T"), py::arg("K"), py::arg("vols"), py::arg("weights"),
        py::arg("beta"), py::arg("free_beta"), py::arg("normal"), py::arg("lower"),
        py::arg("upper"), kSabrStartDoc);
}

}  // namespace cpp_core::package
