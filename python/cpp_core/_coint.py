"""A cointegration screen: the Engle-Granger test of many pairs of series in
one call, on every core."""

import importlib
import math
from typing import Any, NamedTuple, SupportsIndex

import numpy as np
import numpy.typing as npt

from cpp_core import _dask, _native, _options, _panels

# Pairs per dask task: enough work to hide a task's overhead and its own
# detrending of every series, few enough to spread over the workers.
_PAIRS_PER_TASK = 100_000


class CointPairsResult(NamedTuple):
    """One entry per tested pair: NumPy arrays, or pandas Series labelled by
    the two column names (y0, y1) when y was a DataFrame, or dask arrays.
    Each entry is ``cpp_core.stattools.coint(y[:, i], y[:, j], trend,
    maxlag=maxlag, autolag=autolag)`` to the bit."""

    i: Any
    """Index of the series regressed, y0."""
    j: Any
    """Index of the regressor, y1."""
    statistic: Any
    """ADF t-statistic of the cointegrating regression's residuals; NaN
    where the pair cannot be tested (see coint_pairs)."""
    p_value: Any
    """MacKinnon's (1994) p-value for two variables; NaN with the statistic."""
    lag: Any
    """Lag count chosen by the residuals' ADF test; -1 where not tested."""
    nobs: Any
    """Rows of the final ADF regression, n - 1 - lag; 0 where not tested."""
    hedge_ratio: Any
    """y1's coefficient in the cointegrating regression y0 ~ terms + b·y1."""
    intercept: Any
    """The regression's constant, at t = 0 with the trend numbered t = 1 … n
    (statsmodels' add_trend); 0.0 for trend "n"."""
    half_life: Any
    """-ln 2 / ln|φ| of the residuals' AR(1) fit u_t = φ·u_{t-1} (least
    squares, no constant): the steps in which a deviation's size halves; NaN
    where |φ| ≥ 1, which does not revert."""


def _pairs(pairs: npt.ArrayLike | None, count: int, both_orders: bool) -> npt.NDArray[np.int64]:
    """The (p, 2) pairs asked for, checked against `count` series."""
    if pairs is None:
        first, second = np.triu_indices(count, 1)
        unordered = np.stack([first, second], axis=1).astype(np.int64)
        if not both_orders:
            return unordered
        return np.stack([unordered, unordered[:, ::-1]], axis=1).reshape(-1, 2)
    if both_orders:
        raise ValueError("both_orders is for pairs=None; list both orders in pairs instead")
    chosen = np.asarray(pairs)
    if chosen.size == 0:
        chosen = chosen.reshape(0, 2)
    if chosen.dtype.kind not in "iu":
        raise TypeError(f"pairs must hold integers, not {chosen.dtype}")
    if chosen.ndim != 2 or chosen.shape[1] != 2:
        raise ValueError(f"pairs must have shape (p, 2), not {chosen.shape}")
    outside = (chosen < 0) | (chosen >= count)
    if outside.any():
        bad = chosen[outside][0]
        raise IndexError(f"pairs holds index {bad}, out of range for {count} series "
                         f"(accepted: 0 to {count - 1})")
    return chosen.astype(np.int64)


def _module(name: str) -> Any:
    """An optional dependency (dask, pandas), imported on first use."""
    return importlib.import_module(name)


def _screen(series: npt.NDArray[np.float64], pairs: npt.NDArray[np.int64], trend: _native.Trend,
            maxlag: int | None, rule: _native.LagRule) -> tuple[npt.NDArray[Any], ...]:
    return _native.coint_pairs(series, pairs, trend, maxlag, rule)


def _screen_block(series: npt.NDArray[np.float64], given: npt.NDArray[np.int64] | None,
                  both_orders: bool, start: int, stop: int, trend: _native.Trend,
                  maxlag: int | None, rule: _native.LagRule) -> tuple[npt.NDArray[Any], ...]:
    """Pairs start … stop - 1 of those asked for, with their indices: the
    given block, or, for every pair (given None), enumerated here, so that
    no list of millions of pairs travels with the task graph."""
    pairs = _pairs(None, series.shape[0], both_orders)[start:stop] if given is None else given
    return (pairs[:, 0], pairs[:, 1], *_screen(series, pairs, trend, maxlag, rule))


def _lazy_screen(series: Any, pairs: npt.NDArray[np.int64], every_pair: bool, both_orders: bool,
                 trend: _native.Trend, maxlag: int | None,
                 rule: _native.LagRule) -> tuple[Any, ...]:
    """The screen over a dask array of series (rows): the pair list cut into
    tasks, each reading the whole array."""
    da = _module("dask.array")
    _dask.whole_series_axis(series, 1)
    whole = series.rechunk({0: -1, 1: -1})
    blocks = max(1, math.ceil(len(pairs) / _PAIRS_PER_TASK))
    dtypes = [np.int64, np.int64, np.float64, np.float64, np.int64, np.int64, np.float64,
              np.float64, np.float64]
    fields: list[list[Any]] = [[] for _ in dtypes]
    screen = _module("dask.delayed").delayed(_screen_block, nout=len(dtypes), pure=True)
    bounds = np.linspace(0, len(pairs), blocks + 1).astype(np.int64)
    for start, stop in zip(bounds[:-1].tolist(), bounds[1:].tolist()):
        given = None if every_pair else pairs[start:stop]
        outputs = screen(whole, given, both_orders, start, stop, trend, maxlag, rule)
        for field, output, dtype in zip(fields, outputs, dtypes):
            field.append(da.from_delayed(output, (stop - start,), dtype=dtype))
    return tuple(da.concatenate(parts) for parts in fields)


def coint_pairs(y: Any, pairs: npt.ArrayLike | None = None, *, axis: SupportsIndex = 0,
                trend: str = "c", maxlag: int | None = None, autolag: str | None = "aic",
                both_orders: bool = False) -> CointPairsResult:
    """Engle-Granger cointegration test of many pairs of series: a pairs
    trading screen.

    Pair (i, j) regresses series i (y0) on series j (y1) and the trend
    terms and tests the residuals for a unit root, as
    ``cpp_core.stattools.coint(y0, y1, trend, maxlag=maxlag,
    autolag=autolag)`` does, to the bit. Each series is detrended once for
    all its pairs; the pairs run in parallel with the interpreter lock
    released, and the results do not depend on the thread count. Memory is
    the data plus twice its size and the results: linear in the pairs.

    Parameters
    ----------
    y : 2-D array_like, pandas DataFrame or dask array
        m series of n values, time along `axis` (a price DataFrame as it
        comes, one column per asset). A dask array gives dask arrays; its
        time axis must lie in one chunk, and the pair list is cut into tasks
        that each read the whole array.
    pairs : (p, 2) integer array_like, optional
        The (i, j) pairs to test, indices of series from 0 to m - 1. By
        default every unordered pair i < j, in the order of
        ``np.triu_indices(m, 1)``.
    axis : int
        The time axis, 0 (rows, as in pandas) by default.
    trend : {"c", "n", "ct", "ctt"}
        Terms of the cointegrating regression, as coint's.
    maxlag : int, optional
        Largest lag of the residuals' ADF test; by default
        ``ceil(12 * (n / 100) ** (1 / 4))`` within ``n // 2 - 1``.
    autolag : {"aic", "bic", "t-stat", None}
        The ADF test's lag search.
    both_orders : bool
        With pairs=None, test (i, j) and (j, i) for every i < j, one after
        the other (Engle-Granger depends on the order).

    Returns
    -------
    CointPairsResult
        One entry per pair. A pair that cannot be tested gets NaN numbers,
        lag -1 and nobs 0, without stopping the others: a series with a NaN
        or infinite value, a sample too short for the lags (fewer than 2
        values, or maxlag ≥ n // 2), and an exact fit (i == j, a constant
        or otherwise collinear pair), which coint answers with NaN too.

    Raises
    ------
    IndexError
        For a pair index out of range.
    ValueError
        For y not 2-D, pairs not of shape (p, 2), or an unknown option.
    TypeError
        For pairs not of integers, or an option of the wrong type.
    """
    terms, largest, rule = _options.coint_options(trend, maxlag, autolag)
    values = _panels.real("y", y)
    if values.ndim != 2:
        raise ValueError(f"y must be 2-D, m series along the axis other than {axis}, "
                         f"not {values.ndim}-D")
    time_axis = _options.axis(axis, 2)
    labels = _panels.series_labels(y, time_axis)
    series = values.T if time_axis == 0 else values  # one series per row
    chosen = _pairs(pairs, series.shape[0], bool(both_orders))
    if _dask.is_dask_array(series):
        return CointPairsResult(*_lazy_screen(series, chosen, pairs is None, bool(both_orders),
                                              terms, largest, rule))
    arrays = _screen(series, chosen, terms, largest, rule)
    result = CointPairsResult(chosen[:, 0], chosen[:, 1], *arrays)
    if labels is None:
        return result
    pd = _module("pandas")
    index = pd.MultiIndex.from_arrays([labels[chosen[:, 0]], labels[chosen[:, 1]]],
                                      names=["y0", "y1"])
    return CointPairsResult(*(pd.Series(field, index=index, name=name)
                         for name, field in zip(CointPairsResult._fields, result)))
