"""Calibration of Heston's model to a surface of Black implied volatilities."""

from __future__ import annotations

import dataclasses
import math
import warnings
from typing import Any

import numpy as np
from numpy.typing import ArrayLike
from scipy.optimize import least_squares  # type: ignore[import-untyped]

from cpp_core._native import black_price, heston_price, heston_price_gradient, implied_volatility

PARAMETERS = ("v0", "kappa", "theta", "sigma", "rho")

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


def _black_vega(F: np.ndarray, K: np.ndarray, T: np.ndarray, vols: np.ndarray) -> np.ndarray:
    """Undiscounted Black vega dPrice/dsigma, the same for calls and puts."""
    s = vols * np.sqrt(T)
    d1 = np.log(F / K) / s + 0.5 * s
    return F * np.sqrt(T) * np.exp(-0.5 * d1 * d1) / math.sqrt(2.0 * math.pi)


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
    the out-of-the-money one. The solver is SciPy's trust-region reflective
    least squares within bounds (default: v0, theta in [1e-6, 4], kappa in
    [1e-4, 50], sigma in [1e-4, 10], rho in [-0.999, 0.999]) on vega-scaled
    price residuals, a first-order image of the volatility errors, with the
    analytic Jacobian from heston_price_gradient. The fit is then reported in
    implied-volatility terms through implied_volatility. A fit that fails to
    converge or ends on a bound says so in the result and warns.
    """
    columns = np.broadcast_arrays(F, K, T, vols, np.nan if flag is None else flag,
                                  1.0 if weights is None else weights)
    F, K, T, vols, flag, weights = (np.ravel(c).astype(np.float64) for c in columns)
    if np.isnan(flag).all():
        flag = np.where(K < F, -1.0, 1.0)
    # Quotes of one expiry side by side: heston_price shares the
    # characteristic function along each such run.
    order = np.argsort(T, kind="stable")
    F, K, T, vols, flag, weights = (a[order] for a in (F, K, T, vols, flag, weights))

    quotes = black_price(F, K, vols, T, flag)
    scale = weights / _black_vega(F, K, T, vols)
    lower, upper = DEFAULT_BOUNDS if bounds is None else (np.asarray(bounds[0], dtype=np.float64),
                                                          np.asarray(bounds[1], dtype=np.float64))
    start = _initial_guess(F, K, T, vols) if initial is None else np.asarray(initial, float)
    start = np.clip(start, lower, upper)

    cache: dict[bytes, Any] = {}

    def evaluate(x: np.ndarray) -> Any:
        key = x.tobytes()
        if key not in cache:
            cache.clear()
            price, *partials = heston_price_gradient(F, K, T, *x, flag)
            cache[key] = ((price - quotes) * scale, np.column_stack(partials) * scale[:, None])
        return cache[key]

    result = least_squares(lambda x: evaluate(x)[0], start, jac=lambda x: evaluate(x)[1],
                           bounds=(lower, upper), method="trf", x_scale="jac",
                           ftol=1e-12, xtol=1e-12, gtol=1e-12, max_nfev=200)
    fitted = implied_volatility(heston_price(F, K, T, *result.x, flag), F, K, T, flag)
    errors = fitted - vols
    on_bound = tuple(name for name, active in zip(PARAMETERS, result.active_mask) if active)
    v0, kappa, theta, sigma, rho = map(float, result.x)
    fit = HestonFit(v0, kappa, theta, sigma, rho, rmse=float(np.sqrt(np.mean(errors**2))),
                    max_error=float(np.max(np.abs(errors))), iterations=int(result.njev or 0),
                    nfev=int(result.nfev), success=bool(result.success) and not on_bound,
                    message=str(result.message), on_bound=on_bound)
    if on_bound:
        warnings.warn(f"Heston fit ended on the bound of {', '.join(on_bound)}", RuntimeWarning,
                      stacklevel=2)
    elif not result.success:
        warnings.warn(f"Heston fit did not converge: {result.message}", RuntimeWarning,
                      stacklevel=2)
    return fit
