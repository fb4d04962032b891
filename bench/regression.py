"""Rolling least squares with any regressors: speed of the
drop-in RollingOLS and of cpp_core.rolling_lstsq against statsmodels'
RollingOLS, agreement with statsmodels and with 50-digit fits, drift over a
long series, and the memory a panel adds. statsmodels' BLAS runs on one
thread."""

import json
import subprocess
import sys

import mpmath
import numpy as np
from statsmodels.regression.rolling import RollingOLS as StatsmodelsOLS
from statsmodels.regression.rolling import RollingWLS as StatsmodelsWLS
from threadpoolctl import threadpool_limits

import cpp_core
from cpp_core.regression import RollingOLS, RollingWLS, add_constant
from .large_inputs import ROOT
from .quiet import quietly
from .timing import format_seconds, per_call_seconds

LENGTH, WINDOW = 10_000, 60
KS = (2, 3, 5, 10)
PANEL_ROWS, PANEL_COLUMNS, PANEL_K = 2500, 500, 5
DRIFT_ROWS, DRIFT_LEVEL = 200_000, 1e3
GOALS = {3: (500, 1000), 10: (100, None)}  # k: (full statistics, parameters only) speed-ups


def design(n, k, seed, level=0.0):
    rng = np.random.default_rng(seed)
    X = add_constant(level + rng.standard_normal((n, k - 1)))
    return X @ rng.standard_normal(k) + rng.standard_normal(n), X


def full_statistics(model_type, **fit):
    def run(y, X):
        result = model_type(y, X, window=WINDOW).fit(**fit)
        return result.params, result.bse, result.tvalues, result.rsquared
    return run


def parameters_only(model_type):
    def run(y, X):
        return model_type(y, X, window=WINDOW).fit(params_only=True).params
    return run


def one_series(report):
    rows = []
    for k in KS:
        y, X = design(LENGTH, k, seed=k)
        seconds = {}
        with threadpool_limits(1, user_api="blas"):
            for name, routine in (("ours full", full_statistics(RollingOLS)),
                                  ("ours params", parameters_only(RollingOLS)),
                                  ("sm full", quietly(full_statistics(StatsmodelsOLS))),
                                  ("sm params", quietly(parameters_only(StatsmodelsOLS)))):
                slow = name.startswith("sm")
                seconds[name] = per_call_seconds(lambda: routine(y, X), repeats=3 if slow else 7,
                                                 min_seconds=0.0 if slow else 0.05)
        full, params = (seconds["sm full"] / seconds["ours full"],
                        seconds["sm params"] / seconds["ours params"])
        goal_full, goal_params = GOALS.get(k, (None, None))
        rows.append([k, format_seconds(seconds["ours full"]), format_seconds(seconds["sm full"]),
                     f"{full:,.0f}×" + (f" (goal ≥ {goal_full}×)" if goal_full else ""),
                     format_seconds(seconds["ours params"]),
                     format_seconds(seconds["sm params"]),
                     f"{params:,.0f}×" + (f" (goal ≥ {goal_params:,}×)" if goal_params else "")])
    report.add(f"RollingOLS drop-in: one series of {LENGTH:,} rows, window {WINDOW}",
               ["k", "ours, full statistics", "statsmodels", "speed-up", "ours, params only",
                "statsmodels", "speed-up"], rows,
               "Full statistics: fit() and reading params, bse, tvalues and rsquared. Times "
               "include the drop-in's Python layer.")


def panel(report):
    rng = np.random.default_rng(5)
    X = add_constant(rng.standard_normal((PANEL_ROWS, PANEL_K - 1)))
    Y = X @ rng.standard_normal((PANEL_K, PANEL_COLUMNS)) + rng.standard_normal(
        (PANEL_ROWS, PANEL_COLUMNS))
    rows = []
    # Fresh results pay for the kernel zeroing each new page of them; into
    # out= arrays reused from call to call they do not.
    reused = cpp_core.rolling_lstsq(Y, X, WINDOW)
    for threads in (2, 1):
        for statistics, out in ((True, None), (True, reused), (False, None)):
            with threadpool_limits(threads, user_api="openmp"):
                seconds = per_call_seconds(
                    lambda: cpp_core.rolling_lstsq(Y, X, WINDOW, statistics=statistics, out=out))
            goal = " (goal ≤ 30 ms)" if threads == 2 and statistics and out is None else ""
            kind = "full" if statistics else "params only"
            rows.append([threads, kind + (", into out= arrays" if out is not None else ""),
                         format_seconds(seconds) + goal])
    peer = quietly(full_statistics(StatsmodelsOLS))
    with threadpool_limits(1, user_api="blas"):
        seconds = per_call_seconds(lambda: peer(Y[:, 0], X), repeats=3, min_seconds=0.0)
    rows.append(["1 (statsmodels, one column, scaled)", "full",
                 format_seconds(seconds * PANEL_COLUMNS)])
    report.add(f"rolling_lstsq panel: {PANEL_COLUMNS} columns × {PANEL_ROWS:,} rows, "
               f"k = {PANEL_K}, window {WINDOW}",
               ["threads", "statistics", "time"], rows,
               f"{PANEL_COLUMNS * (PANEL_ROWS - WINDOW + 1):,} fitted windows.")


def exact_params(y, X):
    """One window's least-squares parameters in 50-digit arithmetic."""
    with mpmath.workdps(50):
        A = mpmath.matrix(X.tolist())
        b = mpmath.matrix(y.tolist())
        beta = mpmath.lu_solve(A.T * A, A.T * b)
        return np.array([float(v) for v in beta])


def accuracy(report):
    """Agreement with statsmodels' exact ("pinv") fits on random designs, and
    the distance of ours, a per-window QR fit and statsmodels' default fit
    from 50-digit fits of a few windows."""
    rows = []
    rng = np.random.default_rng(9)
    for k, window, missing, weighted, expanding in ((1, 10, "drop", False, False),
                                                    (3, 60, "drop", True, False),
                                                    (5, 100, "skip", False, False),
                                                    (10, 40, "drop", True, True)):
        y, X = design(1000, k, seed=k)
        y[rng.choice(1000, 3, replace=False)] = np.nan
        weights = rng.uniform(0.2, 3.0, 1000) if weighted else None
        kwargs = dict(window=window, missing=missing, expanding=expanding,
                      min_nobs=min(k + 3, window))
        theirs = quietly(lambda: StatsmodelsWLS(y, X, weights=weights, **kwargs).fit(
            method="pinv"))()
        ours = RollingWLS(y, X, weights=weights, **kwargs).fit()
        worst = 0.0
        both = ~np.isnan(np.asarray(ours.params)[:, 0]) & ~np.isnan(
            np.asarray(theirs.params)[:, 0])
        # Under "skip", statsmodels 0.15 counts a row too many in the windows
        # after a missing one (nobs 21 of a 20-row window), which moves every
        # statistic built on nobs: only the parameters compare.
        names = ("params",) if missing == "skip" else ("params", "bse", "rsquared", "ssr",
                                                       "llf", "fvalue")
        for name in names:
            a, b = np.asarray(getattr(ours, name))[both], np.asarray(getattr(theirs, name))[both]
            kept = np.isfinite(b)  # fvalue of a constant alone is NaN
            scale = np.abs(b[kept]).max(initial=0.0)
            if scale > 1e-12:  # a constant alone's rsquared is rounding noise about 0
                worst = max(worst, float(np.max(np.abs(a[kept] - b[kept])) / scale))
        rows.append([k, window, missing, "yes" if weighted else "no",
                     "yes" if expanding else "no", f"{worst:.1e}"])
    report.add("Agreement with statsmodels' per-window fits (method='pinv')",
               ["k", "window", "missing", "weights", "expanding",
                "largest difference (relative to each statistic's scale)"], rows,
               "Windows both fit; under 'skip' statsmodels 0.15 also fits the window that "
               "starts at a missing row, which ours leaves NaN (its documented rule), and "
               "only the parameters are compared (see the comment in bench/regression.py).")

    rows = []
    for level in (0.0, DRIFT_LEVEL):
        y, X = design(5000, 4, seed=3, level=level)
        ours = cpp_core.rolling_lstsq(y, X, WINDOW, statistics=False).params
        default = quietly(lambda: StatsmodelsOLS(y, X, window=WINDOW).fit(
            params_only=True).params)()
        for t in (WINDOW - 1, 2500, 4999):
            window = slice(t - WINDOW + 1, t + 1)
            exact = exact_params(y[window], X[window])
            qr = np.linalg.lstsq(X[window], y[window], rcond=None)[0]
            rows.append([f"{level:g}", t, *(f"{np.max(np.abs(v - exact)):.1e}"
                                            for v in (ours[t], qr, default[t]))])
    report.add(f"Distance from 50-digit fits, k = 4, window {WINDOW}",
               ["regressor level", "row", "ours", "per-window QR (lstsq)",
                "statsmodels default ('inv')"], rows,
               "Largest absolute parameter error. Goal: never more than ten times QR's.")


def drift(report):
    rng = np.random.default_rng(2024)
    x = DRIFT_LEVEL + rng.standard_normal(DRIFT_ROWS)
    X = add_constant(x)
    y = 3.0 + 0.5 * x + rng.standard_normal(DRIFT_ROWS)
    last = slice(DRIFT_ROWS - WINDOW, DRIFT_ROWS)
    exact = exact_params(y[last], X[last])
    ours = RollingOLS(y, X, window=WINDOW).fit(params_only=True).params[-1]
    qr = np.linalg.lstsq(X[last], y[last], rcond=None)[0]
    theirs = quietly(lambda: StatsmodelsOLS(y, X, window=WINDOW).fit(params_only=True))()
    rows = [[name, f"{np.max(np.abs(v - exact)):.1e}"]
            for name, v in (("cpp_core.regression.RollingOLS", ours),
                            ("per-window QR (numpy.linalg.lstsq)", qr),
                            ("statsmodels RollingOLS (moving inner products)",
                             theirs.params[-1]))]
    report.add(f"No drift: last window of {DRIFT_ROWS:,} rows, regressor at {DRIFT_LEVEL:g}, "
               f"window {WINDOW}", ["fit", "largest parameter error vs 50 digits"], rows,
               "Goal: ours within 1e-10.")


def peak_memory():
    """Run in a child: the panel's peak added resident memory beside its
    outputs' size, in KiB."""
    from .large_inputs import status_kib

    rng = np.random.default_rng(1)
    X = add_constant(rng.standard_normal((PANEL_ROWS, PANEL_K - 1)))
    Y = rng.standard_normal((PANEL_ROWS, PANEL_COLUMNS))
    before = status_kib("VmHWM")
    result = cpp_core.rolling_lstsq(Y, X, WINDOW)
    added = status_kib("VmHWM") - before
    outputs = sum(a.nbytes for a in result) // 1024
    print(json.dumps({"added": added, "outputs": outputs}))


def memory(report):
    code = "from bench.regression import peak_memory; peak_memory()"
    measured = json.loads(subprocess.run([sys.executable, "-c", code], capture_output=True,
                                         text=True, check=True, cwd=ROOT).stdout)
    report.add("Memory of the panel call", ["outputs", "peak added resident memory"],
               [[f"{measured['outputs']:,} KiB", f"{measured['added']:,} KiB"]],
               "Goal: no more than the outputs plus O(k²·threads); the kernel allocates "
               "per thread once, never per window.")


def run(report):
    one_series(report)
    panel(report)
    accuracy(report)
    drift(report)
    memory(report)
