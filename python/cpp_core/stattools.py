"""statsmodels' ``adfuller`` and ``kpss`` with statsmodels' numbers, many times faster.

Change one import line and keep every result::

    from cpp_core.stattools import adfuller, kpss

The arguments, defaults, accepted values, return shapes, warnings and errors
are those of ``statsmodels.tsa.stattools`` (the plain-tuple results of its
0.14 releases); statsmodels itself is not needed.
"""

import warnings
from dataclasses import dataclass

import numpy as np

from cpp_core import _native

__all__ = ["AutolagFit", "InterpolationWarning", "ResultsStore", "adfuller", "kpss"]


class InterpolationWarning(UserWarning):
    """A KPSS statistic beyond the ends of the critical-value table: the
    p-value returned is the table's end value, the true one lies beyond it."""


class ResultsStore:
    """The attributes of a test that statsmodels returns with ``store=True``."""

    def __init__(self, **attributes):
        self.__dict__.update(attributes)

    def __str__(self):
        return self.__dict__.get("_str", type(self).__name__)


@dataclass(frozen=True)
class AutolagFit:
    """One candidate of adfuller's lag search, fitted on the sample common to
    all candidates: what the search compares."""

    aic: float
    bic: float
    last_tvalue: float  # t-statistic of the last regressor (the lagged level at lag 0)
    ssr: float
    nobs: int
    rank: int  # regressors the criteria count, deterministic terms included


_INTEGER_LIKE = "must be integer_like (int or np.integer, but not bool or timedelta64)"
_KPSS_TABLE_P_VALUES = (0.10, 0.05, 0.025, 0.01)
_KPSS_CRITICAL_VALUES = {
    "c": {"10%": 0.347, "5%": 0.463, "2.5%": 0.574, "1%": 0.739},
    "ct": {"10%": 0.119, "5%": 0.146, "2.5%": 0.176, "1%": 0.216},
}
_KPSS_OUTSIDE_TABLE = {
    direction: "The test statistic is outside of the range of p-values available in the look-up "
               f"table. The actual p-value is {direction} than the p-value returned."
    for direction in ("smaller", "greater")}
_ADF_TREND_TERMS = {"n": 0, "c": 1, "ct": 2, "ctt": 3}
_INT64_MAX = 2**63 - 1


def _integer(value, name, optional=False):
    """An int from an int, a NumPy integer, a whole float or a one-element
    array of one; None passes when optional. Anything else is a TypeError."""
    if value is None and optional:
        return None
    if callable(getattr(value, "squeeze", None)):
        value = value.squeeze()
    if not isinstance(value, (bool, np.bool_, np.timedelta64)):
        if isinstance(value, (int, np.integer)):
            return int(value)
        try:
            if value == value // 1:
                return int(value)
        except (TypeError, ValueError):
            pass
    raise TypeError(f"{name} {_INTEGER_LIKE}" + (" or None" if optional else ""))


def _option(value, name, options, optional=False):
    """`value` lower-cased if it is one of `options` (None passes when optional)."""
    if value is None and optional:
        return None
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string" + (" or None" if optional else ""))
    lowered = value.lower()
    if lowered not in options:
        listed = ", ".join(repr(option) for option in options)
        raise ValueError(("If not None, " if optional else "") + f"{name} must be one of: {listed}")
    return lowered


def _series(x, squeeze):
    """x as float64 with one dimension: a scalar is a series of one value; with
    `squeeze`, trailing axes of length one are dropped."""
    array = np.require(x, np.float64, "A")  # whole doubles: a copy where unaligned
    if array.ndim == 0:
        return array.reshape(1)
    if squeeze and array.ndim > 1 and all(size == 1 for size in array.shape[1:]):
        return array.reshape(array.shape[0])
    if array.ndim != 1:
        raise ValueError(f"x is required to have ndim 1 but has ndim {array.ndim}")
    return array


def _adfuller_options(maxlag, regression, autolag):
    """(maxlag, regression, autolag) checked and lower-cased as statsmodels does."""
    maxlag = _integer(maxlag, "maxlag", optional=True)
    if maxlag is not None and maxlag < 0:
        raise ValueError(f"maxlag must be at least 0, got {maxlag}")
    return (maxlag, _option(regression, "regression", ("c", "ct", "ctt", "n")),
            _option(autolag, "autolag", ("aic", "bic", "t-stat"), optional=True))


def _check_kpss_lags(lags, n):
    """lags, if below the n observations: statsmodels' ValueError otherwise."""
    if lags >= n:
        raise ValueError(f"lags ({lags}) must be < number of observations ({n})")
    return lags


def _kpss_options(regression, nlags):
    """(regression, lag rule, given lag count) checked as statsmodels does."""
    regression = _option(regression, "regression", ("c", "ct"))
    if isinstance(nlags, str):
        return regression, _option(nlags, "nlags", ("auto", "legacy")), 0
    if nlags is None:
        raise ValueError("None is not a valid value for nlags. nlags must be an integer, "
                         "'auto' or 'legacy'.")
    return regression, "given", _integer(nlags, "nlags")


def adfuller(x, maxlag=None, regression="c", autolag="AIC", store=False, regresults=False):
    """Augmented Dickey-Fuller unit root test, as statsmodels computes it.

    Parameters
    ----------
    x : array_like, 1d
        The series (a trailing axis of length one is dropped).
    maxlag : int, optional
        The largest number of lagged differences; by default
        ``ceil(12 * (nobs / 100) ** (1 / 4))``, within ``nobs // 2 - ntrend - 1``.
    regression : {"c", "ct", "ctt", "n"}
        Deterministic terms: constant, constant and trend, constant, trend and
        trend squared, or none.
    autolag : {"AIC", "BIC", "t-stat", None}
        How the number of lags is chosen among 0 … maxlag: the smallest
        information criterion on the sample common to all candidates, or going
        down from maxlag to the first lag whose t-statistic is significant at
        5 %; None uses maxlag. The chosen lag is refitted on its own sample.
    store : bool
        Return a ResultsStore instead of the used lag, nobs and criterion.
    regresults : bool
        Also keep the lag search's candidates (``autolag_results``, keyed by
        the number of regressors as in statsmodels); implies `store`.

    Returns
    -------
    adfstat : float
    pvalue : float
        MacKinnon's (1994) approximate p-value.
    usedlag : int
    nobs : int
        Observations of the final regression.
    critvalues : dict
        MacKinnon's (2010) critical values at "1%", "5%" and "10%".
    icbest : float
        The best criterion (|t| of the last lag under "t-stat"); not returned
        when autolag is None.
    resstore : ResultsStore
        With `store`, in place of usedlag, nobs and icbest: maxlag, usedlag,
        adfstat, critvalues, nobs, icbest, H0, HA (and autolag_results). There
        is no ``resols`` regression result.

    Raises
    ------
    ValueError
        For a series that is not one-dimensional, empty, constant or not
        finite, a maxlag the sample cannot carry, or an unknown option.
    TypeError
        For an option of the wrong type.
    """
    array = _series(x, squeeze=True)
    maxlag, regression, autolag = _adfuller_options(maxlag, regression, autolag)
    if maxlag is not None:
        # Beyond the 64-bit range a count is too large for any sample: the
        # kernel refuses it all the same, with the same message.
        maxlag = min(maxlag, _INT64_MAX)
    store = bool(store) or bool(regresults)
    stat, pvalue, usedlag, nobs, critical, icbest, largest, candidates = _native.adfuller(
        array, regression, maxlag, autolag, bool(regresults))
    critvalues = {"1%": np.float64(critical[0]), "5%": np.float64(critical[1]),
                  "10%": np.float64(critical[2])}
    if not store:
        if autolag is None:
            return stat, pvalue, usedlag, nobs, critvalues
        return stat, pvalue, usedlag, nobs, critvalues, np.float64(icbest)
    resstore = ResultsStore(
        maxlag=largest, usedlag=usedlag, adfstat=stat, critvalues=critvalues, nobs=nobs,
        H0="The coefficient on the lagged level equals 1 - unit root",
        HA="The coefficient on the lagged level < 1 - stationary",
        icbest=None if autolag is None else np.float64(icbest),
        _str="Augmented Dickey-Fuller Test Results")
    if candidates is not None:
        first = _ADF_TREND_TERMS[regression] + 1  # the regressors of lag 0
        search_nobs = array.shape[0] - 1 - largest
        resstore.autolag_results = {
            first + lag: AutolagFit(aic, bic, last_t, ssr, search_nobs, rank)
            for lag, (aic, bic, last_t, ssr, rank) in enumerate(candidates)}
    return stat, pvalue, critvalues, resstore


def kpss(x, regression="c", nlags="auto", store=False):
    """Kwiatkowski-Phillips-Schmidt-Shin stationarity test, as statsmodels
    computes it.

    Parameters
    ----------
    x : array_like, 1d
        The series.
    regression : {"c", "ct"}
        Null hypothesis: stationary around a constant, or around a trend.
    nlags : {"auto", "legacy"} or int
        Bandwidth of the Newey-West long-run variance: the data-dependent
        choice of Hobijn, Franses and Ooms (1998), ``ceil(12 * (n / 100) **
        (1 / 4))``, or the given number (below n); the first two at most n - 1.
    store : bool
        Return a ResultsStore (lags, nobs, H0, HA) in place of the lags.

    Returns
    -------
    kpss_stat : float
    p_value : float
        Interpolated in Table 1 of Kwiatkowski et al. (1992), clipped to
        [0.01, 0.1] with an InterpolationWarning at either end.
    lags : int
        Not returned with `store`.
    crit : dict
        Critical values at "10%", "5%", "2.5%" and "1%".
    resstore : ResultsStore
        With `store` only.

    Raises
    ------
    ValueError
        For a series that is not one-dimensional, a given nlags of n or more,
        an automatic bandwidth that is undefined (a constant series, NaN or
        infinite values), or an unknown option.
    TypeError
        For an option of the wrong type.
    """
    array = _series(x, squeeze=False)
    regression, rule, given = _kpss_options(regression, nlags)
    if rule == "given":
        _check_kpss_lags(given, array.shape[0])
    # Every negative count means no lags; statsmodels reports it as given.
    stat, p_value, lags = _native.kpss(array, regression, rule, max(given, -1))
    if rule == "given":
        lags = given
    if p_value == _KPSS_TABLE_P_VALUES[-1]:
        warnings.warn(_KPSS_OUTSIDE_TABLE["smaller"], InterpolationWarning, stacklevel=2)
    elif p_value == _KPSS_TABLE_P_VALUES[0]:
        warnings.warn(_KPSS_OUTSIDE_TABLE["greater"], InterpolationWarning, stacklevel=2)
    crit = dict(_KPSS_CRITICAL_VALUES[regression])
    if store:
        level = "level" if regression == "c" else "trend"
        resstore = ResultsStore(lags=lags, nobs=array.shape[0],
                                H0=f"The series is {level} stationary",
                                HA=f"The series is not {level} stationary")
        return np.float64(stat), np.float64(p_value), crit, resstore
    return np.float64(stat), np.float64(p_value), lags, crit
