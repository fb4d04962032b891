#pragma once

#include <vector>

#include "stochvol/heston_lewis.hpp"

namespace cpp_core {

// Weighted implied-volatility residuals (model minus quote) of options
// sorted by expiry, with their Jacobian in the five Heston parameters: the
// price's gradient over the model's Black vega. Where a model price has no
// useful implied volatility (far from the fit, at or beyond the price's
// bounds) the residual is the price error over the quote's vega instead, its
// first-order image. The expiries are priced in parallel, each sharing its
// characteristic function values.
class HestonResiduals {
public:
    // m options in columns of equal length, sorted by T; the caller checks
    // the lengths.
    HestonResiduals(const double* F, const double* K, const double* T, const double* vols,
                    const double* flag, const double* weights, int m);

    int size() const { return static_cast<int>(options_.size()); }

    // residuals[m] and the row-major jacobian[m * kHestonParameterCount] at
    // the parameters x = (v0, kappa, theta, sigma, rho).
    void operator()(const double* x, double* residuals, double* jacobian);

private:
    std::vector<double> T_, vols_, weights_, quote_prices_, quote_vegas_;
    std::vector<HestonOption> options_;
    std::vector<int> run_starts_;
};

}  // namespace cpp_core
