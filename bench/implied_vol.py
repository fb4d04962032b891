"""Implied volatility: this library against SciPy and QuantLib, speed and accuracy.

Every contender inverts the same realistic chain; the array contenders take it
whole, the loops over scalar calls a slice of it (their time per quote does not
depend on the chain's length).
"""

import math
import subprocess

import mpmath
import numpy as np
import QuantLib as ql
from scipy.optimize import elementwise
from scipy.special import ndtr
from threadpoolctl import threadpool_limits

import _cpp_core as core
import cpp_core
from .black_reference import black_price, ulps
from .series import growth_exponent
from .timing import format_seconds, per_call_seconds

CHAIN_SIZE = 1_000_000
LOOP_SIZE = 20_000  # quotes timed for the loops over scalar calls
ACCURACY_SIZE = 300  # quotes checked against the 50-digit inverse


def chain(size=CHAIN_SIZE, seed=1):
    """Calls and puts, strikes 50-200 % of the forward, one week to five years,
    vols 5-100 %, each with at least 1e-10·F of time value."""
    rng = np.random.default_rng(seed)
    n = int(size * 1.2)
    F = np.full(n, 100.0)
    K = F * np.exp(rng.uniform(math.log(0.5), math.log(2.0), n))
    T = np.exp(rng.uniform(math.log(1 / 52), math.log(5.0), n))
    sigma = rng.uniform(0.05, 1.0, n)
    flag = np.where(rng.integers(0, 2, n) == 1, 1.0, -1.0)
    price = cpp_core.black_price(F, K, T, sigma, flag)
    intrinsic = np.maximum(np.where(flag < 0, K - F, F - K), 0.0)
    keep = np.flatnonzero(price - intrinsic > 1e-10 * F)[:size]
    return {name: column[keep] for name, column in
            dict(price=price, F=F, K=K, T=T, flag=flag, sigma=sigma).items()}


def numpy_black(sigma, F, K, T, flag):
    """Undiscounted Black price written with NumPy and scipy.special.ndtr."""
    s = sigma * np.sqrt(T)
    d1 = np.log(F / K) / s + 0.5 * s
    d2 = d1 - s
    return flag * (F * ndtr(flag * d1) - K * ndtr(flag * d2))


def scipy_find_root(q):
    """Chandrupatla's bracketing method on the NumPy formula, elementwise."""
    result = elementwise.find_root(
        lambda v, p, F, K, T, flag: numpy_black(v, F, K, T, flag) - p, (1e-4, 5.0),
        args=(q["price"], q["F"], q["K"], q["T"], q["flag"]))
    return np.where(result.success, result.x, np.nan)


def quantlib_loop(q):
    out = np.empty(q["price"].size)
    for i, (price, F, K, T, flag) in enumerate(zip(*(q[k].tolist() for k in
                                                     ("price", "F", "K", "T", "flag")))):
        kind = ql.Option.Put if flag < 0 else ql.Option.Call
        try:
            out[i] = ql.blackFormulaImpliedStdDev(kind, K, F, price, 1.0, 0.0, ql.nullDouble(),
                                                  1e-12, 100) / math.sqrt(T)
        except RuntimeError:
            out[i] = math.nan
    return out


def scalar_loop(q):
    f = core.implied_volatility
    return np.array([f(*row) for row in zip(*(q[k].tolist() for k in
                                               ("price", "F", "K", "T", "flag")))])


def ufunc_on(threads):
    def invert(q):
        with threadpool_limits(threads, user_api="openmp"):
            return cpp_core.implied_volatility(q["price"], q["F"], q["K"], q["T"], q["flag"])
    return invert


# name: (function of a quote dict, timed on the whole chain rather than a slice)
CONTENDERS = {
    "cpp_core.implied_volatility, 2 threads": (ufunc_on(2), True),
    "cpp_core.implied_volatility, 1 thread": (ufunc_on(1), True),
    "_cpp_core.implied_volatility loop": (scalar_loop, False),
    "SciPy elementwise.find_root": (scipy_find_root, True),
    "QuantLib blackFormulaImpliedStdDev loop": (quantlib_loop, False),
}


def take(q, index):
    return {name: column[index] for name, column in q.items()}


def reference_vol(price, F, K, T, flag, guess):
    """The exact inverse of the rounded double price, at 50 digits."""
    with mpmath.workdps(50):
        p = mpmath.mpf(price)
        return mpmath.findroot(lambda v: black_price(F, K, T, v, flag) - p, mpmath.mpf(guess),
                               tol=mpmath.mpf(10) ** -40)


def ulps_or_inf(values, references):
    """Each value's distance from its reference in ulps; inf where it is not finite."""
    return np.array([ulps(value, reference) if math.isfinite(value) else np.inf
                     for value, reference in zip(values, references)])


def kernel_ns(executable):
    """Runs the C++ benchmark and returns its median ns per inversion."""
    output = subprocess.run([executable], capture_output=True, text=True, check=True).stdout
    for line in output.splitlines():
        words = line.split()
        if words[:1] == ["median"] and "per inversion" in line:
            return float(words[1])
    raise RuntimeError(f"unexpected kernel benchmark output:\n{output}")


def speed_and_accuracy(report, q, kernel_executable):
    loop_slice = take(q, slice(0, LOOP_SIZE))
    # Out-of-the-money quotes: the whole price is time value, so every digit
    # of the double price carries information about the volatility.
    otm = np.flatnonzero((q["K"] >= q["F"]) == (q["flag"] >= 0))[:ACCURACY_SIZE]
    sample = take(q, otm)
    references = [reference_vol(*row) for row in
                  zip(*(sample[k] for k in ("price", "F", "K", "T", "flag", "sigma")))]
    rows, seconds = [], {}
    for name, (invert, whole) in CONTENDERS.items():
        quotes = q if whole else loop_slice
        seconds[name] = per_call_seconds(lambda: invert(quotes), calls=quotes["price"].size,
                                         repeats=3 if whole else 1)
        vols = invert(quotes)
        failed = int(np.count_nonzero(~np.isfinite(vols) | (vols <= 0)))
        errors = ulps_or_inf(invert(sample), references)
        rows.append([name, f"{quotes['price'].size:,}", format_seconds(seconds[name]),
                     f"{failed:,}", f"{np.max(errors):.3g}", f"{np.percentile(errors, 99):.3g}"])
    fastest = seconds["cpp_core.implied_volatility, 2 threads"]
    for row, name in zip(rows, CONTENDERS):
        row.insert(3, f"{seconds[name] / fastest:.1f}×")
    if kernel_executable:
        rows.append(["C++ kernel alone, 1 thread", "", f"{kernel_ns(kernel_executable):.0f} ns",
                     "", "", "", ""])
    report.add(
        "implied_volatility: whole realistic chain",
        ["contender", "quotes timed", "time per quote", "vs ufunc on 2 threads",
         "failed or NaN", "max ulps", "99th pct ulps"], rows,
        f"{q['price'].size:,} calls and puts, F = 100, strikes 50-200 % of F, one week to "
        "five years, vols 5-100 %, each with at least 1e-10·F of time value. Loops over "
        f"scalar calls are timed on the first {LOOP_SIZE:,} quotes. Accuracy: {ACCURACY_SIZE} "
        "out-of-the-money quotes against the exact 50-digit inverse of each double price. "
        "SciPy: elementwise.find_root (Chandrupatla) on a NumPy/ndtr Black formula, bracket "
        "[1e-4, 5], default tolerances; QuantLib: blackFormulaImpliedStdDev, accuracy 1e-12, "
        "100 iterations.")
    return fastest


def thread_crossover(report, q):
    """Time per quote against the call's size, on one and on two threads."""
    rows = []
    curves = {"implied_volatility ufunc, 1 thread": ([], []),
              "implied_volatility ufunc, 2 threads": ([], [])}
    for n in (1_000, 5_000, 10_000, 20_000, 50_000, 200_000, 1_000_000):
        part = take(q, slice(0, n))
        cells = [f"{n:,}"]
        for label, threads in zip(curves, (1, 2)):
            seconds = per_call_seconds(lambda: ufunc_on(threads)(part), calls=n)
            cells.append(format_seconds(seconds))
            curves[label][0].append(n)
            curves[label][1].append(seconds * n)
        rows.append(cells)
    report.add("implied_volatility ufunc: time per quote against the call's size",
               ["quotes", "1 thread", "2 threads"], rows,
               "Below the threshold the ufunc stays on one thread whatever the limit, so the "
               "columns agree there.")
    return {label: (sizes, seconds, growth_exponent(sizes, seconds))
            for label, (sizes, seconds) in curves.items()}


def elementwise_peers(report, q):
    n = q["price"].size
    sigma, F, K, T, flag = (q[k] for k in ("sigma", "F", "K", "T", "flag"))
    rng = np.random.default_rng(2)
    sabr = (F * 3e-4, K * 3e-4, T, rng.uniform(0.01, 0.05, n), np.full(n, 0.5),
            rng.uniform(-0.6, 0.2, n), rng.uniform(0.1, 1.0, n))
    sabr_loop_args = [column[:LOOP_SIZE].tolist() for column in sabr]
    rows = []
    for name, ufunc, args, peer_name, peer, peer_calls in (
            ("black_price", cpp_core.black_price, (F, K, T, sigma, flag),
             "NumPy + scipy.special.ndtr formula", lambda: numpy_black(sigma, F, K, T, flag), n),
            ("sabr_vol", cpp_core.sabr_vol, sabr, "_cpp_core.sabr_implied_vol_hagan loop",
             lambda: [core.sabr_implied_vol_hagan(*row) for row in zip(*sabr_loop_args)],
             LOOP_SIZE)):
        timings = []
        for threads in (1, 2):
            with threadpool_limits(threads, user_api="openmp"):
                timings.append(per_call_seconds(lambda: ufunc(*args), calls=n, repeats=5))
        peer_seconds = per_call_seconds(peer, calls=peer_calls, repeats=3)
        rows.append([name, format_seconds(timings[0]), format_seconds(timings[1]), peer_name,
                     format_seconds(peer_seconds), f"{peer_seconds / timings[1]:.1f}×"])
    report.add(f"black_price and sabr_vol ufuncs at {n:,} elements",
               ["ufunc", "1 thread", "2 threads", "peer", "peer", "ufunc (2 threads) faster"],
               rows, f"The SABR loop is timed on {LOOP_SIZE:,} elements.")


def run(report, kernel_executable):
    q = chain()
    speed_and_accuracy(report, q, kernel_executable)
    curves = thread_crossover(report, q)
    elementwise_peers(report, q)
    return curves
