"""Calibration of Heston's model to a surface of Black implied volatilities."""

from __future__ import annotations

import dataclasses
import warnings

import numpy as np
from numpy.typing import ArrayLike

from cpp_core._native import heston_fit, heston_price, implied_volatility

PARAMETERS = ("v0", "kappa", "theta", "sigma", "rho")

_MESSAGES = {
    "gradient": "the residuals are orthogonal to the Jacobian within gtol",
    "step": "the step fell below xtol",
    "cost": "the cost fell by less than ftol",
    "max_evaluations": "the maximum number of evaluations was reached",
    "not_finite": "the residuals at the starting point are not finite",
}
_CONVERGED = ("gradient", "step", "cost")

# Wide enough for any market; rho stays strictly inside (-1, 1).
DEFAULT_BOUNDS = (np.array([1e-6, 1e-4, 1e-6, 1e-4, -0.999]),
                  np.array([4.0, 50.0, 4.0, 10.0, 0.999]))


@dataclasses.dataclass(frozen=True)
class HestonFit:
    """Result of heston_calibrate; volatility errors are model minus quote."""

    v0: float
    kappa: float
    theta: float
    sigma: float
    rho: float
    rmse: float
    max_error: float
    iterations: int
    nfev: int
    success: bool
    message: str
    on_bound: tuple[str, ...]

    @property
    def params(self) -> tuple[float, float, float, float, float]:
        """(v0, kappa, theta, sigma, rho), in heston_price's order."""
        return (self.v0, self.kappa, self.theta, self.sigma, self.rho)


def _initial_guess(F: np.ndarray, K: np.ndarray, T: np.ndarray, vols: np.ndarray) -> np.ndarray:
    """Short- and long-dated near-the-money variances, a moderate speed and
    vol-of-vol, and a correlation of the skew's sign."""
    moneyness = np.abs(np.log(K / F)) / np.sqrt(T)
    near = moneyness <= np.min(moneyness) + 0.1
    short = near & (T == T[near].min())
    long = near & (T == T[near].max())
    skew = np.polyfit(np.log(K / F), vols, 1)[0] if np.ptp(K / F) > 0 else 0.0
    return np.array([np.mean(vols[short]) ** 2, 1.5, np.mean(vols[long]) ** 2, 0.5,
                     -0.5 if skew < 0 else 0.3])


def heston_calibrate(F: ArrayLike, K: ArrayLike, T: ArrayLike, vols: ArrayLike, *,
                     flag: ArrayLike | None = None, weights: ArrayLike | None = None,
                     initial: ArrayLike | None = None,
                     bounds: tuple[ArrayLike, ArrayLike] | None = None) -> HestonFit:
    """Fit (v0, kappa, theta, sigma, rho) to Black implied-volatility quotes.

    F, K, T, vols (and flag, weights) broadcast together, one forward per quote.
    flag picks the option whose price is fitted (negative: put); by default
    the out-of-the-money one. The solver is a bounded Levenberg-Marquardt in
    C++ (default bounds: v0, theta in [1e-6, 4], kappa in [1e-4, 50], sigma in
    [1e-4, 10], rho in [-0.999, 0.999]) on the implied-volatility errors,
    with the analytic Jacobian of heston_price_gradient over the Black vega
    and the expiries priced in parallel. The fit is then
    reported in implied-volatility terms through implied_volatility. A fit
    that fails to converge or ends on a bound says so in the result and warns.
    """
    columns = np.broadcast_arrays(F, K, T, vols, np.nan if flag is None else flag,
                                  1.0 if weights is None else weights)
    F, K, T, vols, flag, weights = (np.ravel(c).astype(np.float64) for c in columns)
    if np.isnan(flag).all():
        flag = np.where(K < F, -1.0, 1.0)
    # Quotes of one expiry side by side: they share the characteristic
    # function values.
    order = np.argsort(T, kind="stable")
    F, K, T, vols, flag, weights = (a[order] for a in (F, K, T, vols, flag, weights))

    lower, upper = DEFAULT_BOUNDS if bounds is None else (np.asarray(bounds[0], dtype=np.float64),
                                                          np.asarray(bounds[1], dtype=np.float64))
    start = _initial_guess(F, K, T, vols) if initial is None else np.asarray(initial, float)
    start = np.clip(start, lower, upper)

    # Tolerances of 1e-10 put clean fits within 1e-9 of the parameters; the
    # last digits, which tighter ones chase over several more evaluations,
    # are below any quote's precision.
    fitted_params, nfev, iterations, status = heston_fit(
        F, K, T, vols, flag, weights, start, lower, upper, ftol=1e-10, xtol=1e-10, gtol=1e-10,
        max_evaluations=200)
    x = np.array(fitted_params)
    success = status in _CONVERGED
    fitted = implied_volatility(heston_price(F, K, T, *x, flag), F, K, T, flag)
    errors = fitted - vols
    on_bound = tuple(name for name, value, low, high in zip(PARAMETERS, x, lower, upper)
                     if value <= low or value >= high)
    v0, kappa, theta, sigma, rho = map(float, x)
    fit = HestonFit(v0, kappa, theta, sigma, rho, rmse=float(np.sqrt(np.mean(errors**2))),
                    max_error=float(np.max(np.abs(errors))), iterations=iterations, nfev=nfev,
                    success=success and not on_bound, message=_MESSAGES[status],
                    on_bound=on_bound)
    if on_bound:
        warnings.warn(f"Heston fit ended on the bound of {', '.join(on_bound)}", RuntimeWarning,
                      stacklevel=2)
    elif not success:
        warnings.warn(f"Heston fit did not converge: {fit.message}", RuntimeWarning,
                      stacklevel=2)
    return fit
