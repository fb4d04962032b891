"""The drop-ins cpp_core.stattools.adfuller and kpss beside statsmodels', on
random walks: adfuller with its defaults (AIC, maxlag 12·(n/100)^¼) and kpss
with nlags="auto", the result tuples built in both; then what the drop-ins
add to the native call behind them. statsmodels' BLAS runs on one thread;
its adfuller at n = 10⁵ takes about a minute and a half, so it is timed once
there, without a warm-up. The warnings both libraries give here (kpss'
p-value at the end of its table, statsmodels' result-type notice) are
muted once around each table, not per call: their filters are not the
tests' cost."""

import time
import warnings

import numpy as np
from statsmodels.tsa import stattools as sm
from threadpoolctl import threadpool_limits

from cpp_core import _native, stattools
from .quiet import MUTED
from .timing import format_seconds, per_call_seconds

SIZES = [1_000, 10_000, 100_000]
SLOW_PEER_SIZE = 100_000
WRAPPER_SIZE = 1_000


def walk(n, seed=0):
    return np.cumsum(np.random.default_rng(seed).standard_normal(n))


def peer_seconds(test, x):
    if len(x) < SLOW_PEER_SIZE:
        return per_call_seconds(lambda: test(x), repeats=3, min_seconds=0.0)
    start = time.perf_counter()
    test(x)
    return time.perf_counter() - start


def comparison(ours, theirs):
    rows = []
    for n in SIZES:
        x = walk(n)
        mine = per_call_seconds(lambda: ours(x), repeats=5)
        peer = peer_seconds(theirs, x)
        rows.append([f"{n:,}", format_seconds(mine), format_seconds(peer), f"{peer / mine:,.0f}×"])
    return rows


def wrapper_costs():
    """The drop-ins against the native calls they make, at n = WRAPPER_SIZE."""
    x = walk(WRAPPER_SIZE)
    trend, aic, auto = _native.Trend.constant, _native.LagRule.aic, _native.KpssLagRule.automatic
    calls = {
        "adfuller": (lambda: stattools.adfuller(x),
                     lambda: _native.adfuller(x, trend, None, aic, False)),
        "kpss": (lambda: stattools.kpss(x), lambda: _native.kpss(x, trend, auto, 0)),
    }
    rows = []
    for name, (drop_in, native) in calls.items():
        whole = per_call_seconds(drop_in, repeats=9)
        kernel = per_call_seconds(native, repeats=9)
        rows.append([name, format_seconds(whole), format_seconds(kernel),
                     format_seconds(max(whole - kernel, 0.0))])
    return rows


def run(report):
    with threadpool_limits(1, user_api="blas"), warnings.catch_warnings():
        for category in MUTED:
            warnings.simplefilter("ignore", category)
        tables(report)


def tables(report):
    header = ["n", "cpp_core.stattools", "statsmodels", "speed-up"]
    report.add("stattools.adfuller vs statsmodels adfuller (autolag AIC, default maxlag)", header,
               comparison(stattools.adfuller, sm.adfuller),
               "Both return statsmodels' 6-tuple; statsmodels is timed once at n = 100,000.")
    report.add('stattools.kpss vs statsmodels kpss (nlags "auto")', header,
               comparison(stattools.kpss, sm.kpss),
               "Both return statsmodels' 4-tuple (Hobijn, Franses and Ooms' bandwidth).")
    report.add(f"stattools drop-ins: the cost beyond the native call (n = {WRAPPER_SIZE:,})",
               ["drop-in", "drop-in call", "native call alone", "added by the drop-in"],
               wrapper_costs(),
               "Defaults as above. The drop-in checks and decodes its arguments, builds "
               "statsmodels' result and, for kpss on these walks, gives the InterpolationWarning "
               "(muted); the native call is the binding with the kernel.")
