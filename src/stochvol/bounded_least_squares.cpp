/*
 * Minimises half the sum of squared residuals over a box by repeated linearisation. The outer loop
 * builds J'J and J'r at the current point and picks the unknowns that may move; the inner loop
 * solves for a damped step and raises the damping until a trial is accepted or a stop test
 * returns. Two Evaluation buffers hold the accepted point and the trial, and acceptance swaps
 * them, so the next linearisation needs no further call of the function. Damping and scaling carry
 * over from one outer pass to the next.
 */
#include "stochvol/bounded_least_squares.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cpp_core {
namespace {

// Damping at the start, relative to D: steps from a poor start stay short
// until the model proves good.
constexpr double kInitialDamping = 0.1;
// Below this ratio of actual to predicted reduction a step is rejected.
constexpr double kAcceptance = 1e-4;

// Both vectors must already have m and m * n elements when evaluate runs, since it writes through
// their data pointers and never resizes them.
struct Evaluation {
    std::vector<double> residuals, jacobian;
    double cost;
    bool finite;
};

void evaluate(ResidualFunction function, const double* x, Evaluation& e) {
    function(x, e.residuals.data(), e.jacobian.data());
    double sum = 0.0;
    for (const double r : e.residuals) sum += r * r;
    // A NaN or infinite residual, or a square that overflows, makes the sum non-finite, so testing
    // the cost covers the residuals; the Jacobian is scanned only if that test passes.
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
    // Only the lower triangle of a is read or written. On success b holds the solution h; on
    // failure b is untouched but a is partly overwritten.
    for (int j = 0; j < k; ++j) {
        double d = a[j * k + j];
        for (int p = 0; p < j; ++p) d -= a[j * k + p] * a[j * k + p];
        // Written as a negation so that a NaN pivot fails too.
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

}  // namespace

LeastSquaresResult bounded_least_squares(ResidualFunction function, int m, int n,
                                         const double* start, const double* lower,
                                         const double* upper, const LeastSquaresOptions& options) {
    LeastSquaresResult result{};
    double* x = result.x;
    // x points into result, so every return below hands back the last accepted point.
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

    // Starts at zero and only grows, and it outlives the outer iterations: a column that shrinks
    // later keeps its earlier scale.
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
        // The unknowns free to move, and the gradient test on them.
        int free[kMaxUnknowns], k = 0;
        double largest_cosine = 0.0;
        const double residual_norm = std::sqrt(2.0 * current.cost);
        for (int j = 0; j < n; ++j) {
            // Also held: an unknown the residuals do not depend on.
            const bool held = (x[j] <= lower[j] && gradient[j] > 0.0) ||
                              (x[j] >= upper[j] && gradient[j] < 0.0) || normal[j * n + j] == 0.0;
            // Skipping a zero diagonal also keeps the division by column below from being 0/0.
            if (held) continue;
            free[k++] = j;
            const double column = std::sqrt(normal[j * n + j]);
            largest_cosine =
                std::max(largest_cosine, std::fabs(gradient[j]) / (column * residual_norm));
        }
        if (k == 0 || residual_norm == 0.0 || largest_cosine <= options.gtol) {
            result.status = LeastSquaresStatus::kGradient;
            return result;
        }

        // Damped steps until one is accepted.
        for (;;) {
            double system[kMaxUnknowns * kMaxUnknowns], step_free[kMaxUnknowns];
            for (int a = 0; a < k; ++a) {
                // Packs the free rows and columns into a k x k system: with n = 3 and unknowns 0
                // and 2 free, system[1] is normal[2]. It is rebuilt on each pass because the
                // solver overwrites it and mu has changed.
                for (int b = 0; b < k; ++b) system[a * k + b] = normal[free[a] * n + free[b]];
                system[a * k + a] += mu * scale[free[a]];
                step_free[a] = -gradient[free[a]];
            }
            double step[kMaxUnknowns] = {}, candidate[kMaxUnknowns];
            const bool solved = cholesky_solve(system, step_free, k);
            for (int a = 0; solved && a < k; ++a) step[free[a]] = step_free[a];
            double step_norm = 0.0, x_norm = 0.0;
            for (int j = 0; j < n; ++j) {
                candidate[j] = std::clamp(x[j] + step[j], lower[j], upper[j]);
                // Clipping may shorten the step, so it is measured again: x = 0.9 with step 0.3
                // and upper bound 1 leaves 0.1. The norms and the predicted reduction below use
                // this actual step.
                step[j] = candidate[j] - x[j];
                step_norm += scale[j] * step[j] * step[j];
                x_norm += scale[j] * x[j] * x[j];
            }
            // Without the solved test, a failed factorisation, which leaves a zero step, would
            // pass for convergence.
            if (solved && std::sqrt(step_norm) <= options.xtol * (std::sqrt(x_norm) + options.xtol)) {
                result.status = LeastSquaresStatus::kStep;
                return result;
            }
            if (result.evaluations >= options.max_evaluations) {
                result.status = LeastSquaresStatus::kMaxEvaluations;
                return result;
            }
            // Reduction predicted by the linear model: -(g'h + h'J'Jh/2).
            double predicted = 0.0;
            for (int a = 0; a < n; ++a) {
                double curvature = 0.0;
                for (int b = 0; b < n; ++b) curvature += normal[a * n + b] * step[b];
                predicted -= step[a] * (gradient[a] + 0.5 * curvature);
            }
            if (solved && predicted <= options.ftol * current.cost) {
                result.status = LeastSquaresStatus::kCost;  // nothing left to gain
                return result;
            }
            // A failed solve or a non-finite trial keeps this value and so takes the rejection
            // path.
            double ratio = -1.0;
            if (solved && predicted > 0.0) {
                evaluate(function, candidate, trial);
                ++result.evaluations;
                if (trial.finite) ratio = (current.cost - trial.cost) / predicted;
            }
            if (ratio > kAcceptance) {
                const double reduction = current.cost - trial.cost;
                const double previous = current.cost;
                std::swap(current, trial);
                std::copy(candidate, candidate + n, x);
                result.cost = current.cost;
                ++result.iterations;
                const double shape = 2.0 * ratio - 1.0;
                // A ratio of 1 cuts the damping to a third, 0.5 leaves it unchanged, and 0.1
                // raises it by a factor of 1.512 although the step was accepted.
                mu *= std::max(1.0 / 3.0, 1.0 - shape * shape * shape);
                nu = 2.0;
                if (reduction <= options.ftol * previous) {
                    result.status = LeastSquaresStatus::kCost;
                    return result;
                }
                break;
            }
            // Consecutive rejections raise the damping ever faster, from 0.1 to 0.2, 0.8 and 6.4;
            // the linearisation is reused because x has not moved.
            mu *= nu;
            nu *= 2.0;
            if (!std::isfinite(mu)) {  // no step, however short, lowers the cost
                result.status = LeastSquaresStatus::kStep;
                return result;
            }
        }
    }
}

}  // namespace cpp_core
