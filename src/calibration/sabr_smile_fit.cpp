#include "calibration/sabr_smile_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stochvol/sabr_expansion.hpp"

namespace cpp_core {
namespace {

constexpr int kAlpha = 0, kRho = 1, kNu = 2, kBeta = 3;
constexpr int kStartHalvings = 60;

int unknowns(const SabrSmile& smile) { return smile.free_beta ? 4 : 3; }

template <class R>
R model(const SabrSmile& smile, double K, const R& alpha, const R& beta, const R& rho,
        const R& nu) {
    return smile.normal ? sabr_normal_or_nan(smile.F, K, smile.T, alpha, beta, rho, nu)
                        : sabr_black_or_nan(smile.F, K, smile.T, alpha, beta, rho, nu);
}

double beta_of(const SabrSmile& smile, const double* x) {
    return smile.free_beta ? x[kBeta] : smile.beta;
}

// Whether Hagan's expiry term 1 + T(...) at the money, the model's
// at-the-money volatility over its zero-expiry limit, is above 2/3. At
// beta = 1 (Black) or 0 (normal) the smile depends on alpha and nu only
// through nu / alpha and the level alpha (1 + c T alpha^2), which below 2/3
// has a second root: another (alpha, nu) gives the very same smile. At other
// betas the twin is a near one, a local minimum. Fits keep to the branch
// that holds the zero-expiry limit.
bool principal_branch(const SabrSmile& smile, const double* x) {
    const double beta = beta_of(smile, x);
    const double limit = x[kAlpha] * std::pow(smile.F, smile.normal ? beta : beta - 1.0);
    return model(smile, smile.F, x[kAlpha], beta, x[kRho], x[kNu]) > (2.0 / 3.0) * limit;
}

// Residuals w (model - quote) and their rows of the Jacobian; NaN off the
// principal branch.
void evaluate(const SabrSmile& smile, const double* x, double* residuals, double* jacobian) {
    const int n = unknowns(smile);
    if (!principal_branch(smile, x)) {
        std::fill(residuals, residuals + smile.count, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const SabrDual alpha = SabrDual::variable(x[kAlpha], kAlpha);
    const SabrDual rho = SabrDual::variable(x[kRho], kRho);
    const SabrDual nu = SabrDual::variable(x[kNu], kNu);
    const SabrDual beta = smile.free_beta ? SabrDual::variable(x[kBeta], kBeta)
                                          : SabrDual(smile.beta);
    for (int i = 0; i < smile.count; ++i) {
        const SabrDual v = model(smile, smile.K[i], alpha, beta, rho, nu);
        const double w = smile.weights[i];
        residuals[i] = w * (v.value - smile.vols[i]);
        for (int j = 0; j < n; ++j) jacobian[i * n + j] = w * v.partial[j];
    }
}

double model_value(const SabrSmile& smile, double K, const double* x) {
    return model(smile, K, x[kAlpha], beta_of(smile, x), x[kRho], x[kNu]);
}

// Sum of squared weighted errors; infinite where the model has no volatility
// or off the principal branch.
double cost(const SabrSmile& smile, const double* x) {
    if (!principal_branch(smile, x)) return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (int i = 0; i < smile.count; ++i) {
        const double r = smile.weights[i] * (model_value(smile, smile.K[i], x) - smile.vols[i]);
        sum += r * r;
    }
    return std::isnan(sum) ? std::numeric_limits<double>::infinity() : sum;
}

// Least-squares fits of a smile with strong vol of vol and long expiry have
// local minima far from the global one, and the start read off the smile's
// shape at the money can fall into them. The start itself and a grid of
// (rho, nu), alpha set each time to keep the start's at-the-money level, are
// ranked by cost; the fit runs from the kSearchFits best.
constexpr int kSearchFits = 3;

struct RankedStart {
    double cost = std::numeric_limits<double>::infinity();
    double x[kSabrParameterCount];
};

// Puts `x` of cost `c` into `ranked`, kept in increasing cost.
void rank(RankedStart (&ranked)[kSearchFits], double c, const double* x) {
    int at = kSearchFits;
    while (at > 0 && c < ranked[at - 1].cost) --at;
    if (at == kSearchFits) return;
    for (int k = kSearchFits - 1; k > at; --k) ranked[k] = ranked[k - 1];
    ranked[at].cost = c;
    std::copy(x, x + kSabrParameterCount, ranked[at].x);
}

void search_starts(const SabrSmile& smile, const double* x, RankedStart (&ranked)[kSearchFits],
                   const double* lower, const double* upper) {
    constexpr double kRhoGrid[] = {-0.9, -0.5, 0.0, 0.5, 0.9};
    constexpr double kNuGrid[] = {0.15, 0.5, 1.0, 2.0};
    rank(ranked, cost(smile, x), x);
    const double level = model_value(smile, smile.F, x);
    if (!std::isfinite(level)) return;
    double trial[kSabrParameterCount];
    std::copy(x, x + kSabrParameterCount, trial);
    for (double rho : kRhoGrid) {
        for (double nu : kNuGrid) {
            trial[kRho] = std::clamp(rho, lower[kRho], upper[kRho]);
            trial[kNu] = std::clamp(nu, lower[kNu], upper[kNu]);
            trial[kAlpha] = x[kAlpha];
            // The level is nearly proportional to alpha: two rescalings.
            for (int k = 0; k < 2; ++k) {
                trial[kAlpha] = std::clamp(trial[kAlpha] * level / model_value(smile, smile.F, trial),
                                           lower[kAlpha], upper[kAlpha]);
            }
            if (std::isfinite(trial[kAlpha])) rank(ranked, cost(smile, trial), trial);
        }
    }
}

}  // namespace

LeastSquaresResult fit_sabr_smile(const SabrSmile& smile, const double* start,
                                  const double* lower, const double* upper, bool search,
                                  const LeastSquaresOptions& options) {
    const int n = unknowns(smile);
    double x[kSabrParameterCount];
    for (int j = 0; j < n; ++j) x[j] = std::clamp(start[j], lower[j], upper[j]);
    // The expansion breaks down for large nu^2 T, and nu = 0 always has a
    // volatility wherever alpha does.
    for (int k = 0; k < kStartHalvings && std::isinf(cost(smile, x)); ++k) {
        x[kNu] = std::max(0.5 * x[kNu], lower[kNu]);
    }
    const auto fit_from = [&](const double* from) {
        return bounded_least_squares(
            [&](const double* at, double* residuals, double* jacobian) {
                evaluate(smile, at, residuals, jacobian);
            },
            smile.count, n, from, lower, upper, options);
    };
    if (!search) return fit_from(x);
    RankedStart ranked[kSearchFits];
    search_starts(smile, x, ranked, lower, upper);
    // No start with a volatility at every quote: the fit reports it.
    LeastSquaresResult best = fit_from(std::isfinite(ranked[0].cost) ? ranked[0].x : x);
    int evaluations = best.evaluations;
    for (int k = 1; k < kSearchFits && std::isfinite(ranked[k].cost); ++k) {
        const LeastSquaresResult other = fit_from(ranked[k].x);
        evaluations += other.evaluations;
        if (other.cost < best.cost) best = other;
    }
    best.evaluations = evaluations;
    return best;
}

}  // namespace cpp_core
