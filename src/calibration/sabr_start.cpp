#include "calibration/sabr_start.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cpp_core {
namespace {

constexpr double kFreeBetaGuess = 0.5;
constexpr double kMaxStartRho = 0.9;
constexpr double kFallbackLam = 0.1;

// Solves the 3-by-3 system a z = b by Gaussian elimination with partial
// pivoting; a and b are overwritten.
void solve3(double (&a)[3][3], double (&b)[3], double (&z)[3]) {
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < 3; ++r) {
            const double factor = a[r][c] / a[c][c];
            for (int k = c; k < 3; ++k) a[r][k] -= factor * a[c][k];
            b[r] -= factor * b[c];
        }
    }
    for (int r = 2; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < 3; ++k) s -= a[r][k] * z[k];
        z[r] = s / a[r][r];
    }
}

// (a, b, c) of the weighted least-squares quadratic a + b y + c y^2 through
// the quotes, y = log(K/F) (Black) or K - F (normal). A whisker of ridge
// keeps smiles with fewer than three distinct strikes solvable.
void smile_quadratic(const SabrSmile& smile, double (&abc)[3]) {
    double sums[5] = {}, moments[3] = {};  // sum w y^p and sum w y^p v
    for (int i = 0; i < smile.count; ++i) {
        const double y = smile.normal ? smile.K[i] - smile.F : std::log(smile.K[i] / smile.F);
        double power = smile.weights[i];
        for (int p = 0; p < 5; ++p) {
            sums[p] += power;
            if (p < 3) moments[p] += power * smile.vols[i];
            power *= y;
        }
    }
    const double ridge = 1e-12 * (sums[0] + sums[2] + sums[4]);
    double gram[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) gram[r][c] = sums[r + c] + (r == c ? ridge : 0.0);
    }
    solve3(gram, moments, abc);
}

}  // namespace

// Hagan et al. (2002), the short-expiry expansion about the money: with
// lam = nu / a0,
//   sigma_B ~ a0 (1 - (1 - beta - rho lam) y / 2
//                 + ((1 - beta)^2 + (2 - 3 rho^2) lam^2) y^2 / 12),
//   sigma_N ~ a0 (1 + (beta / 2F + rho lam / 2) y + ...),
// so the quadratic's slope and curvature give rho lam and
// (2 - 3 rho^2) lam^2, and alpha is the level a0 over F^(beta - 1) (Black)
// or F^beta (normal) with the expiry term divided out.
void sabr_automatic_start(const SabrSmile& smile, const double* lower, const double* upper,
                          double* x) {
    const double F = smile.F, T = smile.T;
    const double beta = smile.free_beta ? kFreeBetaGuess : smile.beta;
    double abc[3];
    smile_quadratic(smile, abc);
    const double a = abc[0] > 0.0 ? abc[0] : weighted_level(smile);
    double slope, quad, f_beta;
    if (smile.normal) {
        slope = 2.0 * abc[1] / a - beta / F;
        quad = 12.0 * abc[2] / a - (beta * beta - 2.0 * beta) / (F * F) - 3.0 * beta * slope / F;
        f_beta = std::pow(F, beta);
    } else {
        slope = 2.0 * abc[1] / a + (1.0 - beta);
        quad = 12.0 * abc[2] / a - (1.0 - beta) * (1.0 - beta);
        f_beta = std::pow(F, beta - 1.0);
    }
    // slope = rho lam, quad = (2 - 3 rho^2) lam^2, with |rho| at most kMaxStartRho.
    double lam = std::fmax(std::sqrt(std::fmax((quad + 3.0 * slope * slope) / 2.0, 0.0)),
                           std::fabs(slope) / kMaxStartRho);
    if (!(std::isfinite(lam) && lam > 0.0)) lam = kFallbackLam;
    const double rho =
        std::isfinite(slope) ? std::clamp(slope / lam, -kMaxStartRho, kMaxStartRho) : 0.0;
    const double nu = lam * a;
    const double scaled = smile.normal ? a / F : a;  // alpha / F^(1 - beta)
    const double curve = smile.normal ? -beta * (2.0 - beta) : (1.0 - beta) * (1.0 - beta);
    const double term = 1.0 + T * ((2.0 - 3.0 * rho * rho) * nu * nu / 24.0 +
                                   rho * beta * nu * scaled / 4.0 + curve * scaled * scaled / 24.0);
    const double alpha = a / f_beta / (term > 0.5 ? term : 1.0);
    const double guess[] = {alpha, rho, nu, beta};
    for (int j = 0; j < (smile.free_beta ? 4 : 3); ++j) {
        x[j] = std::clamp(std::isnan(guess[j]) ? 0.0 : guess[j], lower[j], upper[j]);
    }
}

}  // namespace cpp_core
