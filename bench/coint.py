"""Cointegration: cpp_core.stattools.coint beside statsmodels' coint (numbers
and time per pair), the coint_pairs screen of a universe of random walks on 2
threads, and the same screen through a dask LocalCluster of 2 processes.
statsmodels' BLAS runs on one thread; its screen is estimated from its time
per pair."""

import itertools
import time
import zlib

import mpmath
import numpy as np
from statsmodels.regression.linear_model import OLS
from statsmodels.tsa import stattools as sm
from statsmodels.tsa.tsatools import add_trend
from threadpoolctl import threadpool_limits

import cpp_core
from cpp_core import stattools
from .quiet import quietly
from .timing import format_seconds, per_call_seconds

AGREEMENT_SIZES = [30, 100, 1_000, 10_000, 100_000]
PAIRS_PER_CASE = 3
TRENDS = ["c", "n", "ct", "ctt"]
AUTOLAGS = ["aic", "bic", "t-stat", None]
# statsmodels' lag search takes about 25 s per pair at n = 10^5 (67 lags):
# there the table keeps one trend, the AIC search and the fixed lag.
LONG = 100_000
LONG_CASES = (["c"], ["aic", None])
SCREEN_ASSETS = 500
DASK_ASSETS = 2_000
DAYS = 1_000


def rng_for(*key):
    return np.random.default_rng(zlib.crc32(repr(key).encode()))


def pair(kind, n, rng):
    x = np.cumsum(rng.standard_normal(n)) * rng.uniform(0.1, 10)
    noise = rng.standard_normal(n) * rng.uniform(0.1, 5)
    if kind == "random walks":
        return np.cumsum(rng.standard_normal(n)), x
    y0 = rng.uniform(-3, 3) * x + noise
    return (y0 + 0.05 * np.arange(n), x) if kind == "trend" else (y0, x)


def lag_and_nobs(y0, y1, trend):
    exog = y1[:, None] if trend == "n" else add_trend(y1[:, None], trend, prepend=False)
    residuals = OLS(y0, exog).fit().resid
    return quietly(sm.adfuller)(residuals, regression="n")[2:4]


def least_squares_50(columns, y):
    """(coefficients, residuals, inverse Gram matrix) of y on the columns,
    lists of mpf, in 50-digit arithmetic."""
    gram = mpmath.matrix([[mpmath.fdot(a, b) for b in columns] for a in columns])
    inverse = gram ** -1
    moments = mpmath.matrix([mpmath.fdot(a, y) for a in columns])
    beta = inverse * moments
    residuals = [v - mpmath.fsum(beta[i] * c[t] for i, c in enumerate(columns))
                 for t, v in enumerate(y)]
    return beta, residuals, inverse


def exact_statistic(y0, y1, trend, lag):
    """The Engle-Granger statistic of the pair at this lag count in 50-digit
    arithmetic: y0 on y1 and the trend terms, then the residuals' ADF
    regression without terms."""
    with mpmath.workdps(50):
        exog = y1[:, None] if trend == "n" else add_trend(y1[:, None], trend, prepend=False)
        columns = [[mpmath.mpf(float(v)) for v in column] for column in exog.T]
        _, u, _ = least_squares_50(columns, [mpmath.mpf(float(v)) for v in y0])
        d = [u[t] - u[t - 1] for t in range(1, len(u))]
        rows = range(lag, len(d))
        regressors = [[u[t] for t in rows]] + [[d[t - i] for t in rows] for i in range(1, lag + 1)]
        beta, residuals, inverse = least_squares_50(regressors, [d[t] for t in rows])
        scale = mpmath.fdot(residuals, residuals) / (len(rows) - len(regressors))
        return beta[0] / mpmath.sqrt(scale * inverse[0, 0])


def agreement_rows(sizes):
    """Per n: the worst differences from statsmodels over the pairs where they
    meet the goals; the pairs beyond them, and how many of those are closer
    than statsmodels to the 50-digit statistic; and the pairs statsmodels
    answers -inf (its near-collinearity rule) that ours tests."""
    rows = []
    for n in sizes:
        worst_stat = worst_p = 0.0
        same_lags = True
        cases = beyond = closer = collinear = 0
        trends, autolags = LONG_CASES if n >= LONG else (TRENDS, AUTOLAGS)
        for trend, autolag, kind in itertools.product(trends, autolags,
                                                       ["random walks", "planted", "trend"]):
            for k in range(PAIRS_PER_CASE if n <= 10_000 else 1):
                y0, y1 = pair(kind, n, rng_for(n, trend, autolag, kind, k))
                ours = quietly(stattools.coint)(y0, y1, trend, autolag=autolag)
                theirs = quietly(sm.coint)(y0, y1, trend, autolag=autolag)
                cases += 1
                if np.isneginf(theirs[0]):
                    collinear += np.isfinite(ours[0])
                    continue
                stat = abs(ours[0] - theirs[0]) / abs(theirs[0])
                p_value = abs(ours[1] - theirs[1])
                if stat <= 1e-9 and p_value <= 1e-10:
                    worst_stat, worst_p = max(worst_stat, stat), max(worst_p, p_value)
                else:
                    beyond += 1
                    lag = cpp_core.coint_pairs(np.column_stack([y0, y1]), [[0, 1]], trend=trend,
                                               autolag=autolag).lag[0]
                    exact = exact_statistic(y0, y1, trend, int(lag))
                    closer += abs(ours[0] - exact) < abs(theirs[0] - exact)
                if autolag == "aic":
                    screen = cpp_core.coint_pairs(np.column_stack([y0, y1]), [[0, 1]],
                                                  trend=trend)
                    same_lags &= (screen.lag[0], screen.nobs[0]) == lag_and_nobs(y0, y1, trend)
        rows.append([f"{n:,}", f"{cases}", f"{worst_stat:.1e}", f"{worst_p:.1e}",
                     f"{closer} of {beyond}", f"{collinear}", "yes" if same_lags else "NO"])
    return rows


def per_pair_rows(n=DAYS):
    y0, y1 = pair("planted", n, rng_for("speed"))
    mine = per_call_seconds(lambda: stattools.coint(y0, y1), repeats=7)
    theirs = per_call_seconds(lambda: quietly(sm.coint)(y0, y1), repeats=3, min_seconds=0.0)
    return [[f"{n:,}", format_seconds(mine), format_seconds(theirs), f"{theirs / mine:,.0f}×"]], \
        theirs


def universe(assets, days=DAYS):
    return np.cumsum(rng_for("universe", assets).standard_normal((days, assets)), axis=0)


# Multiply-adds per second of the 2-core machine without FMA (32 GFLOP/s per
# core), for the arithmetic limit beside a measured time.
PEAK_MULTIPLY_ADDS = 2 * 16e9


def lag_search_sums(days=DAYS):
    """Multiply-adds of one pair's lag search: the residuals' differences and
    lagged level against the max_lag + 1 windows of the differences, over
    the common sample."""
    max_lag = int(np.ceil(12 * (days / 100) ** 0.25))
    return 2 * (max_lag + 1) * (days - 1 - max_lag)


def screen_rows(statsmodels_per_pair, assets=SCREEN_ASSETS):
    prices = universe(assets)
    rows = []
    for both in (False, True):
        with threadpool_limits(2, user_api="openmp"):
            seconds = per_call_seconds(lambda: cpp_core.coint_pairs(prices, both_orders=both),
                                       repeats=3, min_seconds=0.0)
        pairs = assets * (assets - 1) // (1 if both else 2)
        limit = pairs * lag_search_sums() / PEAK_MULTIPLY_ADDS
        rows.append([f"{assets} × {DAYS:,}", f"{pairs:,}", "both" if both else "i < j",
                     format_seconds(seconds), f"{pairs / seconds:,.0f}",
                     format_seconds(limit), "≤ 6 s" if both else "≤ 3 s",
                     f"{pairs * statsmodels_per_pair / 60:,.0f} min"])
    return rows


def dask_rows(assets=DASK_ASSETS, repeats=2):
    """The screen in process and on the cluster, alternately, the best of
    `repeats` each: a single run of either varies by a quarter here."""
    import dask.array as da
    import distributed

    prices = universe(assets)
    in_process = on_cluster = np.inf
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  env={"OMP_NUM_THREADS": "1"}) as cluster, \
            distributed.Client(cluster) as client:
        lazy = da.from_array(prices, chunks=(DAYS, assets // 4))
        resident = client.persist(lazy)
        distributed.wait(resident)
        for _ in range(repeats):
            with threadpool_limits(2, user_api="openmp"):
                start = time.perf_counter()
                want = cpp_core.coint_pairs(prices)
                in_process = min(in_process, time.perf_counter() - start)
            start = time.perf_counter()
            got = client.gather(client.compute(list(cpp_core.coint_pairs(resident))))
            on_cluster = min(on_cluster, time.perf_counter() - start)
    same = all(np.array_equal(a, b, equal_nan=a.dtype.kind == "f") for a, b in zip(got, want))
    pairs = assets * (assets - 1) // 2
    return [[f"{assets:,} × {DAYS:,}", f"{pairs:,}", format_seconds(in_process),
             format_seconds(on_cluster), f"{on_cluster / in_process - 1:+.0%}",
             "yes" if same else "NO"]]


def run(report):
    with threadpool_limits(1, user_api="blas"):
        tables(report)


def tables(report, agreement_sizes=AGREEMENT_SIZES, screen_assets=SCREEN_ASSETS,
           dask_assets=DASK_ASSETS):
    report.add("stattools.coint vs statsmodels coint: agreement on random pairs",
               ["n", "pairs", "max |Δ stat| / |stat|", "max |Δ p-value|",
                "beyond those: ours closer to 50 digits", "statsmodels -inf, ours tested",
                "lag and nobs identical"],
               agreement_rows(agreement_sizes),
               "Every trend × autolag × (random walks, planted pair, trend), at n = 100,000 "
               "trend 'c' with autolag 'aic' and None. Goals: statistic within 1e-9 relative "
               "and p-value within 1e-10, or, where statsmodels loses digits, closer than "
               "statsmodels to the 50-digit statistic; the worst differences are over the pairs "
               "within them. statsmodels answers -inf for pairs whose cointegrating regression "
               "has R² above 1 - 1.5e-6 (planted pairs with little noise); ours tests them "
               "(documented). Lags and nobs checked with autolag AIC against statsmodels' "
               "adfuller of its own residuals.")
    rows, statsmodels_per_pair = per_pair_rows()
    report.add("stattools.coint vs statsmodels coint, one pair (defaults)",
               ["n", "cpp_core.stattools", "statsmodels", "speed-up"], rows, "Goal ≥ 300×.")
    report.add("coint_pairs: every pair of a universe of random walks, 2 threads",
               ["assets × days", "pairs", "orders", "cpp_core", "pairs / s", "arithmetic limit",
                "goal", "statsmodels (estimated)"],
               screen_rows(statsmodels_per_pair, screen_assets),
               "AIC lag search, statsmodels' default maximum lag. The limit counts each pair's "
               "lag-search product sums alone at 16·10⁹ multiply-adds per second per core (no "
               "FMA). statsmodels' time is its time per pair times the pairs, on one core.")
    report.add("coint_pairs through dask: LocalCluster of 2 processes × 1 thread",
               ["assets × days", "pairs", "in process (2 threads)", "LocalCluster",
                "difference", "identical"],
               dask_rows(dask_assets),
               "The pair list is cut into tasks that each read the whole (persisted) array and "
               "enumerate their own pairs; each time is the best of two runs, in process and "
               "on the cluster alternately. Goal: within 35 % of in-process.")
