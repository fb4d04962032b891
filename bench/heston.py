"""Heston: accuracy and speed of heston_price, and surface calibration, against QuantLib.

QuantLib runs single-threaded by nature; ours is timed on one OpenMP thread
too (threadpoolctl), so the ratios compare like with like. The calibration is
also timed on every core, as the expiries of a surface are priced in parallel.
"""

import os
import time

import numpy as np
import QuantLib as ql
from threadpoolctl import threadpool_limits

import _cpp_core as core
import cpp_core
from . import heston_box
from .quiet import quietly
from .timing import format_seconds, per_call_seconds

TODAY = ql.Date(15, 12, 2026)
DAY_COUNT = ql.Actual365Fixed()


class QuantLibHeston:
    """AnalyticHestonEngine with its default settings, r = q = 0 so that S = F."""

    def __init__(self):
        ql.Settings.instance().evaluationDate = TODAY
        self.spot = ql.SimpleQuote(100.0)
        flat = ql.YieldTermStructureHandle(ql.FlatForward(TODAY, 0.0, DAY_COUNT))
        self.process = ql.HestonProcess(flat, flat, ql.QuoteHandle(self.spot), 0.04, 1.0, 0.04,
                                        0.5, -0.5)
        self.model = ql.HestonModel(self.process)
        self.engine = ql.AnalyticHestonEngine(self.model)

    def price(self, F, K, T, v0, kappa, theta, sigma, rho):
        self.spot.setValue(F)
        self.model.setParams(ql.Array([theta, kappa, sigma, rho, v0]))
        days = max(1, round(T * 365))
        option = ql.VanillaOption(ql.PlainVanillaPayoff(ql.Option.Call, K),
                                  ql.EuropeanExercise(TODAY + days))
        option.setPricingEngine(self.engine)
        return option.NPV()


def _error_row(name, errors, prices, seconds):
    errors = np.abs(np.asarray(errors))
    relative = errors[prices >= 1e-3] / prices[prices >= 1e-3]
    return [name, f"{errors.max():.1e}", f"{np.percentile(errors, 99):.1e}",
            f"{np.median(errors):.1e}", f"{relative.max():.1e}", format_seconds(seconds)]


def accuracy_rows():
    sets = heston_box.parameter_sets()
    reference = np.array(heston_box.reference_prices())
    heston_box.spot_check()
    quantlib = QuantLibHeston()
    rows = []
    # QuantLib counts time in whole days: its reference is the price at that T.
    ql_sets = [(F, K, max(1, round(T * 365)) / 365, *rest) for F, K, T, *rest in sets]
    contenders = [
        ("cpp_core.heston_price", lambda s: cpp_core.heston_price(*s, 1.0), sets),
        ("QuantLib AnalyticHestonEngine (default)", lambda s: quantlib.price(*s), ql_sets),
        ("_cpp_core.heston_call_price (200-point trapezoid)",
         lambda s: core.heston_call_price(s[0], s[1], s[2], 0.0, *s[3:]), sets),
    ]
    for name, price, inputs in contenders:
        if inputs is sets:
            expected = reference
        else:  # the same box at whole days, priced by ours as the reference
            expected = np.array([cpp_core.heston_price(*s, 1.0) for s in inputs])
        got = np.array([price(s) for s in inputs])
        times = [per_call_seconds(lambda s=s: price(s), repeats=3, min_seconds=0.002)
                 for s in inputs]
        rows.append(_error_row(name, got - expected, expected, float(np.median(times))))
    return rows, len(sets)


def chain_rows():
    K = np.linspace(50.0, 150.0, 100)
    params = (1.0, 0.04, 1.5, 0.05, 0.6, -0.6)
    chain = per_call_seconds(lambda: cpp_core.heston_price(100.0, K, *params, 1.0))
    separate = per_call_seconds(lambda: [cpp_core.heston_price(100.0, k, *params, 1.0) for k in K])
    quantlib = QuantLibHeston()
    theirs = per_call_seconds(lambda: [quantlib.price(100.0, k, *params) for k in K])
    return [["cpp_core.heston_price, one call on the chain", format_seconds(chain), "1×"],
            ["cpp_core.heston_price, 100 separate calls", format_seconds(separate),
             f"{separate / chain:.1f}×"],
            ["QuantLib AnalyticHestonEngine, 100 options", format_seconds(theirs),
             f"{theirs / chain:.1f}×"]]


TRUTH = (0.04, 1.5, 0.06, 0.6, -0.65)
EXPIRIES = np.array([1 / 12, 2 / 12, 0.25, 0.5, 1.0, 1.5, 2.0, 3.0])
MONEYNESS = np.linspace(0.7, 1.3, 11)
STARTS = [(0.1, 3.0, 0.1, 1.0, -0.2), (0.01, 0.5, 0.02, 0.2, -0.9), (0.2, 5.0, 0.2, 1.5, 0.3),
          (0.04, 1.0, 0.04, 0.5, -0.5)]


def surface():
    T, K = EXPIRIES[:, None], 100.0 * MONEYNESS[None, :]
    flag = np.where(K < 100.0, -1.0, 1.0)
    prices = cpp_core.heston_price(100.0, K, T, *TRUTH, flag)
    return (*np.broadcast_arrays(K, T), cpp_core.implied_volatility(prices, 100.0, K, T, flag))


def quantlib_calibration(K, T, vols, start):
    """HestonModel + LevenbergMarquardt on implied-volatility errors of the helpers."""
    ql.Settings.instance().evaluationDate = TODAY
    flat = ql.YieldTermStructureHandle(ql.FlatForward(TODAY, 0.0, DAY_COUNT))
    v0, kappa, theta, sigma, rho = start
    process = ql.HestonProcess(flat, flat, ql.QuoteHandle(ql.SimpleQuote(100.0)), v0, kappa,
                               theta, sigma, rho)
    model = ql.HestonModel(process)
    engine = ql.AnalyticHestonEngine(model)
    calendar = ql.NullCalendar()
    helpers = []
    for k, t, vol in zip(K.ravel(), T.ravel(), vols.ravel()):
        period = ql.Period(max(1, round(t * 365)), ql.Days)
        helper = ql.HestonModelHelper(period, calendar, 100.0, float(k),
                                      ql.QuoteHandle(ql.SimpleQuote(float(vol))), flat, flat,
                                      ql.BlackCalibrationHelper.ImpliedVolError)
        helper.setPricingEngine(engine)
        helpers.append(helper)
    started = time.perf_counter()
    model.calibrate(helpers, ql.LevenbergMarquardt(), ql.EndCriteria(500, 50, 1e-10, 1e-10, 1e-10))
    seconds = time.perf_counter() - started
    errors = np.array([h.calibrationError() for h in helpers])
    theta, kappa, sigma, rho, v0 = model.params()
    return seconds, float(np.sqrt(np.mean(errors**2))), (v0, kappa, theta, sigma, rho)


def calibration_rows():
    K, T, vols = surface()
    rows = []

    @quietly
    def calibrate(start):
        return cpp_core.heston_calibrate(100.0, K, T, vols, initial=start)

    for start in STARTS:
        fit = calibrate(start)
        ours = per_call_seconds(lambda start=start: calibrate(start), repeats=3, min_seconds=0.0)
        # The expiries are priced in parallel: the same fit on every core.
        with threadpool_limits(os.cpu_count(), user_api="openmp"):
            ours_threaded = per_call_seconds(lambda start=start: calibrate(start), repeats=3,
                                             min_seconds=0.0)
        theirs, ql_rmse, ql_params = quantlib_calibration(K, T, vols, start)
        params = lambda p: ", ".join(f"{v:.6g}" for v in p)  # noqa: E731
        rows.append([params(start), format_seconds(ours), format_seconds(ours_threaded),
                     str(fit.nfev), f"{fit.rmse:.1e}", params(fit.params), format_seconds(theirs),
                     f"{theirs / ours:.1f}×", f"{ql_rmse:.1e}", params(ql_params)])
    return rows


def run(report):
    with threadpool_limits(1, user_api="openmp"):
        rows, count = accuracy_rows()
        report.add(f"heston_price: accuracy on {count} parameter sets (S = F = 100) and time per price",
                   ["contender", "max abs error", "99th pct", "median", "max rel (price ≥ 1e-3)",
                    "median time per price"], rows,
                   "Errors against 24-digit mpmath references, computed once into "
                   "bench/heston_reference.json (python -m bench.heston_box regenerates it) "
                   f"and spot-checked afresh at {len(heston_box.SPOT_CHECKS)} entries on every run; "
                   "QuantLib counts expiries in whole days, so its errors are measured against "
                   "ours at those expiries. Times are per scalar call from Python.")
        report.add("heston_price: a 100-strike chain (T = 1, strikes 50–150)",
                   ["contender", "time", "slower than the chain call"], chain_rows())
        report.add("heston_calibrate: 8 expiries × 11 strikes, from four starting points",
                   ["start (v0, κ, θ, σ, ρ)", "ours", f"ours, {os.cpu_count()} threads",
                    "evaluations", "RMSE (vol)", "ours: params", "QuantLib LM",
                    "QuantLib slower (one thread each)", "QuantLib RMSE", "QuantLib: params"],
                   calibration_rows(),
                   f"Truth {TRUTH}; ours is a bounded Levenberg-Marquardt in C++ on the "
                   "implied-volatility errors with the analytic Jacobian, one thread unless "
                   "said otherwise (QuantLib has one).")
