"""cpp_core.regression's RollingOLS/RollingWLS and cpp_core.rolling_lstsq
against statsmodels (its exact "pinv" per-window fits) and 50-digit mpmath
fits."""

import re
import warnings

import mpmath
import numpy as np
import pandas as pd
import pytest
from statsmodels.regression.rolling import RollingOLS as StatsmodelsOLS
from statsmodels.regression.rolling import RollingWLS as StatsmodelsWLS
from statsmodels.tools.sm_exceptions import MissingDataError as StatsmodelsMissingDataError

import cpp_core
from cpp_core.regression import MissingDataError, RollingOLS, RollingWLS, add_constant

PER_ROW = ["params", "bse", "tvalues", "pvalues", "rsquared", "rsquared_adj", "ssr",
           "centered_tss", "uncentered_tss", "ess", "mse_model", "mse_resid", "mse_total",
           "nobs", "df_resid", "llf", "aic", "bic", "fvalue", "f_pvalue"]


def design(n, k, seed, level=0.0, constant=True):
    rng = np.random.default_rng(seed)
    x = level + rng.normal(size=(n, k - constant))
    X = add_constant(x) if constant else x
    y = X @ rng.normal(size=k) + rng.normal(size=n)
    return y, X, rng


def close(ours, theirs, rtol):
    """Equal NaN patterns, and values within rtol of the largest of their
    kind (a statistic that is 0 up to rounding has no relative digits)."""
    ours, theirs = np.asarray(ours, float), np.asarray(theirs, float)
    np.testing.assert_array_equal(np.isnan(ours), np.isnan(theirs))
    finite = np.isfinite(theirs)
    scale = np.abs(theirs[finite]).max(initial=0.0)
    np.testing.assert_allclose(ours, theirs, rtol=rtol, atol=rtol * scale + 1e-13,
                               equal_nan=True)


def fits(window, missing="drop", expanding=False, weights=None, min_nobs=None, cov_type="nonrobust",
         use_t=False, data=None):
    y, X = data
    kwargs = dict(window=window, missing=missing, expanding=expanding, min_nobs=min_nobs)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        if weights is None:
            theirs = StatsmodelsOLS(y, X, **kwargs).fit(method="pinv", cov_type=cov_type,
                                                        use_t=use_t)
            ours = RollingOLS(y, X, **kwargs).fit(cov_type=cov_type, use_t=use_t)
        else:
            theirs = StatsmodelsWLS(y, X, weights=weights, **kwargs).fit(
                method="pinv", cov_type=cov_type, use_t=use_t)
            ours = RollingWLS(y, X, weights=weights, **kwargs).fit(cov_type=cov_type,
                                                                   use_t=use_t)
    return ours, theirs


@pytest.mark.parametrize("k, window, expanding, weighted, cov_type, use_t", [
    (1, 10, False, False, "nonrobust", False),
    (3, 20, False, True, "nonrobust", True),
    (3, 60, True, False, "HC0", False),
    (5, 40, False, True, "HCCM", True),
    (10, 25, True, True, "nonrobust", False),
    (10, 250, False, False, "HC0", True),
    (12, 50, False, True, "HC0", False),  # beyond the unrolled regressor counts
])
def test_every_statistic_matches_statsmodels(k, window, expanding, weighted, cov_type, use_t):
    y, X, rng = design(400, k, seed=k + window)
    # Missing rows in y alone and in X alone ("drop" fits each window on the rest).
    y[[30, 31, 200]] = np.nan
    X[[90, 300], -1] = np.nan
    weights = rng.uniform(0.2, 3.0, len(y)) if weighted else None
    # Windows of k rows fit exactly: their statistics are rounding noise.
    ours, theirs = fits(window, expanding=expanding, weights=weights, cov_type=cov_type,
                        use_t=use_t, min_nobs=min(k + 3, window), data=(y, X))
    for name in PER_ROW:
        close(getattr(ours, name), getattr(theirs, name), 1e-9)
    close(ours.cov_params(), theirs.cov_params(), 1e-9)
    assert (ours.df_model, ours.k_constant) == (theirs.df_model, theirs.k_constant)


def test_without_a_constant_and_with_min_nobs():
    y, X, _ = design(200, 3, seed=5, constant=False)
    y[50:58] = np.nan
    ours, theirs = fits(20, min_nobs=15, data=(y, X))
    assert ours.k_constant == theirs.k_constant == 0
    for name in PER_ROW:
        close(getattr(ours, name), getattr(theirs, name), 1e-9)


def test_skip_gives_each_window_its_own_fit():
    """statsmodels' default "inv" fit is wrong after a skipped window (row
    75 here); ours is every complete window's own fit."""
    y, X, _ = design(300, 3, seed=21)
    y[[50, 120]] = np.nan
    ours = RollingOLS(y, X, window=20, missing="skip").fit()
    inv = StatsmodelsOLS(y, X, window=20, missing="skip").fit()
    pinv = StatsmodelsOLS(y, X, window=20, missing="skip").fit(method="pinv")
    assert not np.allclose(inv.params[75], pinv.params[75], rtol=1e-3)
    for t in range(19, 300):
        rows = slice(t - 19, t + 1)
        if np.isnan(y[rows]).any():
            assert np.isnan(ours.params[t]).all() and ours.nobs[t] == 0
        else:
            exact = np.linalg.lstsq(X[rows], y[rows], rcond=None)[0]
            np.testing.assert_allclose(ours.params[t], exact, rtol=1e-11, atol=1e-12)
    # Where statsmodels fits a complete window, its pinv answer is ours.
    both = ~np.isnan(ours.params[:, 0]) & ~np.isnan(pinv.params[:, 0])
    np.testing.assert_allclose(ours.params[both], pinv.params[both], rtol=1e-9)


def test_pandas_labels_and_types_are_statsmodels():
    y, X, _ = design(120, 3, seed=1)
    index = pd.date_range("2024-01-01", periods=len(y), freq="B", name="day")
    endog = pd.Series(y, index=index, name="stock")
    exog = pd.DataFrame(X[:, 1:], index=index, columns=["market", "sector"])
    exog.insert(0, "const", 1.0)
    ours, theirs = fits(30, data=(endog, exog))
    for name in PER_ROW + ["df_model", "k_constant"]:
        mine, other = getattr(ours, name), getattr(theirs, name)
        assert type(mine) is type(other), name
        if isinstance(other, (pd.Series, pd.DataFrame)):
            pd.testing.assert_index_equal(mine.index, other.index)
            assert getattr(mine, "name", None) == getattr(other, "name", None)
        if isinstance(other, pd.DataFrame):
            pd.testing.assert_index_equal(mine.columns, other.columns)
    pd.testing.assert_frame_equal(ours.cov_params(), theirs.cov_params(), rtol=1e-9)


@pytest.mark.parametrize("X", [
    np.column_stack([np.arange(50.0), np.ones(50), np.sin(np.arange(50.0))]),  # constant second
    np.arange(50.0),  # one regressor as a 1-D array
])
def test_numpy_names_and_shapes(X):
    y = np.cos(np.arange(50.0)) + 0.1 * np.arange(50.0)
    ours = RollingOLS(y, X, window=12)
    theirs = StatsmodelsOLS(y, X, window=12)
    assert ours.exog_names == theirs.data.xnames
    close(ours.fit().params, theirs.fit(method="pinv").params, 1e-9)


def test_params_only_leaves_statistics_nan():
    y, X, _ = design(80, 3, seed=2)
    result = RollingOLS(y, X, window=20).fit(params_only=True)
    theirs = StatsmodelsOLS(y, X, window=20).fit(params_only=True, method="pinv")
    close(result.params, theirs.params, 1e-9)
    assert np.isnan(result.bse).all()


@pytest.mark.parametrize("cov_type", ["nonrobust", "HC0"])
def test_covariances_are_those_of_the_fitted_data(cov_type):
    """cov_params() is computed when first asked for: from the data as
    fit() saw it, though the caller's arrays changed since."""
    y, X, rng = design(150, 3, seed=4)
    weights = rng.uniform(0.5, 2.0, len(y))
    expected = RollingWLS(y.copy(), X.copy(), window=30, weights=weights.copy()).fit(
        cov_type=cov_type)
    result = RollingWLS(y, X, window=30, weights=weights).fit(cov_type=cov_type)
    y[:] = 1.0
    X[:, 1] = np.arange(len(y))
    weights[:] = 3.0
    np.testing.assert_array_equal(result.cov_params(), expected.cov_params())
    np.testing.assert_allclose(np.sqrt(np.diagonal(result.cov_params(), axis1=1, axis2=2)),
                               result.bse, rtol=1e-14)


@pytest.mark.parametrize("call, error, message", [
    (lambda y, X: RollingOLS(y, X, window=2), ValueError, "min_nobs must be larger"),
    (lambda y, X: RollingOLS(y, X, window=10, min_nobs=11), ValueError, "min_nobs"),
    (lambda y, X: RollingOLS(y, X, window=2.5), TypeError, "window must be an integer"),
    (lambda y, X: RollingOLS(y[:30], X, window=10), ValueError, "same rows"),
    (lambda y, X: RollingWLS(y, X, window=10, weights=np.ones(5)), ValueError, "weights"),
    (lambda y, X: RollingWLS(y, X, window=10, weights=-np.ones(40)), ValueError, "negative"),
    (lambda y, X: RollingOLS(y, X, window=10).fit(reset=0), ValueError, "reset"),
    (lambda y, X: RollingOLS(y + 1j, X, window=10), TypeError, "real"),
])
def test_bad_arguments(call, error, message):
    y, X, _ = design(40, 3, seed=3)
    with pytest.raises(error, match=message):
        call(y, X)


@pytest.mark.parametrize("model_options, fit_options", [
    (dict(missing="ignore"), {}),
    (dict(missing=3), {}),
    ({}, dict(method="qr")),
    ({}, dict(cov_type="HC1")),
    ({}, dict(cov_type="hc0")),  # statsmodels takes cov_type in its own case only
])
def test_option_refusals_are_statsmodels(model_options, fit_options):
    y, X, _ = design(40, 3, seed=3)
    with pytest.raises(Exception) as theirs:
        StatsmodelsOLS(y, X, window=10, **model_options).fit(**fit_options)
    with pytest.raises(type(theirs.value), match=re.escape(str(theirs.value))):
        RollingOLS(y, X, window=10, **model_options).fit(**fit_options)


def test_options_in_either_case_where_statsmodels_takes_them():
    y, X, _ = design(40, 3, seed=3)
    y[12] = np.nan
    theirs = StatsmodelsOLS(y, X, window=10, missing="Drop").fit(method="PINV")
    ours = RollingOLS(y, X, window=10, missing="Drop").fit(method="PINV")
    close(ours.params, theirs.params, 1e-9)


def test_missing_raise():
    y, X, _ = design(40, 3, seed=4)
    y[7] = np.nan
    with pytest.raises(StatsmodelsMissingDataError):
        StatsmodelsOLS(y, X, window=10, missing="raise")
    with pytest.raises(MissingDataError, match="NaN"):
        RollingOLS(y, X, window=10, missing="raise")


def test_rank_deficient_windows_are_nan():
    """A regressor that is flat in some windows: those windows have no fit,
    not a garbage one; the others are exact."""
    y, X, _ = design(100, 3, seed=6)
    X[40:70, 2] = 5.0
    result = cpp_core.rolling_lstsq(y, X, 20)
    for t in range(19, 100):
        rows = slice(t - 19, t + 1)
        if np.ptp(X[rows, 2]) == 0:
            assert np.isnan(result.params[t]).all() and np.isnan(result.bse[t]).all()
        else:
            exact = np.linalg.lstsq(X[rows], y[rows], rcond=None)[0]
            np.testing.assert_allclose(result.params[t], exact, rtol=1e-9, atol=1e-10)


@pytest.mark.parametrize("expanding", [False, True])
def test_exact_and_noisy_series_side_by_side(expanding):
    """A series that the design fits exactly (its residual sum of squares
    cancels, so its windows are fitted again from their rows) beside noisy
    ones and one missing a value, over a length that leaves a last window
    of its own: each window is its own least-squares fit."""
    rng = np.random.default_rng(17)
    n, window = 103, 20
    X = add_constant(rng.normal(size=(n, 3)))
    Y = X @ rng.normal(size=(4, 5)) + np.column_stack([np.zeros(n), rng.normal(size=(n, 4))])
    Y[60, 3] = np.nan
    result = cpp_core.rolling_lstsq(Y, X, window, expanding=expanding, min_obs=8)
    for t in range(7 if expanding else window - 1, n):
        rows = slice(max(0, t - window + 1), t + 1)
        for j in range(Y.shape[1]):
            keep = ~np.isnan(Y[rows, j])
            A, b = X[rows][keep], Y[rows, j][keep]
            exact = np.linalg.lstsq(A, b, rcond=None)[0]
            ssr = np.sum((b - A @ exact) ** 2)
            np.testing.assert_allclose(result.params[t, j], exact, rtol=1e-10, atol=1e-12)
            assert result.ssr[t, j] == pytest.approx(ssr, rel=1e-8, abs=1e-20)
            assert result.nobs[t, j] == keep.sum()
    assert (result.rsquared[window - 1:, 0] > 1 - 1e-12).all()


# 50-digit references ---------------------------------------------------------

def exact_fit(y, X, weights=None):
    """The weighted least-squares fit of one window in 50-digit arithmetic,
    by the normal equations (exact at this precision)."""
    with mpmath.workdps(50):
        w = [mpmath.mpf(1)] * len(y) if weights is None else [mpmath.mpf(v) for v in weights]
        A = mpmath.matrix([[mpmath.mpf(v) for v in row] for row in X])
        b = mpmath.matrix([mpmath.mpf(v) for v in y])
        k = A.cols
        G = mpmath.matrix(k, k)
        r = mpmath.matrix(k, 1)
        for i in range(A.rows):
            for p in range(k):
                r[p] += w[i] * A[i, p] * b[i]
                for q in range(k):
                    G[p, q] += w[i] * A[i, p] * A[i, q]
        beta = mpmath.lu_solve(G, r)
        resid = [b[i] - sum(A[i, p] * beta[p] for p in range(k)) for i in range(A.rows)]
        ssr = sum(w[i] * resid[i] ** 2 for i in range(A.rows))
        return np.array([float(v) for v in beta]), float(ssr)


@pytest.mark.parametrize("level, weighted", [(0.0, False), (1e3, False), (1e3, True)])
def test_against_a_50_digit_fit(level, weighted):
    """Never further from the exact fit than ten times a per-window QR fit
    (numpy.linalg.lstsq), with a floor of a few units in the last place. The
    QR fit's error is taken over the whole vector: any one of its coordinates
    can be exact by chance, depending on the LAPACK build."""
    y, X, rng = design(3000, 4, seed=8, level=level)
    weights = rng.uniform(0.5, 2.0, len(y)) if weighted else None
    window = 60
    result = cpp_core.rolling_lstsq(y, X, window, weights=weights)
    for t in (59, 1500, 2999):
        rows = slice(t - window + 1, t + 1)
        root = np.ones(window) if weights is None else np.sqrt(weights[rows])
        exact, ssr = exact_fit(y[rows], X[rows], None if weights is None else weights[rows])
        qr = np.linalg.lstsq(X[rows] * root[:, None], y[rows] * root, rcond=None)[0]
        scale = np.abs(exact).max()
        allowed = max(10 * np.abs(qr - exact).max(), 8e-16 * scale * level + 1e-15 * scale)
        assert np.abs(result.params[t] - exact).max() <= allowed, (t, result.params[t], exact)
        assert result.ssr[t] == pytest.approx(ssr, rel=1e-12)


@pytest.mark.slow
def test_no_drift_over_a_long_series():
    """2·10⁵ rows of a regressor at a level of 10³ (window design condition
    about 10⁶): the last window is within 1e-10 of the 50-digit fit."""
    n, window = 200_000, 60
    rng = np.random.default_rng(2024)
    x = 1e3 + rng.normal(size=n)
    X = add_constant(x)
    y = 3.0 + 0.5 * x + rng.normal(size=n)
    params = RollingOLS(y, X, window=window).fit(params_only=True).params
    exact, _ = exact_fit(y[-window:], X[-window:])
    np.testing.assert_allclose(params[-1], exact, rtol=0, atol=1e-10)


# The panel routine -----------------------------------------------------------

@pytest.fixture
def panel():
    rng = np.random.default_rng(11)
    n, m, k = 300, 7, 4
    X = add_constant(rng.normal(size=(n, k - 1)))
    Y = X @ rng.normal(size=(k, m)) + rng.normal(size=(n, m))
    Y[[10, 150], 2] = np.nan
    return Y, X


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("expanding, missing", [(False, "drop"), (True, "drop"), (False, "skip")])
def test_panel_columns_are_the_drop_in(panel, order, expanding, missing):
    Y, X = panel
    result = cpp_core.rolling_lstsq(np.asarray(Y, order=order), X, 40, min_obs=10,
                                    expanding=expanding, missing=missing)
    for j in range(Y.shape[1]):
        one = RollingOLS(Y[:, j], X, window=40, min_nobs=10, expanding=expanding,
                         missing=missing).fit()
        close(result.params[:, j], one.params, 1e-12)
        close(result.bse[:, j], one.bse, 1e-12)
        close(result.tvalues[:, j], one.tvalues, 1e-12)
        close(result.rsquared[:, j], one.rsquared, 1e-12)
        close(result.ssr[:, j], one.ssr, 1e-12)
        fitted = ~np.isnan(one.params[:, 0])
        np.testing.assert_array_equal(result.nobs[fitted, j], one.nobs[fitted])


def test_panel_threads_and_shapes(panel):
    Y, X = panel
    from threadpoolctl import threadpool_limits

    big = np.tile(Y, (1, 20))  # enough to run on the team
    with threadpool_limits(1, user_api="openmp"):
        single = cpp_core.rolling_lstsq(big, X, 30)
    many = cpp_core.rolling_lstsq(big, X, 30)
    for a, b in zip(single, many):
        np.testing.assert_array_equal(a, b)
    one = cpp_core.rolling_lstsq(Y[:, 0], X, 30)
    assert one.params.shape == (300, 4) and one.rsquared.shape == (300,)
    np.testing.assert_array_equal(one.params, many.params[:, 0])
    only = cpp_core.rolling_lstsq(Y, X, 30, statistics=False)
    assert only.bse is None and only.nobs is None
    np.testing.assert_array_equal(only.params, many.params[:, :7])


def test_panel_out_and_pandas(panel):
    Y, X = panel
    fresh = cpp_core.rolling_lstsq(Y, X, 30)
    out = cpp_core.RollingLstsqResult(*(np.full_like(a, -1) for a in fresh))
    assert cpp_core.rolling_lstsq(Y, X, 30, out=out) is out
    for a, b in zip(out, fresh):
        np.testing.assert_array_equal(a, b)
    index = pd.RangeIndex(100, 400, name="t")
    frame = pd.DataFrame(Y, index=index, columns=[f"s{j}" for j in range(7)])
    exog = pd.DataFrame(X, index=index, columns=["const", "a", "b", "c"])
    labelled = cpp_core.rolling_lstsq(frame, exog, 30)
    assert list(labelled.params.columns[:4]) == [("s0", "const"), ("s0", "a"), ("s0", "b"),
                                                 ("s0", "c")]
    pd.testing.assert_index_equal(labelled.rsquared.index, index)
    np.testing.assert_array_equal(labelled.params.to_numpy(), fresh.params.reshape(300, -1))
    single = cpp_core.rolling_lstsq(frame["s1"], exog, 30)
    assert list(single.params.columns) == ["const", "a", "b", "c"]
    assert single.rsquared.name == "s1"


def test_panel_on_dask(panel):
    da = pytest.importorskip("dask.array")
    Y, X = panel
    lazy = cpp_core.rolling_lstsq(da.from_array(Y, chunks=(-1, 3)), X, 30)
    eager = cpp_core.rolling_lstsq(Y, X, 30)
    for a, b in zip(lazy, eager):
        np.testing.assert_array_equal(a.compute(), b)
    with pytest.raises(ValueError, match="one chunk"):
        cpp_core.rolling_lstsq(da.from_array(Y, chunks=(100, 3)), X, 30)
    series_first = cpp_core.rolling_lstsq(da.from_array(Y.T, chunks=(3, -1)), X, 30, axis=1)
    for a, b in zip(series_first, eager):
        np.testing.assert_array_equal(a.compute(), b.swapaxes(0, 1))


def test_panel_time_along_axis_1(panel):
    """Series in rows: the fits of their transpose, with series first in the
    result as in y, and pandas labels checked and kept the same way."""
    Y, X = panel
    rows = cpp_core.rolling_lstsq(Y, X, 30, missing="skip")
    columns = cpp_core.rolling_lstsq(np.ascontiguousarray(Y.T), X, 30, missing="SKIP", axis=1)
    for a, b in zip(rows, columns):
        np.testing.assert_array_equal(b, a.swapaxes(0, 1))
    times = pd.RangeIndex(100, 400, name="t")
    frame = pd.DataFrame(Y.T, index=[f"s{j}" for j in range(7)], columns=times)
    labelled = cpp_core.rolling_lstsq(frame, X, 30, axis=1, missing="skip")
    pd.testing.assert_index_equal(labelled.rsquared.columns, times)
    pd.testing.assert_index_equal(labelled.rsquared.index, frame.index)
    np.testing.assert_array_equal(labelled.rsquared.to_numpy(), columns.rsquared)
    with pytest.raises(ValueError, match="X's index is not y's time labels"):
        cpp_core.rolling_lstsq(frame, pd.DataFrame(X), 30, axis=1)
    with pytest.raises(ValueError, match="out= takes results with time along axis 0"):
        cpp_core.rolling_lstsq(Y.T, X, 30, axis=1, out=rows)


@pytest.mark.parametrize("kwargs, error, message", [
    (dict(window=0), ValueError, "window must be an integer from 1 to 2147483647, not 0"),
    (dict(window=None), ValueError, "expanding=True"),
    (dict(window=10, min_obs=11), ValueError, r"min_obs \(11\) must not exceed window \(10\)"),
    (dict(window=10, missing="keep"), ValueError, "missing must be 'drop', 'skip' or 'raise'"),
    (dict(window=10, missing=None), TypeError, "missing must be"),
    (dict(window=10, axis=2), np.exceptions.AxisError, "axis 2"),
    (dict(window=True), TypeError, "window must be an integer"),
    (dict(window=10, weights=np.ones(3)), ValueError, "one value per row"),
    (dict(window=10, out=(1, 2)), TypeError, "RollingLstsqResult"),
])
def test_panel_bad_arguments(panel, kwargs, error, message):
    Y, X = panel
    with pytest.raises(error, match=message):
        cpp_core.rolling_lstsq(Y, X, **kwargs)


def test_panel_shape_and_missing_errors(panel):
    Y, X = panel
    with pytest.raises(ValueError, match="y has 299 values along axis 0 and X 300 rows"):
        cpp_core.rolling_lstsq(Y[1:], X, 10)
    with pytest.raises(ValueError, match="X must have 2 dimensions"):
        cpp_core.rolling_lstsq(Y, X[:, 0], 10)
    with pytest.raises(ValueError, match="missing='raise'"):
        cpp_core.rolling_lstsq(Y, X, 10, missing="raise")
