"""Drop-ins for statsmodels' ``RollingOLS`` and ``RollingWLS``.

Change the import and keep the code::

    # from statsmodels.regression.rolling import RollingOLS
    from cpp_core.regression import RollingOLS

The constructor, ``fit``'s arguments and the results' attributes, types and
labels are statsmodels'. Every window's numbers are that window's own
least-squares fit, whatever ``method`` asks for: statsmodels' default
``"inv"`` differences moving inner products, which drift over long series
and, with ``missing="skip"``, give wrong parameters for windows that follow
a missing row; these give what its ``"pinv"`` method gives for a
full-rank window. A window whose design is rank-deficient gets NaN (not
``"pinv"``'s minimum-norm answer). ``pvalues`` and ``f_pvalue`` need SciPy,
as statsmodels does; nothing else needs more than NumPy (and pandas for
pandas inputs).
"""

import functools
import importlib
from collections.abc import Callable
from typing import Any

import numpy as np
import numpy.typing as npt

from cpp_core import _lstsq, _native, _options, _panels

__all__ = ["RollingOLS", "RollingWLS", "RollingRegressionResults", "MissingDataError",
           "add_constant"]



class MissingDataError(Exception):
    """NaN in the data with missing="raise" (statsmodels' exception of the
    same name and base)."""


def add_constant(data: Any, prepend: bool = True) -> Any:
    """data (n values or an (n, k) array or DataFrame) with a column of ones
    named "const" first (or last, prepend=False), as statsmodels'
    ``add_constant`` adds it to data that has none."""
    pandas = _panels.pandas_module()
    if pandas is not None and isinstance(data, (pandas.Series, pandas.DataFrame)):
        frame = data.to_frame() if isinstance(data, pandas.Series) else data.copy()
        frame.insert(0 if prepend else frame.shape[1], "const", 1.0)
        return frame
    values = np.asarray(data, dtype=np.float64)
    columns = values[:, np.newaxis] if values.ndim == 1 else values
    ones = np.ones((columns.shape[0], 1))
    return np.hstack([ones, columns] if prepend else [columns, ones])


def _one_of(name: str, value: object, options: tuple[str, ...], lower: bool = True) -> str:
    """value among options, with statsmodels' checks and texts: its rolling
    models lower-case missing and method, but take cov_type as given."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string")
    chosen = value.lower() if lower else value
    if chosen not in options:
        raise ValueError(f"{name} must be one of: " + ", ".join(repr(o) for o in options))
    return chosen


def _special() -> Any:
    """scipy.special, for the t, normal and F tails (statsmodels' own
    dependency, imported only when p-values are asked for)."""
    return importlib.import_module("scipy.special")


def _is_pandas(value: object) -> bool:
    pandas = _panels.pandas_module()
    return pandas is not None and isinstance(value, (pandas.Series, pandas.DataFrame))


class RollingWLS:
    """Rolling (or expanding) weighted least squares, statsmodels' interface.

    Parameters
    ----------
    endog : array_like or pandas Series
        The n values of the response.
    exog : array_like or pandas DataFrame
        The (n, k) regressors (a 1-D array is one column); add a constant
        column for an intercept.
    window : int, optional
        Rows per window; None is every row (one fit, at the last row, or
        expanding windows with expanding=True).
    weights : array_like, optional
        n non-negative weights; None is ordinary least squares.
    min_nobs : int, optional
        Usable rows a window needs, from k to window; default k.
    missing : {"drop", "skip", "raise"}
        "drop" fits each window on its rows without NaN; "skip" gives NaN
        for a window holding one; "raise" raises MissingDataError.
    expanding : bool
        Fit the first rows on windows from row 0 once they hold min_nobs
        rows, then roll.
    """

    def __init__(self, endog: Any, exog: Any, window: int | None = None, *,
                 weights: Any = None, min_nobs: int | None = None, missing: str = "drop",
                 expanding: bool = False) -> None:
        rule, refuse_nan = _options.MISSING[
            _one_of("missing", missing, ("drop", "raise", "skip"))]
        self._endog_input, self._exog_input = endog, exog
        self._y = _lstsq.real_array("endog", endog, (1,))
        x = _lstsq.real_array("exog", exog, (1, 2))
        self._x = x[:, np.newaxis] if x.ndim == 1 else x
        n, k = self._x.shape
        if self._y.shape[0] != n:
            raise ValueError(f"endog has {self._y.shape[0]} rows and exog {n}: they must have "
                             "the same rows")
        window = _options.integer_like(window, "window", optional=True)
        min_nobs = _options.integer_like(min_nobs, "min_nobs", optional=True)
        self._window = n if window is None else window
        self._weights = None if weights is None else _lstsq.real_array("weights", weights, (1,))
        if self._weights is not None and self._weights.shape != (n,):
            raise ValueError(f"weights is required to have shape ({n},) but has shape "
                             f"{self._weights.shape}")
        if self._weights is not None and (self._weights < 0).any():
            raise ValueError("weights must not be negative")
        self._min_nobs = k if min_nobs is None else min_nobs
        if self._min_nobs < k or self._min_nobs > self._window:
            raise ValueError("min_nobs must be larger than the number of regressors in the "
                             "model and less than window")
        if refuse_nan and any(a is not None and np.isnan(a).any()
                                      for a in (self._y, self._x, self._weights)):
            raise MissingDataError("NaNs were encountered in the data")
        self._missing = rule
        self._expanding = bool(expanding)
        self.k_constant = 0
        self.const_idx: int | None = None
        self._find_constant()

    def _find_constant(self) -> None:
        """statsmodels' constant: the first column holding one nonzero value
        in every row (NaN rows aside)."""
        constant = _native.constant_column(self._x)
        if constant >= 0:
            self.k_constant, self.const_idx = 1, constant

    @property
    def exog_names(self) -> list[str]:
        """statsmodels' names: a DataFrame's columns, else x1, x2, … with
        the constant column "const"."""
        pandas = _panels.pandas_module()
        if pandas is not None and isinstance(self._exog_input, pandas.DataFrame):
            return list(self._exog_input.columns)
        if pandas is not None and isinstance(self._exog_input, pandas.Series):
            return [self._exog_input.name]
        names, number = [], 1
        for j in range(self._x.shape[1]):
            if j == self.const_idx:
                names.append("const")
            else:
                names.append(f"x{number}")
                number += 1
        return names

    def fit(self, method: str = "inv", cov_type: str = "nonrobust", cov_kwds: Any = None,
            reset: int | None = None, use_t: bool = False, params_only: bool = False
            ) -> "RollingRegressionResults":
        """Fits every window. `method` ("inv", "lstsq", "pinv") and `reset`
        are accepted for compatibility: every window is its own exact fit,
        so neither changes the numbers. cov_type "HCCM" is "HC0"."""
        _one_of("method", method, ("inv", "lstsq", "pinv"))
        covariance = _options.COVARIANCES[
            _one_of("cov_type", cov_type, ("nonrobust", "HCCM", "HC0"), lower=False)]
        reset = _options.integer_like(reset, "reset", optional=True)
        if reset is not None and reset < 1:
            raise ValueError("reset must be a positive integer")
        inputs = (self._y, self._x, self._weights)
        if params_only:
            return RollingRegressionResults(self, self._fit(inputs, covariance, ("params",)),
                                            use_t, cov_type, None)
        # The covariances (k² numbers a row) are fitted again if asked for,
        # from copies of the inputs as they are now: most uses read the
        # standard errors alone.
        store = self._fit(inputs, covariance, (
            "params", "bse", "tvalues", "ssr", "centered_tss", "uncentered_tss", "rsquared",
            "nobs"))
        copies = tuple(None if a is None else a.copy() for a in inputs)
        return RollingRegressionResults(self, store, use_t, cov_type,
                                        functools.partial(self._fit, copies, covariance, ("cov",)))

    def _fit(self, inputs: tuple[Any, ...], covariance: _native.Covariance,
             wanted: tuple[str, ...]) -> dict[str, npt.NDArray[Any]]:
        """The `wanted` per-row result arrays of every window's fit of
        inputs (y, x, weights)."""
        y, x, weights = inputs
        arrays, _ = _lstsq.fit(y[:, np.newaxis], x, weights, self._window, self._min_nobs,
                               self._expanding, self._missing, covariance, wanted)
        return {name: array[:, 0] for name, array in arrays.items()}


class RollingOLS(RollingWLS):
    """Rolling (or expanding) ordinary least squares, statsmodels' interface:
    RollingWLS without weights."""

    def __init__(self, endog: Any, exog: Any, window: int | None = None, *,
                 min_nobs: int | None = None, missing: str = "drop",
                 expanding: bool = False) -> None:
        super().__init__(endog, exog, window, weights=None, min_nobs=min_nobs, missing=missing,
                         expanding=expanding)


class RollingRegressionResults:
    """The per-row results of a rolling fit, with statsmodels' attributes,
    types and labels: pandas objects on the data's index when the data came
    in pandas, NumPy arrays otherwise (``pvalues``, ``centered_tss`` and
    ``uncentered_tss`` are arrays either way, as statsmodels gives them). A
    row without a fit holds NaN and nobs 0."""

    def __init__(self, model: RollingWLS, store: dict[str, npt.NDArray[Any]], use_t: bool,
                 cov_type: str,
                 fit_cov: Callable[[], dict[str, npt.NDArray[Any]]] | None) -> None:
        self.model = model
        self._store = store
        self.use_t = bool(use_t)
        self.cov_type = cov_type
        self.k_constant: int = model.k_constant
        self._k: int = int(model._x.shape[1])
        self._fit_cov = fit_cov  # None: a params_only fit

    def _field(self, name: str) -> npt.NDArray[Any]:
        """A stored result, made when first asked for: the covariances by a
        second fit, what a params_only fit left out as NaN (nobs 0)."""
        if name == "cov" and name not in self._store and self._fit_cov is not None:
            self._store.update(self._fit_cov())
        if name not in self._store:
            n, k = self._store["params"].shape
            shapes = {"bse": (n, k), "tvalues": (n, k), "cov": (n, k, k)}
            self._store[name] = (np.zeros(n, np.int64) if name == "nobs"
                                 else np.full(shapes.get(name, (n,)), np.nan))
        return self._store[name]

    @functools.cached_property
    def _nobs(self) -> npt.NDArray[np.int64]:
        fitted = ~np.isnan(self._store["params"][:, 0])
        return np.where(fitted, self._field("nobs"), 0).astype(np.int64)

    # Labels.
    def _index(self) -> Any:
        for data in (self.model._endog_input, self.model._exog_input):
            if _is_pandas(data):
                return data.index
        return None

    def _pandas_out(self) -> bool:
        return _is_pandas(self.model._endog_input) or _is_pandas(self.model._exog_input)

    def _per_row(self, values: npt.NDArray[Any]) -> Any:
        if not self._pandas_out():
            return values
        return _panels.pandas_module().Series(values, index=self._index())

    def _per_parameter(self, values: npt.NDArray[Any]) -> Any:
        if not self._pandas_out():
            return values
        return _panels.pandas_module().DataFrame(values, index=self._index(), columns=self.model.exog_names)

    # Parameters and their inference.
    @functools.cached_property
    def params(self) -> Any:
        return self._per_parameter(self._store["params"])

    @functools.cached_property
    def bse(self) -> Any:
        return self._per_parameter(self._field("bse"))

    @functools.cached_property
    def tvalues(self) -> Any:
        return self._per_parameter(self._field("tvalues"))

    @functools.cached_property
    def pvalues(self) -> npt.NDArray[np.float64]:
        """Two-sided, from Student's t with df_resid degrees of freedom
        (use_t) or the normal distribution."""
        t = np.abs(self._field("tvalues"))
        if self.use_t:
            df = self._df_resid()[:, np.newaxis].astype(np.float64)
            with np.errstate(invalid="ignore"):
                return np.asarray(2.0 * _special().stdtr(df, -t), dtype=np.float64)
        return np.asarray(_special().erfc(t / np.sqrt(2.0)), dtype=np.float64)

    def cov_params(self) -> Any:
        """Each row's covariance of the parameters: (n, k, k), or a DataFrame
        indexed by (row label, parameter name)."""
        cov = self._field("cov")
        if not self._pandas_out():
            return cov
        pandas = _panels.pandas_module()
        names = self.model.exog_names
        index = pandas.MultiIndex.from_product([self._index(), names])
        return pandas.DataFrame(cov.reshape(-1, self._k), index=index, columns=names)

    # Sums of squares and their ratios.
    def _df_resid(self) -> npt.NDArray[np.int64]:
        return self._nobs - self._k

    @property
    def df_model(self) -> int:
        return self._k - self.k_constant

    @functools.cached_property
    def df_resid(self) -> Any:
        return self._per_row(self._df_resid())

    @functools.cached_property
    def nobs(self) -> Any:
        return self._per_row(self._nobs)

    @functools.cached_property
    def ssr(self) -> Any:
        return self._per_row(self._field("ssr"))

    @property
    def centered_tss(self) -> npt.NDArray[np.float64]:
        return self._field("centered_tss")

    @property
    def uncentered_tss(self) -> npt.NDArray[np.float64]:
        return self._field("uncentered_tss")

    def _tss(self) -> npt.NDArray[np.float64]:
        return self.centered_tss if self.k_constant else self.uncentered_tss

    def _ess(self) -> npt.NDArray[np.float64]:
        return np.asarray(self._tss() - self._field("ssr"), dtype=np.float64)

    @functools.cached_property
    def ess(self) -> Any:
        return self._per_row(self._ess())

    @functools.cached_property
    def rsquared(self) -> Any:
        return self._per_row(self._field("rsquared"))

    @functools.cached_property
    def rsquared_adj(self) -> Any:
        with np.errstate(divide="ignore", invalid="ignore"):
            scale = (self._nobs - self.k_constant) / self._df_resid()
            return self._per_row(1.0 - scale * (1.0 - self._field("rsquared")))

    def _mse_resid(self) -> npt.NDArray[np.float64]:
        with np.errstate(divide="ignore", invalid="ignore"):
            return np.asarray(self._field("ssr") / self._df_resid(), dtype=np.float64)

    def _mse_model(self) -> npt.NDArray[np.float64]:
        """ess / df_model; NaN for a model of the constant alone, as
        statsmodels gives."""
        if self.df_model == 0:
            return np.full(len(self._nobs), np.nan)
        return np.asarray(self._ess() / self.df_model, dtype=np.float64)

    @functools.cached_property
    def mse_resid(self) -> Any:
        return self._per_row(self._mse_resid())

    @functools.cached_property
    def mse_model(self) -> Any:
        return self._per_row(self._mse_model())

    @functools.cached_property
    def mse_total(self) -> Any:
        with np.errstate(divide="ignore", invalid="ignore"):
            return self._per_row(self._tss() / (self._nobs - self.k_constant))

    # Likelihood and tests.
    def _llf(self) -> npt.NDArray[np.float64]:
        """The Gaussian log-likelihood of WLS: -n/2·(log(2π·ssr/n) + 1) plus
        half the sum of the window's log weights."""
        n = self._nobs.astype(np.float64)
        with np.errstate(divide="ignore", invalid="ignore"):
            llf = -n / 2.0 * (np.log(2.0 * np.pi * self._field("ssr") / n) + 1.0)
        if self.model._weights is not None:
            llf = llf + 0.5 * self._window_log_weights()
        return np.asarray(llf, dtype=np.float64)

    def _window_log_weights(self) -> npt.NDArray[np.float64]:
        """Each window's sum of log weights over its usable rows."""
        model = self.model
        weights = model._weights
        assert weights is not None
        usable = (np.isfinite(model._y) & np.isfinite(model._x).all(axis=1)
                  & np.isfinite(weights))
        with np.errstate(divide="ignore"):
            logs = np.where(usable, np.log(np.where(usable, weights, 1.0)), 0.0)
        n = len(logs)
        # Each window summed from its own rows: a running sum's differences
        # would carry the whole series' rounding.
        padded = np.concatenate([np.zeros(min(model._window, n) - 1), logs])
        windows = np.lib.stride_tricks.sliding_window_view(padded, min(model._window, n))
        return np.asarray(windows.sum(axis=1), dtype=np.float64)

    @functools.cached_property
    def llf(self) -> Any:
        return self._per_row(self._llf())

    @functools.cached_property
    def aic(self) -> Any:
        return self._per_row(-2.0 * self._llf() + 2.0 * (self.df_model + self.k_constant))

    @functools.cached_property
    def bic(self) -> Any:
        k = self.df_model + self.k_constant
        with np.errstate(divide="ignore"):
            return self._per_row(-2.0 * self._llf() + np.log(self._nobs) * k)

    def _fvalue(self) -> npt.NDArray[np.float64]:
        """The Wald F statistic that every parameter but the constant is 0:
        mse_model / mse_resid for the nonrobust covariance."""
        if self.cov_type == "nonrobust":
            with np.errstate(divide="ignore", invalid="ignore"):
                return np.asarray(self._mse_model() / self._mse_resid(), dtype=np.float64)
        keep = [j for j in range(self._k) if j != self.model.const_idx]
        params = self._store["params"][:, keep]
        cov = self._field("cov")[:, keep][:, :, keep]
        fvalue = np.full(len(params), np.nan)
        rows = np.flatnonzero(np.isfinite(cov).all(axis=(1, 2)) & np.isfinite(params).all(axis=1))
        if rows.size and keep:
            solved = np.linalg.solve(cov[rows], params[rows][:, :, np.newaxis])[:, :, 0]
            fvalue[rows] = (params[rows] * solved).sum(axis=1) / len(keep)
        return fvalue

    @functools.cached_property
    def fvalue(self) -> Any:
        return self._per_row(self._fvalue())

    @functools.cached_property
    def f_pvalue(self) -> Any:
        with np.errstate(invalid="ignore"):
            p = _special().fdtrc(float(self.df_model), self._df_resid().astype(np.float64),
                                    self._fvalue())
        return self._per_row(np.asarray(p, dtype=np.float64))
