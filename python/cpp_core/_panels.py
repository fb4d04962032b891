"""Unit-root and stationarity tests over every series of an array, and rolling
least squares of many columns against shared regressors, on every core."""

import operator
from collections.abc import Callable, Sequence
from typing import Any, NamedTuple, SupportsIndex

import numpy as np
import numpy.typing as npt

from cpp_core import _dask, _native, stattools


_TERMS = {"n": 0, "c": 1, "ct": 2}
_METHODS = ("fast", "statsmodels")
_INT_MAX = 2**31 - 1


class AdfResult(NamedTuple):
    """ADF results: arrays over the axes other than the series axis (0-d for
    a single series)."""

    statistic: npt.NDArray[np.float64]
    """t-statistic of the lagged level at the selected lag; 0.0 when no lag
    count could be fitted; NaN for a series too short or that cannot be
    tested (empty, constant, or with a NaN or infinite value)."""
    p_value: npt.NDArray[np.float64]
    """Step p-value from the asymptotic 1 %, 5 % and 10 % critical values;
    NaN where the statistic is NaN."""
    lag: npt.NDArray[np.int64]
    """Lag count selected by Akaike's criterion; -1 when none was (too short,
    untestable, or every candidate singular)."""
    criterion: npt.NDArray[np.float64]
    """Akaike criterion of the selected lag, less the constant m·(1 + ln 2π);
    1e9 when none was selected, NaN for a series too short or untestable."""
    nobs: npt.NDArray[np.int64]
    """Observations in the common sample of every lag count; 0 for a series
    too short or untestable."""


class KpssResult(NamedTuple):
    """KPSS results: arrays over the axes other than the series axis (0-d for
    a single series), and the lag count."""

    statistic: npt.NDArray[np.float64]
    """The statistic; NaN where it is undefined or the series cannot be
    tested (empty, constant, or with a NaN or infinite value)."""
    p_value: npt.NDArray[np.float64]
    """Step p-value from the asymptotic 1 %, 5 % and 10 % critical values;
    NaN where the statistic is NaN."""
    lags: int | npt.NDArray[np.int64]
    """Lag count of the Bartlett long-run variance. The fast test's is one
    int for the whole panel, set by nlags and the series' length alone: an
    untestable series is marked by its NaN statistic, not here. With
    method="statsmodels", an array of each series' count, -1 for a series
    not tested."""


class RollingOlsResult(NamedTuple):
    """Per-row results of the rolling fit, each shaped like y; NaN where a
    row has no fit."""

    alpha: npt.NDArray[np.float64]
    """Intercept of the window's fit."""
    beta_x1: npt.NDArray[np.float64]
    """Coefficient of x1 (``_cpp_core``'s "beta_B")."""
    beta_x2: npt.NDArray[np.float64]
    """Coefficient of x2 (``_cpp_core``'s "beta_Index")."""
    r2: npt.NDArray[np.float64]
    """Coefficient of determination; NaN where the row itself is unusable."""
    yhat: npt.NDArray[np.float64]
    """Fitted value at the row; NaN where the row itself is unusable."""


def _terms(regression: str) -> int:
    try:
        return _TERMS[regression]
    except (KeyError, TypeError):
        raise ValueError(f"regression must be 'c', 'ct' or 'n', not {regression!r}") from None


def _count(name: str, value: SupportsIndex, least: int) -> int:
    """value as an int from least to _INT_MAX: a TypeError for what is not an
    integer (bools included), a ValueError naming the range otherwise."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not {value!r}")
    count = operator.index(value)
    if not least <= count <= _INT_MAX:
        raise ValueError(f"{name} must be an integer from {least} to {_INT_MAX}, not {count}")
    return count


def _axis(axis: SupportsIndex, ndim: int) -> int:
    """axis in 0 .. ndim - 1, checked as NumPy checks it (an AxisError out of
    range, a TypeError for what is not an integer), for NumPy and dask alike."""
    index = operator.index(axis)
    if not -ndim <= index < ndim:
        raise np.exceptions.AxisError(index, ndim)
    return index % ndim


def _method(method: str) -> str:
    if method not in _METHODS:
        raise ValueError(f"method must be 'fast' or 'statsmodels', not {method!r}")
    return method


def _real(name: str, values: npt.ArrayLike) -> Any:
    """values as an aligned float64 NumPy array (a copy where they are not
    aligned: the kernels read whole doubles), or the dask array they are.
    Complex values are refused: converting them would keep their real parts."""
    array: Any = values if _dask.is_dask_array(values) else np.asarray(values)
    if array.dtype.kind == "c":
        raise TypeError(f"{name} must hold real numbers, not {array.dtype}")
    return array if _dask.is_dask_array(array) else np.require(array, np.float64, "A")


def _over_series(test: Callable[[npt.NDArray[np.float64]], _dask.Result],
                 result_type: type[_dask.Result], y: Any, axis: int, dtypes: list[type],
                 scalars: dict[str, Any] | None = None) -> _dask.Result:
    """test (a native panel over the last axis) applied to the series of y
    along axis: at once for a NumPy array, lazily per chunk for a dask one."""
    if _dask.is_dask_array(y):
        return _dask.map_series(test, result_type, y, axis, dtypes, scalars)
    return test(np.moveaxis(y, axis, -1))


def adf(y: npt.ArrayLike, max_lag: int | None, regression: str = "c", axis: int = -1, *,
        method: str = "fast", autolag: str | None = "AIC") -> AdfResult:
    """Augmented Dickey-Fuller unit-root test of every series along `axis`.

    For each series, the test regression is fitted for every lag count from
    `max_lag` down to 0 on one common sample, and the lag count with the
    smallest Akaike criterion is kept (ties keep the larger). Each testable
    series' numbers are bit for bit those of ``_cpp_core.fast_adf`` on it.
    Strided series are read in place; the series run in parallel with the
    interpreter lock released.

    Parameters
    ----------
    y : array_like or dask array
        Series along `axis`, any other axes: real numbers, read as float64
        (other real dtypes are converted, longdouble rounded; complex is a
        TypeError). A dask array, whose `axis` must lie in one chunk, gives
        a result of dask arrays, one task per chunk.
    max_lag : int
        Largest number of lagged differences, from 0 to 2**31 - 1.
    regression : {"c", "ct", "n"}
        Deterministic terms: a constant, a constant and a linear trend, or
        none.
    axis : int
        The axis along which the series run, checked as NumPy checks axes.
    method : {"fast", "statsmodels"}
        "statsmodels" runs ``cpp_core.stattools.adfuller(series, max_lag,
        regression, autolag)`` on every series instead, to the bit: max_lag
        may be None (its default), regression may also be "ctt", the lag
        search follows `autolag` ("AIC", "BIC", "t-stat" or None) and the
        chosen lag is refitted on its own sample; the p-value is MacKinnon's,
        the criterion adfuller's best one (NaN for autolag None) and nobs the
        final regression's.
    autolag : {"AIC", "BIC", "t-stat", None}
        The lag search of method "statsmodels"; the fast test always takes
        Akaike's criterion.

    Returns
    -------
    AdfResult
        Arrays over the other axes. A series that cannot be tested (empty,
        constant, or with a NaN or infinite value) gets NaN statistic,
        p-value and criterion, lag -1 and nobs 0, with either method; so
        does one too short for the lags (fast: fewer than max_lag + 2 values,
        or fewer than 5 rows in the common sample; "statsmodels": what
        adfuller refuses). Such series do not stop the others.
    """
    values = _real("y", y)
    axis = _axis(axis, values.ndim)
    if _method(method) == "statsmodels":
        maxlag, regression, rule = stattools._adfuller_options(max_lag, regression, autolag)
        if maxlag is not None:
            _count("max_lag", maxlag, 0)

        def test(series: npt.NDArray[np.float64]) -> AdfResult:
            return AdfResult(*_native.adfuller_panel(series, regression, maxlag, rule))
    else:
        if autolag != "AIC":
            raise ValueError("autolag is for method='statsmodels'; the fast test always takes "
                             "Akaike's criterion")
        if max_lag is None:
            raise TypeError("max_lag must be an integer; None (statsmodels' default) is for "
                            "method='statsmodels'")
        terms = _terms(regression)
        lags = _count("max_lag", max_lag, 0)

        def test(series: npt.NDArray[np.float64]) -> AdfResult:
            return AdfResult(*_native.adf_panel(series, lags, terms))
    return _over_series(test, AdfResult, values, axis,
                        [np.float64, np.float64, np.int64, np.float64, np.int64])


def kpss(y: npt.ArrayLike, regression: str = "c", nlags: str | int = "auto",
         axis: int = -1, *, method: str = "fast") -> KpssResult:
    """KPSS stationarity test of every series along `axis`.

    Each testable series' numbers are bit for bit those of
    ``_cpp_core.fast_kpss`` on it. Strided series are read in place; the
    series run in parallel with the interpreter lock released.

    Parameters
    ----------
    y : array_like or dask array
        Series along `axis`, any other axes: real numbers, read as float64
        (other real dtypes are converted, longdouble rounded; complex is a
        TypeError). A dask array, whose `axis` must lie in one chunk, gives
        a result of dask arrays, one task per chunk.
    regression : {"c", "ct", "n"}
        Stationarity around a level, around a linear trend, or of the series
        as it is.
    nlags : {"auto", "legacy"} or int
        Lag count of the long-run variance: ceil(12·(n/100)^(1/4)) for
        "auto" and "legacy", or a count from 0 to n - 1 (a ValueError
        otherwise, as statsmodels raises).
    axis : int
        The axis along which the series run, checked as NumPy checks axes.
    method : {"fast", "statsmodels"}
        "statsmodels" runs ``cpp_core.stattools.kpss(series, regression,
        nlags)`` on every series instead, to the bit: "auto" is then Hobijn,
        Franses and Ooms' data-dependent bandwidth, so `lags` is an array of
        each series' count, and the p-value is interpolated in the table
        (clipped to [0.01, 0.1], without a warning). A series whose automatic
        bandwidth is undefined gets NaN and lags -1; a given nlags may also
        be negative (no lags), as statsmodels allows.

    Returns
    -------
    KpssResult
        Statistic and p-value arrays over the other axes, and the lag count.
        A series that cannot be tested (empty, constant, or with a NaN or
        infinite value) gets NaN statistic and p-value with either method;
        with "statsmodels" its lags are -1, while the fast method's `lags`
        stays the one count of the whole panel.
    """
    values = _real("y", y)
    axis = _axis(axis, values.ndim)
    length = values.shape[axis]
    if _method(method) == "statsmodels":
        options = stattools._kpss_options(regression, nlags)
        if options[1] == "given":
            stattools._check_kpss_lags(options[2], length)

        def test(series: npt.NDArray[np.float64]) -> KpssResult:
            return KpssResult(*_native.kpss_stattools_panel(series, options[0], options[1],
                                                            max(options[2], -1)))
        return _over_series(test, KpssResult, values, axis, [np.float64, np.float64, np.int64])
    terms = _terms(regression)
    if isinstance(nlags, str):
        if nlags not in ("auto", "legacy"):
            raise ValueError(f"nlags must be 'auto', 'legacy' or an integer, not {nlags!r}")
        lags = None
    else:
        lags = stattools._check_kpss_lags(_count("nlags", nlags, 0), length)

    def fast(series: npt.NDArray[np.float64]) -> KpssResult:
        return KpssResult(*_native.kpss_panel(series, terms, lags))
    # The lag count depends on the series' length alone: a panel of no
    # series gives it for the dask result, known before any chunk runs.
    same_lags = fast(np.empty((0, length))).lags
    return _over_series(fast, KpssResult, values, axis, [np.float64, np.float64],
                        scalars={"lags": same_lags})


def _outputs(out: Sequence[npt.NDArray[np.float64]] | None, shape: tuple[int, ...],
             inputs: tuple[npt.NDArray[np.float64], ...]) -> list[npt.NDArray[np.float64]]:
    """The result arrays: out's after checks, or new ones whose columns are
    contiguous (the order in which they are written)."""
    if out is None:
        return [np.empty(shape, order="F") for _ in RollingOlsResult._fields]
    arrays = list(out)
    if len(arrays) != len(RollingOlsResult._fields):
        raise ValueError("out must hold five arrays: alpha, beta_x1, beta_x2, r2, yhat")
    for i, array in enumerate(arrays):
        if not (isinstance(array, np.ndarray) and array.dtype == np.float64
                and array.shape == shape and array.flags.writeable and array.flags.aligned):
            raise ValueError(f"each array of out must be an aligned, writeable float64 array of "
                             f"shape {shape}")
        # By the bytes each touches, so that interleaved views of one buffer
        # that never meet are accepted.
        if _overlaps_itself(array) or any(np.shares_memory(array, other)
                                           for other in (*inputs, *arrays[:i])):
            raise ValueError("the arrays of out must not overlap themselves, each other or "
                             "the inputs")
    return arrays


def _overlaps_itself(array: npt.NDArray[np.float64]) -> bool:
    """Whether two elements of a 1-D or 2-D array share a byte: whether some
    step (di, dj) other than (0, 0) within its shape moves the address by
    less than an element, |di·s0 + dj·s1| < itemsize. NumPy has no public
    test of this."""
    (n, m), (s0, s1) = (array.shape + (1,))[:2], (array.strides + (0,))[:2]
    if n > m:  # scan the shorter axis
        n, m, s0, s1 = m, n, s1, s0
    if n == 0:
        return False
    size = array.itemsize
    if m > 1 and abs(s1) < size:  # di = 0
        return True
    if n < 2:
        return False
    offsets = np.arange(1, n, dtype=np.int64) * s0  # di = 1 .. n - 1; -di mirrors them
    if s1 == 0:
        return bool((np.abs(offsets) < size).any())
    # |offset + dj·s1| is convex in dj: its least value over the integers in
    # range is at one of the two integers around -offset / s1, clipped.
    nearest = np.floor_divide(-offsets, s1)
    return any(bool((np.abs(offsets + np.clip(nearest + k, 1 - m, m - 1) * s1) < size).any())
               for k in (0, 1))


def rolling_ols(y: npt.ArrayLike, x1: npt.ArrayLike, x2: npt.ArrayLike, window: int, min_obs: int,
                ridge_lambda: float = 0.0, out: Sequence[npt.NDArray[np.float64]] | None = None
                ) -> RollingOlsResult:
    """Rolling least squares of every column of y on an intercept, x1 and x2.

    At every row t, each column is fitted over the rows t - window + 1 .. t
    whose y, x1 and x2 values are all finite; a window needs max(min_obs, 3)
    of them. Column j is bit for bit ``_cpp_core.rolling_ols(y[:, j], x1,
    x2, window, min_obs, ridge_lambda)``. The sums of the regressors alone
    are formed once for all columns whose window has the same usable rows.

    Parameters
    ----------
    y : array_like or dask array
        n values, or n rows of m columns (either memory order), read as
        float64 (other real dtypes are converted, longdouble rounded; complex
        is a TypeError). A dask array, whose rows must lie in one chunk,
        gives a result of dask arrays, one task per chunk of columns.
    x1, x2 : array_like
        The shared regressors, n values each.
    window : int
        Rows per window, an integer in the C int range.
    min_obs : int
        Usable rows a window needs, an integer in the C int range; below 3
        acts as 3.
    ridge_lambda : float
        Added to all three diagonal entries of the normal matrix when
        greater than 0.
    out : RollingOlsResult or sequence of five arrays, optional
        Float64 arrays shaped like y to write the results into, for reuse
        across calls; returned filled. Any layout is accepted, views into
        one buffer included, as long as no two elements of the five arrays
        and the inputs share memory (a zero stride, say, is refused);
        arrays whose columns are contiguous (Fortran order) are written
        fastest.

    Returns
    -------
    RollingOlsResult
        alpha, beta_x1, beta_x2, r2 and yhat, each shaped like y and
        allocated in Fortran order (each column contiguous) unless `out` is
        given.
    """
    if _dask.is_dask_array(y):
        if out is not None:
            raise ValueError("out= is for NumPy arrays; a dask array's results are new arrays")
        _real("y", y)
        regressors = (_real("x1", x1), _real("x2", x2))
        return _dask.map_columns(
            lambda block, first, second: rolling_ols(block, first, second, window, min_obs,
                                                     ridge_lambda), RollingOlsResult, y,
            regressors)
    values, first, second = (_real(name, v) for name, v in (("y", y), ("x1", x1), ("x2", x2)))
    if values.ndim not in (1, 2):
        raise ValueError(f"y must have one or two dimensions, not {values.ndim}")
    if first.shape != values.shape[:1] or second.shape != values.shape[:1]:
        raise ValueError(f"x1 and x2 must be one-dimensional with y's {values.shape[0]} rows")
    rows = _count("window", window, -_INT_MAX - 1)
    least = _count("min_obs", min_obs, -_INT_MAX - 1)
    arrays = _outputs(out, values.shape, (values, first, second))
    # The native routine takes columns: a single series is one.
    columns = [a if a.ndim == 2 else a[:, np.newaxis] for a in (values, *arrays)]
    _native.rolling_ols_panel(columns[0], first, second, rows, least, float(ridge_lambda),
                              columns[1], columns[2], columns[3], columns[4], columns[5])
    return RollingOlsResult(*arrays)
