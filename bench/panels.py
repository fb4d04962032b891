"""Panels: ADF, KPSS and rolling least squares over many series in one call,
beside a loop over _cpp_core's routine and loops over the statsmodels and arch
peers. The peers are timed on a few series or columns and scaled to the
panel; every peer's BLAS runs on one thread."""

import contextlib
import json
import subprocess
import sys

import numpy as np
from arch.unitroot import ADF, KPSS
from statsmodels.regression.rolling import RollingOLS
from statsmodels.tsa.stattools import adfuller, kpss
from threadpoolctl import threadpool_limits

import _cpp_core as core
import cpp_core
from .large_inputs import ROOT, status_kib
from .quiet import quietly
from .timing import format_seconds, per_call_seconds

SERIES, LENGTH, MAX_LAG = 1000, 1000, 12
ROWS, COLUMNS, WINDOW = 2500, 500, 60
PEER_SERIES = 20  # series a slow peer is timed on
PEER_COLUMNS = 4  # columns RollingOLS is timed on: about a second each
AUTO_LAGS = 22  # ceil(12·(1000/100)^¼), the automatic KPSS lag count


def random_walks(series=SERIES, length=LENGTH, seed=0):
    return np.cumsum(np.random.default_rng(seed).standard_normal((series, length)), axis=1)


def regression_panel(seed=1):
    rng = np.random.default_rng(seed)
    x1 = np.cumsum(rng.standard_normal(ROWS))
    x2 = rng.standard_normal(ROWS)
    y = 0.3 + 0.8 * x1[:, None] - 0.4 * x2[:, None] + rng.standard_normal((ROWS, COLUMNS))
    return np.asfortranarray(y), x1, x2


def on_threads(threads, routine):
    """routine, timed with OpenMP on `threads` threads (see openmp_limit)."""
    def run(*args):
        return routine(*args)
    run.threads = threads
    return run


def openmp_limit(routine):
    """The thread limit of an on_threads routine, set once around its timing:
    threadpoolctl takes milliseconds to set it, which per call would be
    timed as the routine's."""
    threads = getattr(routine, "threads", None)
    return threadpool_limits(threads, user_api="openmp") if threads else contextlib.nullcontext()


def peer_loop(test):
    """`test` once per series, its BLAS on one thread and its notices muted."""
    @quietly
    def run(panel):
        with threadpool_limits(1, user_api="blas"):
            return [test(series) for series in panel]
    return run


def compare(report, title, contenders, panel, note):
    """contenders: {name: (routine of a panel, series to time or None for all)};
    one timed on the panel's first series has its time scaled to the panel's."""
    count = len(panel)
    seconds, timed = {}, {}
    for name, (routine, some) in contenders.items():
        part = panel[:some] if some else panel
        timed[name] = len(part)
        with openmp_limit(routine):
            seconds[name] = per_call_seconds(lambda: routine(part), repeats=3 if some else 7,
                                             min_seconds=0.0 if some else 0.05) * count / len(part)
    fastest = next(iter(seconds.values()))
    rows = [[name, f"{timed[name]:,}", format_seconds(seconds[name]),
             f"{seconds[name] / fastest:,.1f}×"] for name in contenders]
    report.add(title, ["contender", "series timed", "time for the panel",
                       "vs cpp_core on 2 threads"], rows, note)
    return seconds


def adf_panel(report):
    title = f"ADF panel: {SERIES:,} series × {LENGTH:,} values, max_lag {MAX_LAG}"
    return compare(report, title, {
        "cpp_core.adf, 2 threads": (on_threads(2, lambda p: cpp_core.adf(p, MAX_LAG, axis=1, method="fast")), None),
        "cpp_core.adf, 1 thread": (on_threads(1, lambda p: cpp_core.adf(p, MAX_LAG, axis=1, method="fast")), None),
        "_cpp_core.fast_adf loop": (lambda p: [core.fast_adf(r, MAX_LAG) for r in p], None),
        "statsmodels adfuller loop": (
            peer_loop(lambda r: adfuller(r, maxlag=MAX_LAG, autolag="AIC")), PEER_SERIES),
        "arch ADF loop": (
            peer_loop(lambda r: ADF(r, max_lags=MAX_LAG, method="aic", trend="c").stat),
            PEER_SERIES),
    }, random_walks(), "Constant term, lag chosen by AIC on a common sample. statsmodels "
       f"adfuller(maxlag={MAX_LAG}, autolag='AIC') and arch ADF(max_lags={MAX_LAG}, "
       f"method='aic') are timed on {PEER_SERIES} series and scaled.")


# Multiply-adds per second of the 2-core machine without FMA (32 GFLOP/s per
# core), for the arithmetic limit beside a measured time.
PEAK_MULTIPLY_ADDS = 2 * 16e9


def adf_product_sums(max_lag):
    """Multiply-adds of one series' lag search: the differences' lagged
    products and the lagged level's with the max_lag + 1 windows of the
    differences, over the common sample (the constant's are window sums,
    slid along)."""
    return 2 * (max_lag + 1) * (LENGTH - 1 - max_lag)


def adf_default_panel(report):
    panel = random_walks()
    schwert = int(np.ceil(12 * (LENGTH / 100) ** 0.25))
    rows = []
    for label, max_lag, goal in ((f"{MAX_LAG}", MAX_LAG, "≤ 5 ms"),
                                 (f"default ({schwert})", None, "≤ 8 ms")):
        for threads in (2, 1):
            routine = on_threads(threads, lambda p: cpp_core.adf(p, max_lag, axis=1))
            with openmp_limit(routine):
                seconds = per_call_seconds(lambda: routine(panel), min_seconds=0.05)
            limit = SERIES * adf_product_sums(max_lag or schwert) / PEAK_MULTIPLY_ADDS
            rows.append([label, f"{threads}", format_seconds(seconds),
                         format_seconds(limit * 2 / threads), goal if threads == 2 else ""])
    report.add(f"ADF panel, default method (statsmodels' numbers): {SERIES:,} series × "
               f"{LENGTH:,} values",
               ["max_lag", "threads", "cpp_core.adf", "arithmetic limit", "goal"], rows,
               "Constant term, AIC lag search on the common sample, chosen lag refitted. The "
               "limit counts the lag search's product sums alone at 16·10⁹ multiply-adds per "
               "second per core (no FMA).")


def kpss_panel(report):
    return compare(report, f"KPSS panel: {SERIES:,} series × {LENGTH:,} values", {
        "cpp_core.kpss, 2 threads": (on_threads(2, lambda p: cpp_core.kpss(p, nlags="legacy", axis=1, method="fast")), None),
        "cpp_core.kpss, 1 thread": (on_threads(1, lambda p: cpp_core.kpss(p, nlags="legacy", axis=1, method="fast")), None),
        "cpp_core.kpss, statsmodels method, 2 threads": (
            on_threads(2, lambda p: cpp_core.kpss(p, nlags="legacy", axis=1)), None),
        "cpp_core.kpss, statsmodels method, 1 thread": (
            on_threads(1, lambda p: cpp_core.kpss(p, nlags="legacy", axis=1)), None),
        "_cpp_core.fast_kpss loop": (lambda p: [core.fast_kpss(r) for r in p], None),
        "statsmodels kpss loop": (peer_loop(lambda r: kpss(r, nlags="legacy")), PEER_SERIES),
        "arch KPSS loop": (peer_loop(lambda r: KPSS(r, lags=AUTO_LAGS).stat), PEER_SERIES),
    }, random_walks(seed=2), f"Level stationarity, {AUTO_LAGS} Bartlett lags (statsmodels "
       f"nlags='legacy', arch lags={AUTO_LAGS}); the peers are timed on {PEER_SERIES} series "
       "and scaled. The statsmodels method (the default) gives each series statsmodels' "
       "numbers, the fast one the fixed contract's.")


def rolling_panel(report):
    y, x1, x2 = regression_panel()
    out = cpp_core.rolling_ols(y, x1, x2, WINDOW, WINDOW)
    exog = np.column_stack([np.ones_like(x1), x1, x2])

    def ours(threads, **kwargs):
        return on_threads(threads, lambda columns: cpp_core.rolling_ols(
            columns.T, x1, x2, WINDOW, WINDOW, **kwargs))

    # Every contender takes the columns of y as the rows of its transpose.
    return compare(report, f"Rolling least squares: {COLUMNS} columns × {ROWS:,} rows, "
                   f"window {WINDOW}", {
        "cpp_core.rolling_ols, 2 threads, out=": (ours(2, out=out), None),
        "cpp_core.rolling_ols, 2 threads": (ours(2), None),
        "cpp_core.rolling_ols, 1 thread": (ours(1), None),
        "_cpp_core.rolling_ols loop": (
            lambda columns: [core.rolling_ols(c, x1, x2, WINDOW, WINDOW) for c in columns],
            None),
        "statsmodels RollingOLS loop": (
            peer_loop(lambda c: RollingOLS(c, exog, window=WINDOW).fit().params), PEER_COLUMNS),
    }, y.T, "Intercept, x1 and x2 shared by every column, min_obs = window; y "
       f"in Fortran order. statsmodels RollingOLS is timed on {PEER_COLUMNS} columns and "
       "scaled.")


def measure_adf_memory():
    """Peak memory the ADF panel call adds, in a process of its own."""
    y = random_walks()
    cpp_core.adf(y[:2], MAX_LAG, axis=1, method="fast")  # loads the OpenMP runtime and NumPy's paths first
    with open("/proc/self/clear_refs", "w") as clear_refs:
        clear_refs.write("5")  # resets the high-water mark
    before = status_kib("VmRSS")
    result = cpp_core.adf(y, MAX_LAG, axis=1, method="fast")
    return {"added_kib": status_kib("VmHWM") - before, "input_kib": y.nbytes / 1024,
            "outputs_kib": sum(field.nbytes for field in result) / 1024}


def memory(report):
    out = subprocess.run([sys.executable, "-m", __name__, "memory"], capture_output=True,
                         text=True, check=True, cwd=ROOT).stdout
    m = json.loads(out)
    allowance = 2 * m["input_kib"] + m["outputs_kib"]
    report.add("ADF panel: peak memory added by the call",
               ["input", "outputs", "added by the call", "allowance (2 × input + outputs)"],
               [[f"{m['input_kib']:,.0f} KiB", f"{m['outputs_kib']:,.0f} KiB",
                 f"{m['added_kib']:,.0f} KiB", f"{allowance:,.0f} KiB"]],
               f"{SERIES:,} × {LENGTH:,} float64 random walks, max_lag {MAX_LAG}, default "
               "threads; peak resident memory during the call less the memory before it.")


def run(report):
    adf_panel(report)
    adf_default_panel(report)
    kpss_panel(report)
    rolling_panel(report)
    memory(report)


if __name__ == "__main__":
    print(json.dumps(measure_adf_memory()))
