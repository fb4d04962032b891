"""Rolling OLS, ADF and KPSS against statsmodels, and their growth with n."""

import numpy as np
from statsmodels.regression.rolling import RollingOLS
from statsmodels.tsa.stattools import adfuller, kpss

import _cpp_core as core
from .quiet import quietly
from .timing import format_seconds, per_call_seconds

WINDOW = 60
MAX_LAG = 12


def series(n, seed=0):
    rng = np.random.default_rng(seed)
    x1 = np.cumsum(rng.standard_normal(n))
    x2 = np.cumsum(rng.standard_normal(n))
    y = 0.3 + 0.8 * x1 - 0.4 * x2 + rng.standard_normal(n)
    return y, x1, x2


def statsmodels_rolling(y, x1, x2):
    exog = np.column_stack([np.ones_like(x1), x1, x2])
    return RollingOLS(y, exog, window=WINDOW).fit().params


@quietly
def statsmodels_kpss(y):
    return kpss(y, regression="c", nlags="legacy")


@quietly
def statsmodels_adf(y):
    return adfuller(y, maxlag=MAX_LAG, autolag="AIC")


def comparison_rows(n_values, ours, theirs):
    rows = []
    for n in n_values:
        y, x1, x2 = series(n)
        mine = per_call_seconds(lambda: ours(y, x1, x2), repeats=5)
        peer = per_call_seconds(lambda: theirs(y, x1, x2), repeats=3, min_seconds=0.0)
        rows.append([f"{n:,}", format_seconds(mine), format_seconds(peer), f"{peer / mine:.0f}×"])
    return rows


def growth_exponent(sizes, seconds):
    """Slope of log time against log n over the upper half of the sizes."""
    half = len(sizes) // 2
    return float(np.polyfit(np.log(sizes[half:]), np.log(seconds[half:]), 1)[0])


def scaling_curves():
    sizes = [1000 * 2**k for k in range(11)]
    routines = {
        "rolling_ols (window 60)": lambda y, x1, x2: core.rolling_ols(y, x1, x2, WINDOW, WINDOW),
        "fast_adf (max_lag 12)": lambda y, x1, x2: core.fast_adf(y, MAX_LAG),
        "fast_kpss (auto lags)": lambda y, x1, x2: core.fast_kpss(y),
    }
    curves = {}
    for label, fn in routines.items():
        seconds = []
        for n in sizes:
            y, x1, x2 = series(n)
            seconds.append(per_call_seconds(lambda: fn(y, x1, x2), repeats=3, min_seconds=0.02))
        curves[label] = (sizes, seconds, growth_exponent(sizes, seconds))
    return curves


def run(report):
    header = ["n", "_cpp_core", "statsmodels", "speed-up"]
    report.add("rolling_ols vs statsmodels RollingOLS (window 60)", header,
               comparison_rows([10_000, 100_000],
                               lambda y, x1, x2: core.rolling_ols(y, x1, x2, WINDOW, WINDOW),
                               statsmodels_rolling))
    report.add("fast_adf vs statsmodels adfuller (maxlag 12, autolag AIC, constant)", header,
               comparison_rows([1_000, 10_000, 100_000],
                               lambda y, x1, x2: core.fast_adf(y, MAX_LAG),
                               lambda y, x1, x2: statsmodels_adf(y)))
    report.add("fast_kpss vs statsmodels kpss (constant, lags ⌈12·(n/100)^¼⌉)", header,
               comparison_rows([1_000, 10_000, 100_000],
                               lambda y, x1, x2: core.fast_kpss(y, "c", "legacy"),
                               lambda y, x1, x2: statsmodels_kpss(y)))
    curves = scaling_curves()
    rows = [[label] + [format_seconds(s) for s in seconds[::2]] + [f"{exponent:.2f}"]
            for label, (sizes, seconds, exponent) in curves.items()]
    sizes = next(iter(curves.values()))[0]
    report.add("Scaling: time per call against n",
               ["routine"] + [f"n = {n:,}" for n in sizes[::2]] + ["growth exponent"], rows,
               "n doubles from 1,000 to 1,024,000 (every second size shown); the exponent is "
               "the slope of log time on log n over the larger half of the sizes.")
    return curves
