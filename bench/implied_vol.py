"""Implied volatility: this library against QuantLib and brentq, speed and accuracy."""

import math
import subprocess

import mpmath
import numpy as np
import QuantLib as ql
from scipy.optimize import brentq

import _cpp_core as core
from timing import format_seconds, per_call_seconds

SQRT2 = math.sqrt(2.0)


def black(F, K, T, sigma, is_call):
    """Undiscounted Black price written with math.erfc."""
    s = sigma * math.sqrt(T)
    d1 = math.log(F / K) / s + 0.5 * s
    d2 = d1 - s
    if is_call:
        return F * 0.5 * math.erfc(-d1 / SQRT2) - K * 0.5 * math.erfc(-d2 / SQRT2)
    return K * 0.5 * math.erfc(d2 / SQRT2) - F * 0.5 * math.erfc(d1 / SQRT2)


def chain(size=1500, seed=1):
    """Calls and puts, strikes 50-200% of the forward, one week to five years."""
    rng = np.random.default_rng(seed)
    options = []
    while len(options) < size:
        F = 100.0
        K = float(F * math.exp(rng.uniform(math.log(0.5), math.log(2.0))))
        T = float(math.exp(rng.uniform(math.log(1 / 52), math.log(5.0))))
        sigma = float(rng.uniform(0.1, 0.8))
        is_call = bool(rng.integers(2))
        price = black(F, K, T, sigma, is_call)
        intrinsic = max(F - K, 0.0) if is_call else max(K - F, 0.0)
        if price - intrinsic > 1e-10 * F:
            options.append((price, F, K, T, is_call, sigma))
    return options


def ours(price, F, K, T, is_call):
    return core.implied_volatility(price, F, K, T, 1.0 if is_call else -1.0)


def quantlib(price, F, K, T, is_call):
    kind = ql.Option.Call if is_call else ql.Option.Put
    try:
        return ql.blackFormulaImpliedStdDev(kind, K, F, price, 1.0, 0.0, ql.nullDouble(),
                                            1e-12, 100) / math.sqrt(T)
    except RuntimeError:
        return math.nan


def brent(price, F, K, T, is_call):
    try:
        return brentq(lambda v: black(F, K, T, v, is_call) - price, 1e-6, 10.0)
    except ValueError:
        return math.nan


CONTENDERS = {"_cpp_core": ours, "QuantLib": quantlib, "brentq": brent}


def reference_vol(price, F, K, T, is_call, guess):
    """The exact inverse of the rounded double price, at 50 digits."""
    with mpmath.workdps(50):
        F, K, T, p = map(mpmath.mpf, (F, K, T, price))

        def value(v):
            s = v * mpmath.sqrt(T)
            d1 = mpmath.log(F / K) / s + s / 2
            d2 = d1 - s
            if is_call:
                return F * mpmath.ncdf(d1) - K * mpmath.ncdf(d2) - p
            return K * mpmath.ncdf(-d2) - F * mpmath.ncdf(-d1) - p

        return mpmath.findroot(value, mpmath.mpf(guess), tol=mpmath.mpf(10) ** -40)


def ulps(value, reference):
    reference_double = float(reference)
    if not math.isfinite(value):
        return math.inf
    return float(abs(mpmath.mpf(value) - reference) / math.ulp(reference_double))


def speed_rows(options):
    rows, timings = [], {}
    for name, fn in CONTENDERS.items():
        def run(fn=fn):
            for price, F, K, T, is_call, _ in options:
                fn(price, F, K, T, is_call)
        timings[name] = per_call_seconds(run, calls=len(options), repeats=3)
    for name, seconds in timings.items():
        rows.append([name, format_seconds(seconds),
                     f"{seconds / timings['_cpp_core']:.1f}×" if name != "_cpp_core" else "1×"])
    return rows, timings


def accuracy_rows(options):
    # Out-of-the-money quotes: the whole price is time value, so every digit
    # of the double price carries information about the volatility.
    options = [o for o in options if (o[2] >= o[1]) == o[4]][:300]
    references = [reference_vol(p, F, K, T, c, s) for p, F, K, T, c, s in options]
    rows = []
    for name, fn in CONTENDERS.items():
        errors = np.array([ulps(fn(p, F, K, T, c), ref)
                           for (p, F, K, T, c, _), ref in zip(options, references)])
        rows.append([name, f"{np.max(errors):.3g}", f"{np.percentile(errors, 99):.3g}",
                     f"{np.median(errors):.3g}"])
    return rows


def kernel_ns(executable):
    """Runs the C++ benchmark and returns its median ns per inversion."""
    output = subprocess.run([executable], capture_output=True, text=True, check=True).stdout
    for line in output.splitlines():
        words = line.split()
        if words[:1] == ["median"] and "per inversion" in line:
            return float(words[1])
    raise RuntimeError(f"unexpected kernel benchmark output:\n{output}")


def run(report, kernel_executable):
    options = chain()
    rows, timings = speed_rows(options)
    if kernel_executable:
        rows.append(["_cpp_core C++ kernel alone", f"{kernel_ns(kernel_executable):.0f} ns", ""])
    report.add("implied_volatility: per call from Python, realistic chain",
               ["contender", "time per inversion", "slower than _cpp_core"], rows,
               f"{len(options)} calls and puts, strikes 50-200% of the forward, maturities one "
               "week to five years, vols 10-80%. QuantLib: blackFormulaImpliedStdDev with "
               "accuracy 1e-12; brentq: scipy on a math.erfc Black formula, default tolerances.")
    report.add("implied_volatility: accuracy in ulps (300 out-of-the-money quotes of the chain)",
               ["contender", "max ulps", "99th percentile", "median"],
               accuracy_rows(options),
               "Reference: the exact inverse, at 50 digits, of each double price.")
    return timings
