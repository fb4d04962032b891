"""statsmodels' ``adfuller``, ``kpss`` and ``coint`` with statsmodels' numbers, many
times faster.

Change one import line and keep every result::

    from cpp_core.stattools import adfuller, coint, kpss

The arguments, defaults, accepted values, return shapes, warnings and errors
are those of ``statsmodels.tsa.stattools``: the plain tuples of its 0.14
releases by default, and with 0.15's ``result_object=True`` its result
objects. statsmodels itself is not needed.
"""

import warnings
from dataclasses import dataclass
from typing import NamedTuple

import numpy as np

from cpp_core import _native, _options

__all__ = ["ADFullerResult", "AutolagFit", "CointResult", "CollinearityWarning",
           "InterpolationWarning", "KPSSResult", "ResultsStore", "adfuller", "coint", "kpss"]


class InterpolationWarning(UserWarning):
    """A KPSS statistic beyond the ends of the critical-value table: the
    p-value returned is the table's end value, the true one lies beyond it."""


class CollinearityWarning(UserWarning):
    """coint's y0 is a combination of y1's columns and the trend terms, or a
    column of y1 one of the others and the terms: there is nothing to test,
    and the statistic and p-value are NaN."""


class CointResult(NamedTuple):
    """What coint returns, as statsmodels 0.15 does: a tuple that unpacks as
    0.14's (coint_t, pvalue, crit_value) and names its fields."""

    coint_t: float
    pvalue: float
    critical_values: np.ndarray | list[float]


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


class _StatisticAndPValue:
    """Unpacks and indexes as (statistic, pvalue), as statsmodels 0.15's
    result objects do; every other field is an attribute."""

    __slots__ = ()

    def _pair(self):
        return (self.statistic, self.pvalue)

    def __iter__(self):
        return iter(self._pair())

    def __getitem__(self, index):
        return self._pair()[index]

    def __len__(self):
        return 2


@dataclass(frozen=True, slots=True, repr=False)
class ADFullerResult(_StatisticAndPValue):
    """What ``adfuller(..., result_object=True)`` returns: the fields of the
    tuples by name (icbest None under autolag None, resstore the
    ResultsStore under store=True, else None)."""

    statistic: float
    pvalue: float
    lags: int
    nobs: int
    critical_values: dict
    icbest: np.float64 | None
    resstore: ResultsStore | None

    def __repr__(self):
        return (f"ADFullerResult(statistic={self.statistic!r}, pvalue={self.pvalue!r}, "
                f"lags={self.lags}, nobs={self.nobs}, critical_values={self.critical_values}, "
                f"icbest={self.icbest!r})")


@dataclass(frozen=True, slots=True, repr=False)
class KPSSResult(_StatisticAndPValue):
    """What ``kpss(..., result_object=True)`` returns: the fields of the
    tuples by name, the lags included under store=True too."""

    statistic: np.float64
    pvalue: np.float64
    lags: int
    critical_values: dict
    resstore: ResultsStore | None

    def __repr__(self):
        return (f"KPSSResult(statistic={self.statistic!r}, pvalue={self.pvalue!r}, "
                f"lags={self.lags}, critical_values={self.critical_values})")


_KPSS_TABLE_P_VALUES = (0.10, 0.05, 0.025, 0.01)
_KPSS_CRITICAL_VALUES = {
    _native.Trend.constant: {"10%": 0.347, "5%": 0.463, "2.5%": 0.574, "1%": 0.739},
    _native.Trend.linear: {"10%": 0.119, "5%": 0.146, "2.5%": 0.176, "1%": 0.216},
}
_KPSS_OUTSIDE_TABLE = {
    direction: "The test statistic is outside of the range of p-values available in the look-up "
               f"table. The actual p-value is {direction} than the p-value returned."
    for direction in ("smaller", "greater")}


# The options as statsmodels spells them, decoded by one lookup per call;
# other letter cases and every refusal go through _options.
_ADF_OPTIONS = {
    (regression, autolag): (trend, rule)
    for regression, trend in _options.TRENDS.items()
    for autolag, rule in [*_options.AUTOLAGS.items(), (None, _native.LagRule.fixed)]}
_KPSS_OPTIONS = {
    (regression, nlags): (_options.TRENDS[regression], rule, 0,
                          _KPSS_CRITICAL_VALUES[_options.TRENDS[regression]])
    for regression in _options.KPSS_TRENDS for nlags, rule in _options.KPSS_RULES.items()}
_FLOAT64 = np.dtype(np.float64)


def _adf_options(regression, autolag):
    """(trend, lag rule) of adfuller's regression and autolag."""
    try:
        return _ADF_OPTIONS[regression, autolag]
    except (KeyError, TypeError):  # TypeError: an unhashable option
        pass
    return _options.trend(regression), _options.lag_rule(autolag)


def _kpss_options(regression, nlags):
    """(trend, bandwidth rule, given count, critical values) of kpss'
    regression and nlags."""
    try:
        return _KPSS_OPTIONS[regression, nlags]
    except (KeyError, TypeError):
        pass
    trend = _options.trend(regression, _options.KPSS_TRENDS)
    return trend, *_options.kpss_lags(nlags), _KPSS_CRITICAL_VALUES[trend]


def _series(x, squeeze, name="x"):
    """x as float64 with one dimension: a scalar is a series of one value; with
    `squeeze`, trailing axes of length one are dropped. `name` is x's name in
    a refusal."""
    # The usual series, read in place at any stride, is taken as it is.
    if type(x) is np.ndarray and x.ndim == 1 and x.dtype is _FLOAT64 and x.flags.aligned:
        return x
    array = np.require(x, np.float64, "A")  # whole doubles: a copy where unaligned
    if array.ndim == 0:
        return array.reshape(1)
    if squeeze and array.ndim > 1 and all(size == 1 for size in array.shape[1:]):
        return array.reshape(array.shape[0])
    if array.ndim != 1:
        raise ValueError(f"{name} is required to have ndim 1 but has ndim {array.ndim}")
    return array


def adfuller(x, maxlag=None, regression="c", autolag="AIC", store=False, regresults=False, *,
             result_object=None):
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
    result_object : bool or None
        True returns an ADFullerResult (as statsmodels 0.15 does); False or
        None the tuples below. statsmodels' FutureWarning about its future
        default is not repeated: this default stays.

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
    maxlag = None if maxlag is None else _options.adf_maxlag(maxlag)
    trend, rule = _adf_options(regression, autolag)
    store = bool(store) or bool(regresults)
    stat, pvalue, usedlag, nobs, critvalues, icbest, largest, candidates = _native.adfuller(
        array, trend, maxlag, rule, bool(regresults))
    best = None if rule == _native.LagRule.fixed else icbest
    if not store and result_object:
        return ADFullerResult(stat, pvalue, usedlag, nobs, critvalues, best, None)
    if not store:
        if best is None:
            return stat, pvalue, usedlag, nobs, critvalues
        return stat, pvalue, usedlag, nobs, critvalues, best
    resstore = ResultsStore(
        maxlag=largest, usedlag=usedlag, adfstat=stat, critvalues=critvalues, nobs=nobs,
        H0="The coefficient on the lagged level equals 1 - unit root",
        HA="The coefficient on the lagged level < 1 - stationary",
        icbest=best,
        _str="Augmented Dickey-Fuller Test Results")
    if candidates is not None:
        first = trend.value + 1  # the regressors of lag 0: the terms and the level
        search_nobs = array.shape[0] - 1 - largest
        resstore.autolag_results = {
            first + lag: AutolagFit(aic, bic, last_t, ssr, search_nobs, rank)
            for lag, (aic, bic, last_t, ssr, rank) in enumerate(candidates)}
    if result_object:
        return ADFullerResult(stat, pvalue, usedlag, nobs, critvalues, best, resstore)
    return stat, pvalue, critvalues, resstore


def kpss(x, regression="c", nlags="auto", store=False, *, result_object=None):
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
    result_object : bool or None
        True returns a KPSSResult (as statsmodels 0.15 does); False or None
        the tuples below.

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
    trend, rule, given, critical = _kpss_options(regression, nlags)
    counted = rule is _native.KpssLagRule.given
    if counted:
        _options.check_kpss_lags(given, array.shape[0])
    # Every negative count means no lags; statsmodels reports it as given.
    stat, p_value, lags = _native.kpss(array, trend, rule, max(given, -1) if counted else 0)
    if counted:
        lags = given
    if p_value == _KPSS_TABLE_P_VALUES[-1]:
        warnings.warn(_KPSS_OUTSIDE_TABLE["smaller"], InterpolationWarning, stacklevel=2)
    elif p_value == _KPSS_TABLE_P_VALUES[0]:
        warnings.warn(_KPSS_OUTSIDE_TABLE["greater"], InterpolationWarning, stacklevel=2)
    crit = dict(critical)
    resstore = None
    if store:
        level = "level" if trend == _native.Trend.constant else "trend"
        resstore = ResultsStore(lags=lags, nobs=array.shape[0],
                                H0=f"The series is {level} stationary",
                                HA=f"The series is not {level} stationary")
    if result_object:
        return KPSSResult(stat, p_value, lags, crit, resstore)
    if store:
        return stat, p_value, crit, resstore
    return stat, p_value, lags, crit


def coint(y0, y1, trend="c", method="aeg", maxlag=None, autolag="aic", return_results=None):
    """Engle-Granger test of no cointegration, as statsmodels computes it.

    y0 is regressed on y1's columns and the trend terms; the residuals are
    tested for a unit root by ``adfuller(resid, maxlag, "n", autolag)``.

    Parameters
    ----------
    y0 : array_like, 1d
        The series regressed (a trailing axis of length one is dropped).
    y1 : array_like, 1d or 2d
        The regressors, one per column, as many rows as y0 has values; up to
        5 columns (MacKinnon's p-values cover 6 variables).
    trend : {"c", "n", "ct", "ctt"}
        Terms of the cointegrating regression: constant, none, constant and
        trend, constant, trend and trend squared.
    method : {"aeg"}
        Augmented Engle-Granger, the only one.
    maxlag : int, optional
        Largest lag of the residuals' ADF test; by default
        ``ceil(12 * (nobs / 100) ** (1 / 4))``, within ``nobs // 2 - 1``.
    autolag : {"aic", "bic", "t-stat", None}
        The ADF test's lag search (see adfuller).
    return_results : bool, optional
        Accepted and ignored, as by statsmodels.

    Returns
    -------
    CointResult
        A named tuple, as statsmodels 0.15 returns; it unpacks as 0.14's
        plain tuple (coint_t, pvalue, crit_value):

        coint_t : float
            The ADF t-statistic of the residuals.
        pvalue : float
            MacKinnon's (1994) approximate asymptotic p-value for 1 + y1's
            columns variables.
        critical_values : ndarray
            MacKinnon's (2010) critical values at 1 %, 5 % and 10 % for
            nobs - 1 observations; a list of three NaN for trend "n", which
            his tables leave out.

    Where y0 is an exact combination of y1 and the trend terms (identical
    series, a multiple of the other, a constant y0), or a column of y1 one
    of the others and the terms (a constant y1), the residuals are rounding
    noise and there is nothing to test: coint_t and pvalue are NaN, with a
    CollinearityWarning. "Exact" means the residuals' length is below √ε
    (1.5e-8) of y0's. statsmodels answers -inf and p-value 0 (cointegrated)
    whenever R² exceeds 1 - 1.5e-6, for pairs whose residuals still carry
    a testable series too; this test tests those.

    Raises
    ------
    ValueError
        For y0 or y1 of the wrong shape, of different lengths, empty, with a
        NaN or infinite value, too many columns, a sample too short for the
        lags, or an unknown option.
    TypeError
        For an option of the wrong type.
    """
    terms, maxlag, rule = _options.coint_options(trend, maxlag, autolag)
    _options.method(method, _options.COINT_METHODS)
    if return_results is not None and not isinstance(return_results, (bool, np.bool_)):
        raise TypeError("return_results must be a bool or None")
    first = _series(y0, squeeze=True, name="y0")
    others = np.require(y1, np.float64, "A")
    if others.ndim == 1:
        others = others.reshape(-1, 1)
    if others.ndim != 2:
        raise ValueError(f"y1 is required to have ndim 2 but has ndim {others.ndim}")
    if others.shape[0] != first.shape[0]:
        raise ValueError(f"y0 has {first.shape[0]} values but y1 {others.shape[0]} rows")
    stat, pvalue, critical = _native.coint(first, others.T, terms, maxlag, rule)
    if np.isnan(stat):
        warnings.warn("y0 and y1 are perfectly collinear (with the trend terms): there is "
                      "nothing to test", CollinearityWarning, stacklevel=2)
    crit = [np.nan] * 3 if terms == _native.Trend.none else np.array(critical)
    return CointResult(stat, pvalue, crit)
