"""Calibration of Heston's model to a surface of Black implied volatilities."""

from __future__ import annotations

import dataclasses
import warnings

import numpy as np
from numpy.typing import ArrayLike

from cpp_core._fit_bounds import parameter_bounds
from cpp_core._native import heston_fit, heston_price, implied_volatility

PARAMETERS = ("v0", "kappa", "theta", "sigma", "rho")

_MESSAGES = {
    "gradient": "the residuals are orthogonal to the Jacobian within gtol",
    "step": "an undamped step fell below xtol",
    "cost": "an undamped step changed, or would change, the cost by less than ftol",
    "max_evaluations": "the maximum number of evaluations was reached",
    "not_finite": "the residuals at the starting point are not finite",
    "no_progress": "no step, however short, lowered the cost",
}
_CONVERGED = ("gradient", "step", "cost")
_POSITIVE = "positive and finite"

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


def _check(ok: np.ndarray, name: str, given: np.ndarray, accepted: str) -> None:
    """ValueError naming the first of `given` where `ok` fails."""
    if not np.all(ok):
        bad = given[~ok]
        where = f" (at {bad.size} of {given.size} quotes)" if given.size > 1 else ""
        raise ValueError(f"{name} must be {accepted}; got {float(bad[0])!r}{where}")


def _initial(initial: ArrayLike, lower: np.ndarray, upper: np.ndarray) -> np.ndarray:
    start = np.asarray(initial, dtype=np.float64)
    if start.shape != (5,):
        raise ValueError(f"initial must hold 5 values in the order {PARAMETERS}; "
                         f"got shape {start.shape}")
    for name, value, low, high in zip(PARAMETERS, start, lower, upper):
        if not low <= value <= high:
            raise ValueError(f"initial {name} must lie within its bounds "
                             f"[{float(low)!r}, {float(high)!r}]; got {float(value)!r}")
    return start


def _quotes(F: ArrayLike, K: ArrayLike, T: ArrayLike, vols: ArrayLike, flag: ArrayLike | None,
            weights: ArrayLike | None) -> tuple[np.ndarray, ...]:
    """The quotes to fit as checked columns sorted by expiry, those with a
    NaN vol or a zero weight left out."""
    names = ("F", "K", "T", "vols", "flag", "weights")
    given = [np.asarray(a, dtype=np.float64)
             for a in (F, K, T, vols, 1.0 if flag is None else flag,
                       1.0 if weights is None else weights)]
    try:
        columns = [np.ravel(c) for c in np.broadcast_arrays(*given)]
    except ValueError:
        shapes = ", ".join(f"{name} {a.shape}" for name, a in zip(names, given))
        raise ValueError(f"the inputs must broadcast together; got shapes {shapes}") from None
    if columns[0].size == 0:
        raise ValueError("no quotes: the inputs are empty")
    for name, values in zip(names[:3], columns):
        _check(np.isfinite(values) & (values > 0), name, values, _POSITIVE)
    f, k, t, v, q, w = columns
    _check(np.isnan(v) | (np.isfinite(v) & (v > 0)), "vols", v, f"{_POSITIVE}, or NaN for no quote")
    _check(np.isfinite(w) & (w >= 0), "weights", w, "finite and non-negative")
    quoted = ~np.isnan(v) & (w > 0)
    if not quoted.any():
        raise ValueError(f"no quote to fit: of {v.size}, {np.isnan(v).sum()} have a NaN vol and "
                         f"{(w == 0).sum()} a zero weight")
    if flag is None:
        q = np.where(k < f, -1.0, 1.0)
    # Quotes of one expiry side by side: they share the characteristic
    # function values.
    order = np.flatnonzero(quoted)[np.argsort(t[quoted], kind="stable")]
    return tuple(c[order] for c in (f, k, t, v, q, w))


def heston_calibrate(F: ArrayLike, K: ArrayLike, T: ArrayLike, vols: ArrayLike, *,
                     flag: ArrayLike | None = None, weights: ArrayLike | None = None,
                     initial: ArrayLike | None = None,
                     bounds: tuple[ArrayLike, ArrayLike] | None = None) -> HestonFit:
    """Fit (v0, kappa, theta, sigma, rho) to Black implied-volatility quotes.

    F, K, T, vols (and flag, weights) broadcast together, one forward per quote.
    F, K and T must be positive and finite, vols positive and finite or NaN,
    which marks a missing quote: it is left out. weights must be finite and
    non-negative; a zero weight leaves its quote out too, and at least one
    quote must remain. flag picks the option whose price is fitted (negative:
    put); by default the out-of-the-money one. bounds are (lower, upper), 5
    values each with lower <= upper; initial, if given, must lie within them
    (by default a start is read off the surface). Invalid input raises
    ValueError.

    The solver is a bounded Levenberg-Marquardt in C++ (default bounds: v0,
    theta in [1e-6, 4], kappa in [1e-4, 50], sigma in [1e-4, 10], rho in
    [-0.999, 0.999]) on the weighted implied-volatility errors, with the
    analytic Jacobian of heston_price_gradient over the Black vega and the
    expiries priced in parallel. The fit is then reported in
    implied-volatility terms through implied_volatility, over the quotes
    fitted. success means that a convergence test held away from the bounds;
    message names the test, or why the fit stopped. A fit that fails to
    converge or ends on a bound says so in the result and warns.
    """
    F, K, T, vols, flag, weights = _quotes(F, K, T, vols, flag, weights)
    lower, upper = parameter_bounds(bounds, PARAMETERS, DEFAULT_BOUNDS)
    start = (np.clip(_initial_guess(F, K, T, vols), lower, upper) if initial is None
             else _initial(initial, lower, upper))

    # The model's volatilities carry rounding of up to about 1e-10 where the
    # prices are tiny (the pricer is accurate to about 1e-15 of the forward),
    # which shakes the cost by up to about 1e-8 of it and sets a floor on the
    # parameters that a fit can resolve. One undamped step that changes the
    # cost by at most 1e-7 of it, or moves the parameters by at most 1e-8 of
    # them, ends a fit.
    fitted_params, nfev, iterations, status = heston_fit(
        F, K, T, vols, flag, weights, start, lower, upper, ftol=1e-7, xtol=1e-8, gtol=1e-10,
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
