"""SABR smiles fitted expiry by expiry, in Black or normal volatilities."""

from __future__ import annotations

import dataclasses
import warnings
from typing import Any

import numpy as np
from numpy.typing import ArrayLike

from cpp_core._fit_bounds import parameter_bounds
from cpp_core._panels import pandas_module
from cpp_core._native import sabr_fit, sabr_normal_vol_shifted, sabr_vol_shifted

_MESSAGES = {
    "gradient": "the residuals are orthogonal to the Jacobian within gtol",
    "step": "an undamped step fell below xtol",
    "cost": "an undamped step changed, or would change, the cost by less than ftol",
    "max_evaluations": "the maximum number of evaluations was reached",
    "not_finite": "the model has no volatility at the starting point",
    "no_progress": "no step, however short, lowered the cost",
    "rounding": "the errors are at their rounding level",
}
_CONVERGED = ("gradient", "step", "cost")
_ROUNDING = 1e-13  # of the largest quote

# alpha's scale depends on beta and the forward's units: it is only kept
# positive. rho stops at the expansion's own clamp.
DEFAULT_BOUNDS = (np.array([1e-12, -0.9999, 0.0, 0.0]), np.array([np.inf, 0.9999, 10.0, 1.0]))


@dataclasses.dataclass(frozen=True)
class SabrFit:
    """Result of sabr_calibrate, one entry per expiry; volatility errors are
    model minus quote over the quotes fitted. An expiry that could not be
    fitted (fewer quotes than parameters) has NaN parameters and errors.
    The per-expiry arrays are NumPy arrays, or pandas Series labelled by the
    expiries when vols was a DataFrame (by its index) or F or T a Series;
    `index` holds those labels (None for NumPy input)."""

    alpha: Any
    beta: Any
    rho: Any
    nu: Any
    rmse: Any
    max_error: Any
    iterations: Any
    nfev: Any
    success: Any
    message: tuple[str, ...]
    on_bound: tuple[tuple[str, ...], ...]
    shift: Any
    normal: bool
    index: Any = None

    @property
    def params(self) -> Any:
        """(alpha, beta, rho, nu) per expiry, shape (e, 4), in sabr_vol's
        order: a DataFrame with those columns for labelled expiries."""
        values = np.column_stack([self.alpha, self.beta, self.rho, self.nu])
        if self.index is None:
            return values
        return pandas_module().DataFrame(values, index=self.index,
                                         columns=["alpha", "beta", "rho", "nu"])

    def vols(self, F: ArrayLike, K: ArrayLike, T: ArrayLike) -> Any:
        """The fitted smiles at strikes K (shape (e, s)) of the expiries
        (F and T of shape (e,)), in the volatilities fitted: a DataFrame
        indexed by the expiries for labelled ones (with K's columns if K is
        a DataFrame)."""
        model = sabr_normal_vol_shifted if self.normal else sabr_vol_shifted

        def column(a: ArrayLike) -> np.ndarray:
            return np.asarray(a, dtype=np.float64)[:, None]

        parameters = (self.alpha, self.beta, self.rho, self.nu)
        values = np.asarray(model(column(F), np.asarray(K, dtype=np.float64), column(T),
                                  *(column(p) for p in parameters), column(self.shift)))
        if self.index is None:
            return values
        pandas = pandas_module()
        columns = K.columns if isinstance(K, pandas.DataFrame) else None
        return pandas.DataFrame(values, index=self.index, columns=columns)


def _fail(name: str, accepted: str, given: np.ndarray, bad: np.ndarray) -> None:
    """ValueError naming the first value of `given` where `bad` holds."""
    if np.any(bad):
        where = f" (at {int(bad.sum())} of {bad.size})" if given.size > 1 else ""
        raise ValueError(f"{name} must be {accepted}; got {float(given[bad].flat[0])!r}{where}")


def _expiry_labels(*given: object) -> Any:
    """The expiries' labels: the index of the first of `given` that is a
    pandas DataFrame or Series, or None."""
    pandas = pandas_module()
    if pandas is None:
        return None
    for value in given:
        if isinstance(value, (pandas.DataFrame, pandas.Series)):
            return value.index
    return None


def _labelled(fit: SabrFit, index: Any) -> SabrFit:
    """fit with its per-expiry arrays as pandas Series over `index`."""
    if index is None:
        return fit
    pandas = pandas_module()
    arrays = ("alpha", "beta", "rho", "nu", "rmse", "max_error", "iterations", "nfev", "success",
              "shift")
    return dataclasses.replace(
        fit, index=index,
        **{name: pandas.Series(getattr(fit, name), index=index, name=name) for name in arrays})


def _quotes(F: ArrayLike, K: ArrayLike, T: ArrayLike, vols: ArrayLike, shift: ArrayLike,
            weights: ArrayLike | None) -> tuple[np.ndarray, ...]:
    """Checked float arrays: F, T, shift (e,); K, vols, weights (e, s)."""
    v = np.asarray(vols, dtype=np.float64)
    if v.ndim != 2 or v.size == 0:
        raise ValueError(f"vols must have shape (expiries, strikes); got shape {v.shape}")
    e = v.shape[0]
    columns = {}
    for name, given in (("F", F), ("T", T), ("shift", shift)):
        a = np.asarray(given, dtype=np.float64)
        if a.ndim > 1 or a.size not in (1, e):
            raise ValueError(f"{name} must be a scalar or have shape ({e},), one per expiry; "
                             f"got shape {a.shape}")
        columns[name] = np.broadcast_to(a, (e,)).astype(np.float64)
    try:
        k = np.broadcast_to(np.asarray(K, dtype=np.float64), v.shape)
        w = np.broadcast_to(np.asarray(1.0 if weights is None else weights, dtype=np.float64),
                            v.shape)
    except ValueError:
        raise ValueError(f"K and weights must broadcast to vols' shape {v.shape}") from None
    f, t, s = columns["F"], columns["T"], columns["shift"]
    _fail("shift", "finite", s, ~np.isfinite(s))
    _fail("T", "positive and finite", t, ~(np.isfinite(t) & (t > 0)))
    _fail("F + shift", "positive and finite (give a shift for negative rates)", f + s,
          ~(np.isfinite(f + s) & (f + s > 0)))
    _fail("vols", "positive and finite, or NaN for no quote", v,
          ~(np.isnan(v) | (np.isfinite(v) & (v > 0))))
    quoted = ~np.isnan(v)
    shifted_k = k + s[:, None]
    _fail("K + shift", "positive and finite where quoted (give a shift for negative rates)",
          shifted_k, quoted & ~(np.isfinite(shifted_k) & (shifted_k > 0)))
    _fail("weights", "finite and non-negative", w, ~(np.isfinite(w) & (w >= 0)))
    return f + s, t, s, np.where(quoted, shifted_k, np.nan), v, np.where(quoted, w, 0.0)


def sabr_calibrate(F: ArrayLike, K: ArrayLike, T: ArrayLike, vols: ArrayLike, *,
                   beta: float | None = 0.5, shift: ArrayLike = 0.0, normal: bool = False,
                   weights: ArrayLike | None = None, initial: ArrayLike | None = None,
                   bounds: tuple[ArrayLike, ArrayLike] | None = None) -> SabrFit:
    """Fit SABR's alpha, rho, nu (and beta if beta=None) to each expiry's smile.

    F and T have shape (e,) (or are scalars), one per expiry; vols has shape
    (e, s), with NaN for a missing quote (smiles may be ragged), and K (and
    weights) broadcast to it. vols are Black volatilities of the shifted
    forward F + shift, or normal volatilities if normal=True; the model is
    sabr_vol_shifted or sabr_normal_vol_shifted. shift (scalar or (e,)) lets
    negative rates in: F + shift and K + shift must be positive where quoted.
    beta is held at the value given, in [0, 1], or fitted with beta=None.
    bounds are (lower, upper) in the order (alpha, rho, nu[, beta]); by
    default alpha > 0, rho in [-0.9999, 0.9999], nu in [0, 10], beta in
    [0, 1]. initial, if given, is one point or one per expiry ((e, n)) within
    the bounds; by default a start is read off each smile's level, slope and
    curvature. Invalid input raises ValueError naming it. pandas in gives
    pandas out: with vols a DataFrame (expiries along its index) or F or T a
    Series, the result's arrays are Series over those labels.

    Each expiry is an independent bounded Levenberg-Marquardt fit of the
    weighted volatility errors with the exact Jacobian, the expiries in
    parallel, from the best three of 76 ranked starts about the automatic
    one, and from all of them while the best fit has failed, stopped on a
    bound or misses the quotes by more than 1 % of their level (long
    expiries with strong vol of vol have local minima far from the global
    one).
    Quotes where the expansion has no volatility are never fitted to: a
    trial point giving one is rejected, as is one where Hagan's expiry term
    at the money (its factor 1 + T(...)) is at most 2/3; there the smile has
    a twin, exact at beta = 1 (Black) or 0 (normal), with the term above
    2/3. success means that a convergence test held away from the bounds;
    message names the test, or why the fit stopped. A converged fit is still
    a local minimum where no start led to a better one: read rmse beside
    success. An expiry with fewer quotes than parameters is not fitted
    (NaN). Every expiry whose fit failed or ended on a bound says so and one
    RuntimeWarning lists them.
    """
    if beta is not None and not 0 <= beta <= 1:
        raise ValueError(f"beta must be in [0, 1], or None to fit it; got {beta!r}")
    names = ("alpha", "rho", "nu") if beta is not None else ("alpha", "rho", "nu", "beta")
    n = len(names)
    f, t, s, k, v, w = _quotes(F, K, T, vols, shift, weights)
    lower, upper = parameter_bounds(bounds, names,
                                    (DEFAULT_BOUNDS[0][:n], DEFAULT_BOUNDS[1][:n]))
    e = f.size
    counts = np.sum(w > 0, axis=1)
    fitted = counts >= n
    if initial is None:
        start = None  # read off each smile natively
    else:
        given = np.asarray(initial, dtype=np.float64)
        if (given.ndim not in (1, 2) or given.shape[-1] != n
                or (given.ndim == 2 and given.shape[0] != e)):
            raise ValueError(f"initial must hold {n} values in the order {names}, or one such "
                             f"row per expiry ({e}); got shape {given.shape}")
        start = np.broadcast_to(given, (e, n))
        outside = ~((lower <= start) & (start <= upper))
        if outside.any():
            row, col = np.argwhere(outside)[0]
            raise ValueError(f"initial {names[col]} must lie within its bounds "
                             f"[{float(lower[col])!r}, {float(upper[col])!r}]; "
                             f"got {float(start[row, col])!r}")
    x = np.full((e, n), np.nan)
    rmse = np.full(e, np.nan)
    max_error = np.full(e, np.nan)
    nfev = np.zeros(e, dtype=np.int64)
    iterations = np.zeros(e, dtype=np.int64)
    status = np.array(["too_few"] * e, dtype=object)
    if fitted.any():
        # Near a minimum the steps shrink quadratically where the quotes fit
        # exactly: after a step of 1e-10 of the parameters, the fit is far
        # closer than that.
        (x[fitted], nfev[fitted], iterations[fitted], status[fitted], rmse[fitted],
         max_error[fitted]) = sabr_fit(
            f[fitted], t[fitted], k[fitted], v[fitted], w[fitted],
            0.0 if beta is None else float(beta), beta is None, normal,
            None if start is None else np.ascontiguousarray(start[fitted]), lower, upper,
            ftol=1e-12, xtol=1e-10, gtol=1e-14, max_evaluations=500)
    betas = x[:, 3] if beta is None else np.where(fitted, float(beta), np.nan)
    fit_params = np.column_stack([x[:, 0], betas, x[:, 1], x[:, 2]])
    quoted = w > 0
    on_bound = tuple(tuple(name for name, hit in zip(names, row) if hit)
                     for row in ((x <= lower) | (x >= upper)).tolist())
    # Quotes the model fits exactly leave errors of a few ulps, which no step
    # can lower: the minimum, although the solver's tests cannot tell.
    rounding = fitted & (status == "no_progress") & (
        max_error <= _ROUNDING * np.nanmax(np.where(quoted, v, np.nan), axis=1, initial=0.0))
    status[rounding] = "rounding"
    converged = np.isin(status, _CONVERGED + ("rounding",))
    no_volatility = fitted & np.isnan(rmse)
    messages = tuple(
        f"fewer quotes ({count}) than parameters ({n})" if not was_fitted
        else "the model has no volatility at some quotes" if no_vol
        else _MESSAGES[name] for count, was_fitted, no_vol, name
        in zip(counts.tolist(), fitted.tolist(), no_volatility.tolist(), status.tolist()))
    success = converged & fitted & ~no_volatility & np.array([not b for b in on_bound], dtype=bool)
    result = SabrFit(fit_params[:, 0], fit_params[:, 1], fit_params[:, 2], fit_params[:, 3],
                     rmse, max_error, iterations, nfev, success, messages, on_bound, s, normal)
    if not success.all():
        failed = np.flatnonzero(~success)
        detail = "; ".join(f"expiry {i}: " + (f"ended on the bound of {', '.join(on_bound[i])}"
                                               if on_bound[i] and converged[i] else messages[i])
                           for i in failed[:5])
        more = f" and {failed.size - 5} more" if failed.size > 5 else ""
        warnings.warn(f"SABR fit failed or ended on a bound for {failed.size} of {e} expiries "
                      f"({detail}{more})", RuntimeWarning, stacklevel=2)
    return _labelled(result, _expiry_labels(vols, F, T))
