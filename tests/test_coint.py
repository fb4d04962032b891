"""cpp_core.stattools.coint against statsmodels' coint, and the coint_pairs
screen against coint itself: the same numbers, the planted pairs found, and
the bad inputs answered soundly."""

import warnings
import zlib

import numpy as np
import pytest
from threadpoolctl import threadpool_limits
from statsmodels.regression.linear_model import OLS
from statsmodels.tsa import stattools as sm
from statsmodels.tsa.tsatools import add_trend

import cpp_core
from cpp_core import _coint, stattools

pytestmark = pytest.mark.filterwarnings("ignore::FutureWarning")

TRENDS = ["c", "n", "ct", "ctt"]
AUTOLAGS = ["aic", "bic", "t-stat", None]


@pytest.fixture(autouse=True, scope="module")
def one_blas_thread():
    with threadpool_limits(1, user_api="blas"):
        yield


def rng_for(*key):
    return np.random.default_rng(zlib.crc32(repr(key).encode()))


def walk(rng, n, scale=1.0):
    return rng.uniform(-50, 50) + scale * np.cumsum(rng.standard_normal(n))


# Pairs (y0, y1) of n values: unrelated walks, a planted cointegrated pair,
# and one of them along a trend.
def unrelated(rng, n):
    return walk(rng, n, rng.uniform(0.1, 10)), walk(rng, n, rng.uniform(0.1, 10))


def planted(rng, n):
    x = walk(rng, n, rng.uniform(0.1, 10))
    return rng.uniform(-3, 3) * x + rng.uniform(0.1, 5) * rng.standard_normal(n), x


def trending(rng, n):
    y0, y1 = planted(rng, n)
    return y0 + rng.uniform(-0.5, 0.5) * np.arange(n), y1


PAIRS = [unrelated, planted, trending]


def statsmodels_residuals(y0, y1, trend):
    exog = y1.reshape(len(y0), -1)
    exog = exog if trend == "n" else add_trend(exog, trend, prepend=False)
    return OLS(y0, exog).fit()


@pytest.mark.parametrize("trend", TRENDS)
@pytest.mark.parametrize("autolag", AUTOLAGS)
@pytest.mark.parametrize("n", [30, 400])
def test_coint_gives_statsmodels_numbers(trend, autolag, n):
    for generator in PAIRS:
        y0, y1 = generator(rng_for(trend, autolag, n, generator.__name__), n)
        ours = stattools.coint(y0, y1, trend, autolag=autolag)
        theirs = sm.coint(y0, y1, trend, autolag=autolag)
        assert ours[0] == pytest.approx(theirs[0], rel=1e-9, abs=0)
        assert ours[1] == pytest.approx(theirs[1], rel=0, abs=1e-10)
        np.testing.assert_allclose(ours[2], theirs[2], rtol=1e-13)
        assert type(ours[2]) is type(np.asarray(theirs[2]) if trend != "n" else theirs[2])


@pytest.mark.parametrize("trend", ["c", "n"])
def test_the_result_is_statsmodels_0_15s_named_tuple(trend):
    y0, y1 = planted(rng_for("named", trend), 120)
    ours, theirs = stattools.coint(y0, y1, trend), sm.coint(y0, y1, trend)
    assert type(ours).__name__ == type(theirs).__name__
    assert ours._fields == theirs._fields
    assert [type(v) for v in ours] == [type(v) for v in theirs]
    coint_t, pvalue, critical_values = ours
    assert (coint_t, pvalue) == (ours.coint_t, ours.pvalue)


@pytest.mark.parametrize("columns", [2, 5])
@pytest.mark.parametrize("trend", ["c", "ctt"])
def test_several_regressors_give_statsmodels_numbers(columns, trend):
    rng = rng_for(columns, trend)
    y1 = np.cumsum(rng.standard_normal((300, columns)), axis=0)
    y0 = y1 @ rng.uniform(-2, 2, columns) + rng.standard_normal(300)
    ours, theirs = stattools.coint(y0, y1, trend), sm.coint(y0, y1, trend)
    assert ours[0] == pytest.approx(theirs[0], rel=1e-9)
    assert ours[1] == pytest.approx(theirs[1], abs=1e-10)
    np.testing.assert_allclose(ours[2], theirs[2], rtol=1e-13)


@pytest.mark.parametrize("trend", TRENDS)
def test_screen_entries_are_coint_to_the_bit_and_the_regressions_statsmodels(trend):
    rng = rng_for("screen", trend)
    y = np.column_stack([walk(rng, 250) for _ in range(3)] + list(planted(rng, 250)))
    screen = cpp_core.coint_pairs(y, trend=trend, both_orders=True)
    assert len(screen.i) == 5 * 4
    for k, (i, j) in enumerate(zip(screen.i, screen.j)):
        stat, pvalue, _ = stattools.coint(y[:, i], y[:, j], trend)
        assert (screen.statistic[k], screen.p_value[k]) == (stat, pvalue)
        fit = statsmodels_residuals(y[:, i], y[:, j], trend)
        adf = sm.adfuller(fit.resid, regression="n", autolag="AIC")
        assert (screen.lag[k], screen.nobs[k]) == (adf[2], adf[3])
        assert screen.hedge_ratio[k] == pytest.approx(fit.params[0], rel=1e-9)
        intercept = 0.0 if trend == "n" else fit.params[1]
        assert screen.intercept[k] == pytest.approx(intercept, rel=1e-8, abs=1e-9)
        phi = np.linalg.lstsq(fit.resid[:-1, None], fit.resid[1:], rcond=None)[0][0]
        expected = -np.log(2) / np.log(abs(phi)) if abs(phi) < 1 else np.nan
        np.testing.assert_allclose(screen.half_life[k], expected, rtol=1e-8)


def test_planted_pairs_top_the_screen():
    rng = rng_for("planted")
    universe = np.column_stack([walk(rng, 1000) for _ in range(24)])
    planted_pairs = [(2, 9), (5, 17), (11, 20)]
    for i, j in planted_pairs:
        universe[:, j] = 1.5 * universe[:, i] + rng.standard_normal(1000)
    screen = cpp_core.coint_pairs(universe)
    found = sorted(zip(screen.i[np.argsort(screen.p_value)[:3]],
                       screen.j[np.argsort(screen.p_value)[:3]]))
    assert found == planted_pairs
    assert (screen.p_value[np.isin(screen.i * 100 + screen.j,
                                   [i * 100 + j for i, j in planted_pairs])] < 0.01).all()


def test_screen_results_do_not_depend_on_the_thread_count():
    rng = rng_for("threads")
    y = np.cumsum(rng.standard_normal((300, 40)), axis=0)
    with threadpool_limits(1, user_api="openmp"):
        alone = cpp_core.coint_pairs(y)
    with threadpool_limits(2, user_api="openmp"):
        shared = cpp_core.coint_pairs(y)
    for a, b in zip(alone, shared):
        np.testing.assert_array_equal(a, b)


def test_near_collinear_pairs_are_tested_where_statsmodels_answers_minus_infinity():
    # R² above 1 - 1.5e-6: statsmodels skips the test and calls the pair
    # cointegrated at p = 0; the residuals are a plain AR(1) series with a
    # well-defined ADF statistic.
    rng = rng_for("near collinear")
    y1 = walk(rng, 500, 1e4)
    y0 = 2.0 * y1 + rng.standard_normal(500)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert sm.coint(y0, y1)[0] == -np.inf
    right = sm.adfuller(statsmodels_residuals(y0, y1, "c").resid, regression="n")[0]
    assert stattools.coint(y0, y1)[0] == pytest.approx(right, rel=1e-7)


@pytest.mark.parametrize("make_pair", [
    lambda x: (x, x),                               # identical
    lambda x: (3.0 * x + 2.0, x),                   # collinear
    lambda x: (np.full_like(x, 4.0), x),            # constant y0
    lambda x: (x, np.full_like(x, 4.0)),            # constant y1: no regressor
], ids=["identical", "collinear", "constant y0", "constant y1"])
def test_exact_fits_have_no_test(make_pair):
    y0, y1 = make_pair(walk(rng_for("exact"), 200))
    with pytest.warns(stattools.CollinearityWarning):
        stat, pvalue, crit = stattools.coint(y0, y1)
    assert np.isnan(stat) and np.isnan(pvalue) and np.isfinite(crit).all()
    screen = cpp_core.coint_pairs(np.column_stack([y0, y1]), [[0, 1]])
    assert np.isnan(screen.statistic[0]) and screen.lag[0] == -1 and screen.nobs[0] == 0


def test_a_bad_series_leaves_the_other_pairs_as_they_are():
    rng = rng_for("nan")
    y = np.cumsum(rng.standard_normal((120, 4)), axis=0)
    clean = cpp_core.coint_pairs(y)
    y[50, 2] = np.nan
    dirty = cpp_core.coint_pairs(y)
    touched = (dirty.i == 2) | (dirty.j == 2)
    assert np.isnan(dirty.statistic[touched]).all() and (dirty.lag[touched] == -1).all()
    np.testing.assert_array_equal(dirty.statistic[~touched], clean.statistic[~touched])
    with pytest.raises(ValueError, match="NaN or infinite"):
        stattools.coint(y[:, 2], y[:, 0])


def test_too_short_series_raise_in_coint_and_give_nan_in_the_screen():
    y = np.array([[1.0, 2.0]])
    with pytest.raises(ValueError, match="too short"):
        stattools.coint(y[:, 0], y[:, 1])
    with pytest.raises(ValueError, match="maxlag must be less"):
        stattools.coint(np.arange(10.0) ** 2, np.sin(np.arange(10.0)), maxlag=5)
    screen = cpp_core.coint_pairs(np.cumsum(np.ones((10, 3)), axis=0) ** 1.5, maxlag=5)
    assert np.isnan(screen.statistic).all() and (screen.nobs == 0).all()


@pytest.mark.parametrize("pairs, error, message", [
    ([[0, 3]], IndexError, r"index 3, out of range for 3 series \(accepted: 0 to 2\)"),
    ([[-1, 0]], IndexError, r"index -1"),
    ([0, 1], ValueError, r"shape \(p, 2\)"),
    ([[0.0, 1.0]], TypeError, "integers"),
])
def test_bad_pairs_are_refused_by_name(pairs, error, message):
    with pytest.raises(error, match=message):
        cpp_core.coint_pairs(np.zeros((20, 3)), pairs)


@pytest.mark.parametrize("args, kwargs, error, message", [
    ((), {"trend": "x"}, ValueError, r"trend must be 'c', 'n', 'ct' or 'ctt' .*not 'x'"),
    ((), {"trend": 1}, TypeError, r"trend must be 'c', 'n', 'ct' or 'ctt', not 1"),
    ((), {"method": "x"}, ValueError, r"method must be .*'aeg'.*not 'x'"),
    ((), {"autolag": "x"}, ValueError, r"autolag must be 'AIC', 'BIC', 't-stat' or None .*not 'x'"),
    ((), {"maxlag": 1.5}, TypeError, "maxlag must be an integer .*not 1.5"),
    ((), {"maxlag": -1}, ValueError, "maxlag must be at least 0, not -1"),
    ((np.zeros((30, 6)),), {}, ValueError, "up to 5 columns of y1, not 6"),
    ((np.zeros(29),), {}, ValueError, "y0 has 30 values but y1 29 rows"),
])
def test_coint_errors_name_what_is_accepted(args, kwargs, error, message):
    y1 = args[0] if args else np.arange(30.0)
    with pytest.raises(error, match=message):
        stattools.coint(np.sin(np.arange(30.0)), y1, **kwargs)


def test_dataframes_label_the_pairs_and_axis_one_reads_rows():
    pd = pytest.importorskip("pandas")
    rng = rng_for("frame")
    prices = pd.DataFrame(np.cumsum(rng.standard_normal((200, 3)), axis=0),
                          columns=["AAA", "BBB", "CCC"])
    screen = cpp_core.coint_pairs(prices)
    assert list(screen.statistic.index) == [("AAA", "BBB"), ("AAA", "CCC"), ("BBB", "CCC")]
    rows = cpp_core.coint_pairs(prices.to_numpy().T, axis=1)
    np.testing.assert_array_equal(screen.statistic.to_numpy(), rows.statistic)
    transposed = cpp_core.coint_pairs(prices.T, axis=1)  # labelled by the index, not the dates
    pd.testing.assert_series_equal(transposed.statistic, screen.statistic)


@pytest.mark.parametrize("pairs, both_orders", [
    (None, False), (None, True),
    ([[0, 3], [5, 1], [8, 2], [4, 4], [1, 0], [7, 6], [2, 8], [3, 5], [6, 0]], False)])
def test_dask_splits_the_pairs_and_gives_the_same_bits(monkeypatch, pairs, both_orders):
    da = pytest.importorskip("dask.array")
    monkeypatch.setattr(_coint, "_PAIRS_PER_TASK", 4)
    y = np.cumsum(rng_for("dask").standard_normal((150, 9)), axis=0)
    lazy = cpp_core.coint_pairs(da.from_array(y, chunks=(150, 4)), pairs,
                                both_orders=both_orders)
    assert lazy.statistic.numblocks[0] > 1
    for a, b in zip(lazy, cpp_core.coint_pairs(y, pairs, both_orders=both_orders)):
        np.testing.assert_array_equal(a.compute(), b)
        assert a.dtype == b.dtype
