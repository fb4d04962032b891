"""Heston and SABR: this library against QuantLib."""

import QuantLib as ql

import _cpp_core as core
from .timing import format_seconds, per_call_seconds

# S, K, T, r, v0, kappa, theta, sigma, rho around the textbook case.
HESTON_SETS = [
    (100.0, K, 1.0, 0.05, v0, kappa, 0.04, sigma, rho)
    for K in (90.0, 100.0, 110.0)
    for v0, kappa, sigma, rho in ((0.04, 2.0, 0.3, -0.7), (0.06, 1.5, 0.5, -0.5),
                                  (0.03, 3.0, 0.2, -0.9))
]


class QuantLibHeston:
    """One option priced by AnalyticHestonEngine; parameters reset before every price."""

    def __init__(self):
        today = ql.Date(15, 12, 2026)
        ql.Settings.instance().evaluationDate = today
        day_count = ql.Actual365Fixed()
        self.spot = ql.SimpleQuote(100.0)
        self.rate = ql.SimpleQuote(0.05)
        rates = ql.YieldTermStructureHandle(
            ql.FlatForward(today, ql.QuoteHandle(self.rate), day_count))
        dividends = ql.YieldTermStructureHandle(ql.FlatForward(today, 0.0, day_count))
        process = ql.HestonProcess(rates, dividends, ql.QuoteHandle(self.spot),
                                   0.04, 2.0, 0.04, 0.3, -0.7)
        self.model = ql.HestonModel(process)
        engine = ql.AnalyticHestonEngine(self.model)
        self.options = {}
        for K in sorted({s[1] for s in HESTON_SETS}):
            option = ql.VanillaOption(ql.PlainVanillaPayoff(ql.Option.Call, K),
                                      ql.EuropeanExercise(today + 365))
            option.setPricingEngine(engine)
            self.options[K] = option

    def price(self, S, K, T, r, v0, kappa, theta, sigma, rho):
        self.spot.setValue(S)
        self.rate.setValue(r)
        self.model.setParams(ql.Array([theta, kappa, sigma, rho, v0]))
        return self.options[K].NPV()


def heston_rows():
    engine = QuantLibHeston()
    ours = per_call_seconds(lambda: [core.heston_call_price(*p) for p in HESTON_SETS],
                            calls=len(HESTON_SETS))
    theirs = per_call_seconds(lambda: [engine.price(*p) for p in HESTON_SETS],
                              calls=len(HESTON_SETS))
    gap = max(abs(core.heston_call_price(*p) - engine.price(*p)) for p in HESTON_SETS)
    return [["_cpp_core (200-interval trapezoid)", format_seconds(ours), "1×", f"{gap:.1e}"],
            ["QuantLib AnalyticHestonEngine", format_seconds(theirs), f"{theirs / ours:.2f}×", "—"]]


SABR_CASES = [(0.03, K, 2.0, 0.02, 0.5, rho, nu)
              for K in (0.02, 0.025, 0.03, 0.035, 0.045)
              for rho, nu in ((-0.3, 0.4), (0.1, 0.3))]


def sabr_rows():
    def quantlib(F, K, T, alpha, beta, rho, nu):
        return ql.sabrVolatility(K, F, T, alpha, beta, nu, rho)

    ours = per_call_seconds(lambda: [core.sabr_implied_vol_hagan(*c) for c in SABR_CASES],
                            calls=len(SABR_CASES))
    theirs = per_call_seconds(lambda: [quantlib(*c) for c in SABR_CASES], calls=len(SABR_CASES))
    gap = max(abs(core.sabr_implied_vol_hagan(*c) - quantlib(*c)) for c in SABR_CASES)
    return [["_cpp_core", format_seconds(ours), "1×", f"{gap:.1e}"],
            ["QuantLib sabrVolatility", format_seconds(theirs), f"{theirs / ours:.2f}×", "—"]]


def run(report):
    report.add("heston_call_price: one option, parameters changed between calls",
               ["contender", "time per price", "slower than _cpp_core", "max price difference"],
               heston_rows(),
               f"{len(HESTON_SETS)} parameter sets (strikes 90-110, T = 1). The difference is "
               "mostly the trapezoid's truncation of the Fourier integrals.")
    report.add("sabr_implied_vol_hagan", ["contender", "time per call", "slower than _cpp_core",
                                          "max vol difference"], sabr_rows(),
               "Both evaluate Hagan's 2002 expansion; differences are rounding-level.")
