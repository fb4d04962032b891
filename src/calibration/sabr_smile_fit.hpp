#pragma once

#include "optimisation/bounded_least_squares.hpp"

namespace cpp_core {

// One expiry's smile: `count` quotes (strikes and volatilities, already
// shifted, with their weights), and how the model reads them.
struct SabrSmile {
    double F;  // shifted forward
    double T;
    const double* K;  // shifted strikes
    const double* vols;
    const double* weights;
    int count;
    bool normal;  // vols are normal (Bachelier) volatilities, else Black
    double beta;  // the fixed beta; unused when beta is fitted
    bool free_beta;
};

// The quotes' weighted mean volatility.
double weighted_level(const SabrSmile& smile);

// Fits (alpha, rho, nu), with beta last when free, to the smile's weighted
// volatility errors by bounded Levenberg-Marquardt, the Jacobian exact by
// forward mode. Where the model has no volatility at `start` for some quote
// (the expansion breaks down there), nu is halved until it has, so that no
// fit starts from or lands on impossible volatilities: trial points with
// any are rejected by the solver, as are points where Hagan's expiry term at
// the money is at most 2/3 (there the smile has a twin with the term above
// 2/3). With `search`, `start` and a grid of candidates about it are ranked
// by cost and the fit runs from the best few, and from all of them while
// the best fit misses the quotes by much; the lowest is kept, its
// evaluations counting them all.
struct SabrSmileFit {
    LeastSquaresResult solution;
    // The unweighted volatility errors (model - quote) at the solution, over
    // the quotes where the model has a volatility (NaN where it has none):
    // their root mean square and largest magnitude.
    double rmse, max_error;
};

SabrSmileFit fit_sabr_smile(const SabrSmile& smile, const double* start, const double* lower,
                            const double* upper, bool search, const LeastSquaresOptions& options);

}  // namespace cpp_core
