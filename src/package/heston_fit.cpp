#include "package/heston_fit.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "implied_vol/black_price.hpp"
#include "implied_vol/implied_volatility.hpp"
#include "implied_vol/normalised_black.hpp"
#include "optimisation/bounded_least_squares.hpp"
#include "stochvol/heston_lewis.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

using Column = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Parameters = std::array<double, kHestonParameterCount>;

constexpr const char* kStatusNames[] = {"gradient",        "step",       "cost",
                                        "max_evaluations", "not_finite", "no_progress"};

// dPrice/dsigma of an undiscounted Black price: sqrt(F K T) b'(s).
double black_vega(double F, double K, double sigma, double T) {
    const double s = sigma * std::sqrt(T);
    return std::sqrt(F) * std::sqrt(K) * std::sqrt(T) * implied_vol::vega(std::log(F / K) / s, 0.5 * s);
}

// Weighted implied-volatility residuals (model minus quote) of options
// sorted by expiry, with their Jacobian in the five Heston parameters: the
// price's gradient over the model's Black vega. Where a model price has no
// useful implied volatility (far from the fit, at or beyond the price's
// bounds) the residual is the price error over the quote's vega instead, its
// first-order image. The expiries are priced in parallel, each sharing its
// characteristic function values.
class HestonResiduals {
public:
    HestonResiduals(const Column& F, const Column& K, const Column& T, const Column& vols,
                    const Column& flag, const Column& weights)
        : T_(T.data(), T.data() + T.size()),
          vols_(vols.data(), vols.data() + vols.size()),
          weights_(weights.data(), weights.data() + weights.size()) {
        const py::ssize_t m = T.size();
        for (const Column* c : {&F, &K, &vols, &flag, &weights}) {
            if (c->ndim() != 1 || c->size() != m) throw std::invalid_argument("columns differ in length");
        }
        for (py::ssize_t i = 0; i < m; ++i) {
            const double f = F.data()[i], k = K.data()[i], q = flag.data()[i];
            options_.push_back({f, k, q, 0.0, {}});
            quote_prices_.push_back(black_price(f, k, vols_[i], T_[i], q));
            quote_vegas_.push_back(black_vega(f, k, vols_[i], T_[i]));
            if (i == 0 || !(T_[i] == T_[i - 1])) run_starts_.push_back(i);
        }
        run_starts_.push_back(m);
    }

    int size() const { return static_cast<int>(options_.size()); }

    void operator()(const double* x, double* residuals, double* jacobian) {
        const HestonParams params{x[0], x[1], x[2], x[3], x[4]};
        const int runs = static_cast<int>(run_starts_.size()) - 1;
#pragma omp parallel for if (runs > 1) schedule(dynamic)
        for (int r = 0; r < runs; ++r) {
            const py::ssize_t first = run_starts_[r];
            HestonExpiry(T_[first], params)
                .evaluate(&options_[first], static_cast<int>(run_starts_[r + 1] - first), true);
        }
        for (std::size_t i = 0; i < options_.size(); ++i) {
            const HestonOption& o = options_[i];
            const double vol = implied_volatility(o.price, o.F, o.K, T_[i], o.flag);
            const double vega = vol > 0.0 ? black_vega(o.F, o.K, vol, T_[i]) : 0.0;
            const bool by_volatility = vega > 0.0 && std::isfinite(vega);
            residuals[i] = weights_[i] * (by_volatility ? vol - vols_[i]
                                                        : (o.price - quote_prices_[i]) / quote_vegas_[i]);
            const double slope = weights_[i] / (by_volatility ? vega : quote_vegas_[i]);
            for (int p = 0; p < kHestonParameterCount; ++p) {
                jacobian[i * kHestonParameterCount + p] = o.gradient[p] * slope;
            }
        }
    }

private:
    std::vector<double> T_, vols_, weights_, quote_prices_, quote_vegas_;
    std::vector<HestonOption> options_;
    std::vector<py::ssize_t> run_starts_;
};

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
            HestonResiduals residuals(F, K, T, vols, flag, weights);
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
