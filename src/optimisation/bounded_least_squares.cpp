#include "optimisation/bounded_least_squares.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace cpp_core {
namespace {

// Damping at the start, relative to D: steps from a poor start stay short
// until the model proves good.
constexpr double kInitialDamping = 0.1;
// Below this ratio of actual to predicted reduction a step is rejected.
constexpr double kAcceptance = 1e-4;

struct Evaluation {
    std::vector<double> residuals, jacobian;
    double cost;
    bool finite;
};

void evaluate(ResidualFunction function, const double* x, Evaluation& e) {
    function(x, e.residuals.data(), e.jacobian.data());
    double sum = 0.0;
    for (const double r : e.residuals) sum += r * r;
    e.cost = 0.5 * sum;
    e.finite = std::isfinite(e.cost);
    for (std::size_t k = 0; e.finite && k < e.jacobian.size(); ++k) {
        e.finite = std::isfinite(e.jacobian[k]);
    }
}

// Solves the symmetric positive definite system a h = b of size k (a is
// k x k, row-major, overwritten by its Cholesky factor); false if it is not
// numerically positive definite.
bool cholesky_solve(double* a, double* b, int k) {
    for (int j = 0; j < k; ++j) {
        double d = a[j * k + j];
        for (int p = 0; p < j; ++p) d -= a[j * k + p] * a[j * k + p];
        if (!(d > 0.0)) return false;
        const double root = std::sqrt(d);
        a[j * k + j] = root;
        for (int i = j + 1; i < k; ++i) {
            double s = a[i * k + j];
            for (int p = 0; p < j; ++p) s -= a[i * k + p] * a[j * k + p];
            a[i * k + j] = s / root;
        }
    }
    for (int i = 0; i < k; ++i) {  // L y = b
        for (int p = 0; p < i; ++p) b[i] -= a[i * k + p] * b[p];
        b[i] /= a[i * k + i];
    }
    for (int i = k - 1; i >= 0; --i) {  // L' h = y
        for (int p = i + 1; p < k; ++p) b[i] -= a[p * k + i] * b[p];
        b[i] /= a[i * k + i];
    }
    return true;
}

// The damped step from x: (J'J + mu D) h = -J'r for the unknowns not held,
// where an unknown whose step would leave the box is set on its bound and the
// others re-solved with it, until none leaves. False if a system is not
// numerically positive definite; `cut` tells whether a bound stopped an
// unknown.
bool damped_step(const double* normal, const double* gradient, const double* scale, double mu,
                 int n, const double* x, const double* lower, const double* upper,
                 const bool* held, double* step, bool& cut) {
    bool fixed[kMaxUnknowns];
    for (int j = 0; j < n; ++j) {
        fixed[j] = held[j];
        step[j] = 0.0;
    }
    cut = false;
    for (;;) {
        int free[kMaxUnknowns], k = 0;
        for (int j = 0; j < n; ++j) {
            if (!fixed[j]) free[k++] = j;
        }
        if (k == 0) return true;
        double system[kMaxUnknowns * kMaxUnknowns], solution[kMaxUnknowns];
        for (int a = 0; a < k; ++a) {
            const int i = free[a];
            solution[a] = -gradient[i];
            for (int j = 0; j < n; ++j) {
                if (fixed[j]) solution[a] -= normal[i * n + j] * step[j];
            }
            for (int b = 0; b < k; ++b) system[a * k + b] = normal[i * n + free[b]];
            system[a * k + a] += mu * scale[i];
        }
        if (!cholesky_solve(system, solution, k)) return false;
        bool left = false;
        for (int a = 0; a < k; ++a) {
            const int j = free[a];
            const double target = x[j] + solution[a];
            step[j] = solution[a];
            if (target > upper[j] || target < lower[j]) {
                step[j] = (target > upper[j] ? upper[j] : lower[j]) - x[j];
                fixed[j] = left = true;
            }
        }
        if (!left) return true;
        cut = true;
    }
}

// The cost reduction the linear model predicts for `step`: -(g'h + h'J'Jh/2);
// `curvature` gets h'J'Jh.
double predicted_reduction(const double* normal, const double* gradient, const double* step,
                           int n, double& curvature) {
    double slope = 0.0;
    curvature = 0.0;
    for (int a = 0; a < n; ++a) {
        double row = 0.0;
        for (int b = 0; b < n; ++b) row += normal[a * n + b] * step[b];
        slope += gradient[a] * step[a];
        curvature += step[a] * row;
    }
    return -(slope + 0.5 * curvature);
}

// Whether the model's own minimiser from x (the undamped step, on a face of
// the box that no bound cuts short) lies within `tolerance` of the cost. Near
// a minimum whose cost is flat to its rounding, no step is accepted and the
// damping grows until the step-based tests no longer apply; this test, on
// the first rejection at x, still tells that the cost is within ftol of its
// least value there (the Gauss-Newton decrement).
bool model_minimum_near(const double* normal, const double* gradient, const double* scale, int n,
                        const double* x, const double* lower, const double* upper,
                        const bool* held, double tolerance) {
    double step[kMaxUnknowns], curvature;
    bool cut = false;
    return damped_step(normal, gradient, scale, 0.0, n, x, lower, upper, held, step, cut) &&
           !cut && std::fabs(predicted_reduction(normal, gradient, step, n, curvature)) <= tolerance;
}

}  // namespace

LeastSquaresResult bounded_least_squares(ResidualFunction function, int m, int n,
                                         const double* start, const double* lower,
                                         const double* upper, const LeastSquaresOptions& options) {
    if (n < 1 || n > kMaxUnknowns || m < 1) {
        throw std::invalid_argument("bounded_least_squares: " + std::to_string(n) +
                                    " unknowns and " + std::to_string(m) +
                                    " residuals; accepted: 1 to " + std::to_string(kMaxUnknowns) +
                                    " unknowns and at least one residual");
    }
    for (int j = 0; j < n; ++j) {
        if (!(lower[j] <= upper[j])) {
            throw std::invalid_argument("bounded_least_squares: bounds of unknown " +
                                        std::to_string(j) + " are not ordered (lower <= upper)");
        }
    }
    LeastSquaresResult result{};
    double* x = result.x;
    for (int j = 0; j < n; ++j) x[j] = std::clamp(start[j], lower[j], upper[j]);
    Evaluation current{std::vector<double>(m), std::vector<double>(std::size_t(m) * n), 0.0, false};
    Evaluation trial = current;
    evaluate(function, x, current);
    result.evaluations = 1;
    result.cost = current.cost;
    if (!current.finite) {
        result.status = LeastSquaresStatus::kNotFinite;
        return result;
    }

    double scale[kMaxUnknowns] = {};  // D
    double mu = kInitialDamping, nu = 2.0;
    for (;;) {
        // Normal equations J'J and gradient J'r.
        double normal[kMaxUnknowns * kMaxUnknowns], gradient[kMaxUnknowns];
        for (int a = 0; a < n; ++a) {
            gradient[a] = 0.0;
            for (int b = 0; b <= a; ++b) normal[a * n + b] = 0.0;
        }
        for (int i = 0; i < m; ++i) {
            const double* row = &current.jacobian[std::size_t(i) * n];
            for (int a = 0; a < n; ++a) {
                gradient[a] += row[a] * current.residuals[i];
                for (int b = 0; b <= a; ++b) normal[a * n + b] += row[a] * row[b];
            }
        }
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < a; ++b) normal[b * n + a] = normal[a * n + b];
            scale[a] = std::max(scale[a], normal[a * n + a]);
        }
        // The unknowns held at a bound, and the gradient test on the others.
        bool held[kMaxUnknowns];
        int free_count = 0;
        double largest_cosine = 0.0;
        const double residual_norm = std::sqrt(2.0 * current.cost);
        for (int j = 0; j < n; ++j) {
            // Also held: an unknown the residuals do not depend on.
            held[j] = (x[j] <= lower[j] && gradient[j] > 0.0) ||
                      (x[j] >= upper[j] && gradient[j] < 0.0) || normal[j * n + j] == 0.0;
            if (held[j]) continue;
            ++free_count;
            const double column = std::sqrt(normal[j * n + j]);
            largest_cosine =
                std::max(largest_cosine, std::fabs(gradient[j]) / (column * residual_norm));
        }
        if (free_count == 0 || residual_norm == 0.0 || largest_cosine <= options.gtol) {
            result.status = LeastSquaresStatus::kGradient;
            return result;
        }

        // Damped steps until one is accepted. A step the model does not
        // expect to lower the cost is rejected untried, like a poor one.
        bool model_minimum_checked = false;
        for (;;) {
            double step[kMaxUnknowns], candidate[kMaxUnknowns];
            bool cut = false;
            const bool solved = damped_step(normal, gradient, scale, mu, n, x, lower, upper, held,
                                            step, cut);
            double step_norm = 0.0, x_norm = 0.0;
            for (int j = 0; j < n; ++j) {
                // Clamped only against rounding: a step ending on a bound
                // lands on it exactly.
                candidate[j] = std::clamp(x[j] + step[j], lower[j], upper[j]);
                step[j] = candidate[j] - x[j];
                step_norm += scale[j] * step[j] * step[j];
                x_norm += scale[j] * x[j] * x[j];
            }
            double curvature;
            const double predicted = predicted_reduction(normal, gradient, step, n, curvature);
            // A step the damping shortened more than the curvature did is no
            // measure of the distance to the minimum.
            const bool undamped = !cut && mu * step_norm <= curvature;
            double change = std::nan(""), ratio = -1.0;
            if (solved && predicted > 0.0) {
                if (result.evaluations >= options.max_evaluations) {
                    result.status = LeastSquaresStatus::kMaxEvaluations;
                    return result;
                }
                evaluate(function, candidate, trial);
                ++result.evaluations;
                if (trial.finite) {
                    change = current.cost - trial.cost;
                    ratio = change / predicted;
                }
            }
            // The cost test, on a step tried: the model's own step expected
            // and made a change of at most ftol of the cost. Such a step may
            // be rejected only because the cost is flat to its rounding there;
            // the fit then stays at the lower point.
            const double tolerance = options.ftol * current.cost;
            const bool flat =
                undamped && predicted <= tolerance && std::fabs(change) <= tolerance;
            if (ratio > kAcceptance) {
                std::swap(current, trial);
                std::copy(candidate, candidate + n, x);
                result.cost = current.cost;
                ++result.iterations;
                const double shape = 2.0 * ratio - 1.0;
                mu *= std::max(1.0 / 3.0, 1.0 - shape * shape * shape);
                nu = 2.0;
                if (flat) {
                    result.status = LeastSquaresStatus::kCost;
                    return result;
                }
                if (undamped &&
                    std::sqrt(step_norm) <= options.xtol * (std::sqrt(x_norm) + options.xtol)) {
                    result.status = LeastSquaresStatus::kStep;
                    return result;
                }
                break;
            }
            if (flat || (!model_minimum_checked &&
                         model_minimum_near(normal, gradient, scale, n, x, lower, upper, held,
                                            tolerance))) {
                result.status = LeastSquaresStatus::kCost;
                return result;
            }
            model_minimum_checked = true;
            mu *= nu;
            nu *= 2.0;
            if (!std::isfinite(mu)) {
                result.status = LeastSquaresStatus::kNoProgress;
                return result;
            }
        }
    }
}

}  // namespace cpp_core
