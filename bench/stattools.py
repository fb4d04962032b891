"""The drop-ins cpp_core.stattools.adfuller and kpss beside statsmodels', on
random walks: adfuller with its defaults (AIC, maxlag 12·(n/100)^¼) and kpss
with nlags="auto", the result tuples built in both. statsmodels' BLAS runs on
one thread; its adfuller at n = 10⁵ takes about a minute and a half, so it is
timed once there, without a warm-up."""

import time

import numpy as np
from statsmodels.tsa import stattools as sm
from threadpoolctl import threadpool_limits

from cpp_core import stattools
from .quiet import quietly
from .timing import format_seconds, per_call_seconds

SIZES = [1_000, 10_000, 100_000]
SLOW_PEER_SIZE = 100_000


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


def run(report):
    with threadpool_limits(1, user_api="blas"):
        tables(report)


def tables(report):
    header = ["n", "cpp_core.stattools", "statsmodels", "speed-up"]
    report.add("stattools.adfuller vs statsmodels adfuller (autolag AIC, default maxlag)", header,
               comparison(quietly(stattools.adfuller), quietly(sm.adfuller)),
               "Both return statsmodels' 6-tuple; statsmodels is timed once at n = 100,000.")
    report.add('stattools.kpss vs statsmodels kpss (nlags "auto")', header,
               comparison(quietly(stattools.kpss), quietly(sm.kpss)),
               "Both return statsmodels' 4-tuple (Hobijn, Franses and Ooms' bandwidth).")
