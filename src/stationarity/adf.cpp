#include "stationarity/adf.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "stationarity/linear_solver.hpp"
#include "stationarity/normal_equations.hpp"
#include "stationarity/p_values.hpp"

namespace cpp_core {
namespace {

constexpr std::int64_t kMinSample = 5;
constexpr double kSsrFloor = 1e-9;
constexpr double kVarianceFloor = 1e-12;
constexpr double kNoCriterion = 1e9;

// The candidates' systems G_k·β = h_k and G_k·z = e, with e the unit vector
// of the lagged level: z's entry there is the diagonal entry of G_k⁻¹ that
// the statistic takes if the candidate is selected. Both come from one
// elimination, shared by every smaller candidate that it covers.
class CandidateSystems {
public:
    CandidateSystems(const NormalEquations& eq, std::size_t level)
        : eq_(eq),
          level_(level),
          h_(eq.h.size()),
          unit_(eq.h.size()),
          beta_(eq.h.size()),
          z_(eq.h.size()) {}
    CandidateSystems(const CandidateSystems&) = delete;  // points into itself
    CandidateSystems& operator=(const CandidateSystems&) = delete;

    // Solves the candidate with k regressors; false when its matrix is
    // singular.
    bool solve(std::size_t k) {
        if (!elimination_ || !elimination_->covers(k)) {
            eliminated_.assign_leading_block(eq_.G, k);
            std::copy_n(eq_.h.begin(), k, h_.begin());
            std::fill_n(unit_.begin(), k, 0.0);
            unit_[level_] = 1.0;
            elimination_.emplace(eliminated_, right_hand_sides_, 2);
        }
        return elimination_->solve(k, solutions_);
    }

    const std::vector<double>& beta() const { return beta_; }
    double inverse_diagonal() const { return z_[level_]; }

private:
    const NormalEquations& eq_;
    std::size_t level_;
    SquareMatrix eliminated_{0};
    std::vector<double> h_, unit_;
    double* const right_hand_sides_[2] = {h_.data(), unit_.data()};
    std::optional<Elimination> elimination_;
    std::vector<double> beta_, z_;
    double* const solutions_[2] = {beta_.data(), z_.data()};
};

struct Selection {
    std::int64_t lag = -1;
    double stat = 0.0;
    double criterion = kNoCriterion;
};

std::map<std::string, double> short_series_result() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {{"adf_stat", nan}, {"p_value", nan}, {"used_lag", -1.0}};
}

}  // namespace

std::map<std::string, double> fast_adf(const StridedView& y, int max_lag,
                                       std::string_view regression) {
    // 64-bit throughout: max_lag may be anywhere in the int range.
    const std::int64_t n = y.size();
    const std::int64_t lags = max_lag;
    if (n < lags + 2) return short_series_result();
    // Only a non-positive max_lag lets an empty series through; its
    // difference series would need -1 values.
    if (n == 0) throw std::length_error("vector too long");
    const std::int64_t m = n - lags - 1;
    if (m < kMinSample) return short_series_result();

    const bool has_const = regression == "c" || regression == "ct";
    const bool has_trend = regression == "ct";
    const std::size_t level = std::size_t{has_const} + std::size_t{has_trend};

    Selection best;
    if (lags >= 0) {
        const NormalEquations eq =
            adf_normal_equations(y, static_cast<std::size_t>(lags), has_const, has_trend);
        const double rows = static_cast<double>(m);
        CandidateSystems systems(eq, level);
        const std::vector<double>& beta = systems.beta();
        for (std::int64_t p = lags; p >= 0; --p) {
            const std::size_t k = level + 1 + static_cast<std::size_t>(p);
            if (!systems.solve(k)) continue;

            double explained = 0.0;
            for (std::size_t i = 0; i < k; ++i) explained += beta[i] * eq.h[i];
            double ssr = eq.q - explained;
            if (ssr < kSsrFloor) ssr = kSsrFloor;  // NaN stays NaN
            const double criterion =
                rows * std::log(ssr / rows) + static_cast<double>(2 * static_cast<std::int64_t>(k));
            if (!(best.lag == -1 || best.criterion > criterion)) continue;

            best.lag = p;
            best.criterion = criterion;
            const double dof = static_cast<double>(m - static_cast<std::int64_t>(k));
            const double variance = ssr / dof * systems.inverse_diagonal();
            best.stat = variance > kVarianceFloor ? beta[level] / std::sqrt(variance) : 0.0;
        }
    }

    return {{"adf_stat", best.stat},
            {"best_aic", best.criterion},
            {"p_value", adf_p_value(best.stat, regression)},
            {"used_lag", static_cast<double>(best.lag)}};
}

}  // namespace cpp_core
