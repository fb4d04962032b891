#include "calibration/sabr_smile_fit.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "stochvol/sabr_expansion.hpp"

namespace cpp_core {
namespace {

constexpr int kAlpha = 0, kRho = 1, kNu = 2, kBeta = 3;
constexpr int kStartHalvings = 60;

int unknowns(const SabrSmile& smile) { return smile.free_beta ? 4 : 3; }

// The smile and, where beta is fixed, the expansion's terms that depend on
// the forward, the strike and beta alone, once per quote and at the money
// (index `count`) rather than at every evaluation of every start.
class SmileModel {
public:
    explicit SmileModel(const SabrSmile& smile) : smile(smile) {
        if (smile.free_beta) return;
        fixed_limit_factor_ = limit_factor_at(smile.beta);
        for (int i = 0; i <= smile.count; ++i) {
            const double K = strike(i);
            if (smile.normal) {
                normal_.push_back(sabr_normal_terms(smile.F, K, smile.beta));
            } else {
                black_.push_back(sabr_black_terms(smile.F, K, smile.beta));
            }
        }
    }

    // The volatility at quote i, or at the money for i = count.
    template <class R>
    R operator()(int i, const R& alpha, const R& beta, const R& rho, const R& nu) const {
        const double T = smile.T;
        if (smile.free_beta) {
            const double K = strike(i);
            return smile.normal ? sabr_normal_or_nan(smile.F, K, T, alpha, beta, rho, nu)
                                : sabr_black_or_nan(smile.F, K, T, alpha, beta, rho, nu);
        }
        return smile.normal ? sabr_normal_or_nan(normal_[i], T, alpha, beta, rho, nu)
                            : sabr_black_or_nan(black_[i], T, alpha, beta, rho, nu);
    }

    double beta_of(const double* x) const { return smile.free_beta ? x[kBeta] : smile.beta; }

    // The zero-expiry limit of the at-the-money volatility over alpha:
    // F^(beta - 1) (Black) or F^beta (normal).
    double limit_factor(const double* x) const {
        return smile.free_beta ? limit_factor_at(x[kBeta]) : fixed_limit_factor_;
    }

    double value(int i, const double* x) const {
        return (*this)(i, x[kAlpha], beta_of(x), x[kRho], x[kNu]);
    }

    const SabrSmile& smile;

private:
    double strike(int i) const { return i < smile.count ? smile.K[i] : smile.F; }

    double limit_factor_at(double beta) const {
        return std::pow(smile.F, smile.normal ? beta : beta - 1.0);
    }

    double fixed_limit_factor_ = 0.0;

    std::vector<SabrBlackTerms<double>> black_;
    std::vector<SabrNormalTerms<double>> normal_;
};

// Whether Hagan's expiry term 1 + T(...) at the money, the model's
// at-the-money volatility over its zero-expiry limit, is above 2/3. At
// beta = 1 (Black) or 0 (normal) the smile depends on alpha and nu only
// through nu / alpha and the level alpha (1 + c T alpha^2), which below 2/3
// has a second root: another (alpha, nu) gives the very same smile. At other
// betas the twin is a near one, a local minimum. Fits keep to the branch
// that holds the zero-expiry limit.
bool principal_branch(const SmileModel& model, const double* x) {
    const double limit = x[kAlpha] * model.limit_factor(x);
    return model.value(model.smile.count, x) > (2.0 / 3.0) * limit;
}

// Residuals w (model - quote) and their rows of the Jacobian; NaN off the
// principal branch.
void evaluate(const SmileModel& model, const double* x, double* residuals, double* jacobian) {
    const SabrSmile& smile = model.smile;
    const int n = unknowns(smile);
    if (!principal_branch(model, x)) {
        std::fill(residuals, residuals + smile.count, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const SabrDual alpha = SabrDual::variable(x[kAlpha], kAlpha);
    const SabrDual rho = SabrDual::variable(x[kRho], kRho);
    const SabrDual nu = SabrDual::variable(x[kNu], kNu);
    const SabrDual beta = smile.free_beta ? SabrDual::variable(x[kBeta], kBeta)
                                          : SabrDual(smile.beta);
    for (int i = 0; i < smile.count; ++i) {
        const SabrDual v = model(i, alpha, beta, rho, nu);
        const double w = smile.weights[i];
        residuals[i] = w * (v.value - smile.vols[i]);
        for (int j = 0; j < n; ++j) jacobian[i * n + j] = w * v.partial[j];
    }
}

// Sum of squared weighted errors; infinite where the model has no volatility
// or off the principal branch. Once the sum passes `bound` it is returned as
// it is, and `complete` says so.
double cost(const SmileModel& model, const double* x, double bound, bool& complete) {
    const SabrSmile& smile = model.smile;
    complete = true;
    if (!principal_branch(model, x)) return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (int i = 0; i < smile.count; ++i) {
        const double r = smile.weights[i] * (model.value(i, x) - smile.vols[i]);
        sum += r * r;
        if (sum > bound && i + 1 < smile.count) {
            complete = false;
            return sum;
        }
    }
    return std::isnan(sum) ? std::numeric_limits<double>::infinity() : sum;
}

double cost(const SmileModel& model, const double* x) {
    bool complete;
    return cost(model, x, std::numeric_limits<double>::infinity(), complete);
}

// Least-squares fits of a smile with strong vol of vol and long expiry have
// local minima far from the global one, and the start read off the smile's
// shape at the money can fall into them. The start and a grid of candidates
// about it (search_starts) are ranked by cost; the fit runs from the
// kSearchFits best, and from all the others while the best fit so far has
// failed, stopped on a bound or misses the quotes by more than kSuspectMiss
// of their level: the local minima met on random smiles mostly miss by
// several per cent, where the global one leaves the quotes' noise, rarely
// that much. A fit exact to rounding ends the search.
constexpr double kRhoGrid[] = {-0.9, -0.5, 0.0, 0.5, 0.9};
constexpr double kNuGrid[] = {0.05, 0.15, 0.5, 1.0, 2.0};
constexpr int kStarts = 1 + 3 * std::size(kRhoGrid) * std::size(kNuGrid);
constexpr int kSearchFits = 3;
constexpr double kSuspectMiss = 1e-2;
constexpr double kExactMiss = 1e-10;

// The candidate starts in the order found, and their ranking by cost, ties
// in that order; a start of infinite cost is left out. Only the kSearchFits
// best are always fitted: a start's cost is summed no further once it
// passes theirs, and the rest of the ranking is completed only if the
// search goes on.
class RankedStarts {
public:
    void add(const SmileModel& model, const double* x) {
        Start& start = starts_[count_];
        start.cost = cost(model, x, best_[kSearchFits - 1], start.complete);
        if (std::isinf(start.cost)) return;
        std::copy(x, x + kSabrParameterCount, start.x);
        if (start.complete && start.cost < best_[kSearchFits - 1]) {
            int at = kSearchFits - 1;
            for (; at > 0 && start.cost < best_[at - 1]; --at) best_[at] = best_[at - 1];
            best_[at] = start.cost;
        }
        ranking_[count_] = count_;
        ++count_;
    }

    // Ranks the kSearchFits best.
    void rank_best() {
        std::partial_sort(ranking_, ranking_ + std::min(kSearchFits, count_), ranking_ + count_,
                          ByCost{starts_});
    }

    // Completes the costs and ranks every start, as if summed whole.
    void rank_all(const SmileModel& model) {
        for (int k = 0; k < count_; ++k) {
            if (!starts_[k].complete) starts_[k].cost = cost(model, starts_[k].x);
        }
        std::sort(ranking_, ranking_ + count_, ByCost{starts_});
        while (count_ > 0 && std::isinf(starts_[ranking_[count_ - 1]].cost)) --count_;
    }

    int size() const { return count_; }
    const double* operator[](int rank) const { return starts_[ranking_[rank]].x; }

private:
    struct Start {
        double cost;
        bool complete;  // else `cost` is a partial sum above the best kSearchFits'
        double x[kSabrParameterCount];
    };

    struct ByCost {
        const Start* starts;
        bool operator()(int a, int b) const {
            return starts[a].cost < starts[b].cost ||
                   (starts[a].cost == starts[b].cost && a < b);
        }
    };

    Start starts_[kStarts];
    int ranking_[kStarts];
    int count_ = 0;
    double best_[kSearchFits] = {std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::infinity()};
};

// The quote nearest the money.
double nearest_quote(const SabrSmile& smile) {
    int nearest = 0;
    for (int i = 1; i < smile.count; ++i) {
        if (std::fabs(smile.K[i] - smile.F) < std::fabs(smile.K[nearest] - smile.F)) nearest = i;
    }
    return smile.vols[nearest];
}

// trial's alpha set so that its at-the-money volatility is `level`; false
// where no volatility is found.
bool match_level(const SmileModel& model, double level, double* trial, const double* lower,
                 const double* upper) {
    const int money = model.smile.count;
    // A smaller alpha has a volatility where a larger one may not.
    for (int k = 0; k < kStartHalvings && !std::isfinite(model.value(money, trial)); ++k) {
        trial[kAlpha] = std::max(0.5 * trial[kAlpha], lower[kAlpha]);
    }
    // The level is nearly proportional to alpha: two rescalings.
    for (int k = 0; k < 2; ++k) {
        trial[kAlpha] = std::clamp(trial[kAlpha] * level / model.value(money, trial),
                                   lower[kAlpha], upper[kAlpha]);
    }
    return std::isfinite(trial[kAlpha]);
}

// Ranks the start and, at each (rho, nu) of the grid, the start's alpha and
// the alphas that keep the start's level at the money and that meet the
// quote nearest it: the start's shape may be far off (very wide smiles),
// and the level has a second root in alpha that a rescaling may land on.
void search_starts(const SmileModel& model, const double* x, RankedStarts& ranked,
                   const double* lower, const double* upper) {
    ranked.add(model, x);
    const double levels[] = {model.value(model.smile.count, x), nearest_quote(model.smile)};
    double trial[kSabrParameterCount];
    std::copy(x, x + kSabrParameterCount, trial);
    for (double rho : kRhoGrid) {
        for (double nu : kNuGrid) {
            trial[kRho] = std::clamp(rho, lower[kRho], upper[kRho]);
            trial[kNu] = std::clamp(nu, lower[kNu], upper[kNu]);
            trial[kAlpha] = x[kAlpha];
            ranked.add(model, trial);
            for (double level : levels) {
                trial[kAlpha] = x[kAlpha];
                if (std::isfinite(level) && match_level(model, level, trial, lower, upper)) {
                    ranked.add(model, trial);
                }
            }
        }
    }
}

// The root mean square of the weighted errors at `cost` (half their sum
// of squares) over the quotes' weighted mean.
double relative_miss(const SabrSmile& smile, double cost) {
    double squares = 0.0;
    for (int i = 0; i < smile.count; ++i) squares += smile.weights[i] * smile.weights[i];
    return std::sqrt(2.0 * cost / squares) / weighted_level(smile);
}

// Whether a fit converged away from the bounds (what the package reports
// as success).
bool converged_inside(const LeastSquaresResult& fit, int n, const double* lower,
                      const double* upper) {
    const LeastSquaresStatus status = fit.status;
    if (status != LeastSquaresStatus::kGradient && status != LeastSquaresStatus::kStep &&
        status != LeastSquaresStatus::kCost) {
        return false;
    }
    for (int j = 0; j < n; ++j) {
        if (fit.x[j] <= lower[j] || fit.x[j] >= upper[j]) return false;
    }
    return true;
}

LeastSquaresResult solve(const SmileModel& model, const double* start, const double* lower,
                         const double* upper, bool search, const LeastSquaresOptions& options) {
    const SabrSmile& smile = model.smile;
    const int n = unknowns(smile);
    double x[kSabrParameterCount];
    for (int j = 0; j < n; ++j) x[j] = std::clamp(start[j], lower[j], upper[j]);
    // The expansion breaks down for large nu^2 T, and nu = 0 always has a
    // volatility wherever alpha does.
    for (int k = 0; k < kStartHalvings && std::isinf(cost(model, x)); ++k) {
        x[kNu] = std::max(0.5 * x[kNu], lower[kNu]);
    }
    const auto fit_from = [&](const double* from) {
        return bounded_least_squares(
            [&](const double* at, double* residuals, double* jacobian) {
                evaluate(model, at, residuals, jacobian);
            },
            smile.count, n, from, lower, upper, options);
    };
    if (!search) return fit_from(x);
    RankedStarts ranked;
    search_starts(model, x, ranked, lower, upper);
    ranked.rank_best();
    // No start with a volatility at every quote: the fit reports it.
    LeastSquaresResult best = fit_from(ranked.size() > 0 ? ranked[0] : x);
    int evaluations = best.evaluations;
    for (int k = 1; k < ranked.size(); ++k) {
        const double miss = relative_miss(smile, best.cost);
        const bool sound = miss <= kSuspectMiss && converged_inside(best, n, lower, upper);
        if (miss <= kExactMiss || (k >= kSearchFits && sound)) break;
        if (k == kSearchFits) {
            ranked.rank_all(model);
            if (k >= ranked.size()) break;
        }
        const LeastSquaresResult other = fit_from(ranked[k]);
        evaluations += other.evaluations;
        if (other.cost < best.cost) best = other;
    }
    best.evaluations = evaluations;
    return best;
}

}  // namespace

double weighted_level(const SabrSmile& smile) {
    double level = 0.0, weights = 0.0;
    for (int i = 0; i < smile.count; ++i) {
        level += smile.weights[i] * smile.vols[i];
        weights += smile.weights[i];
    }
    return level / weights;
}

SabrSmileFit fit_sabr_smile(const SabrSmile& smile, const double* start, const double* lower,
                            const double* upper, bool search, const LeastSquaresOptions& options) {
    const SmileModel model(smile);
    SabrSmileFit fit{solve(model, start, lower, upper, search, options), 0.0, 0.0};
    double squares = 0.0;
    int counted = 0;
    for (int i = 0; i < smile.count; ++i) {
        const double error = model.value(i, fit.solution.x) - smile.vols[i];
        if (std::isnan(error)) continue;
        squares += error * error;
        fit.max_error = std::fmax(fit.max_error, std::fabs(error));
        ++counted;
    }
    if (counted == 0) {
        fit.rmse = fit.max_error = std::numeric_limits<double>::quiet_NaN();
    } else {
        fit.rmse = std::sqrt(squares / counted);
    }
    return fit;
}

}  // namespace cpp_core
