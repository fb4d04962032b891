"""A short tour of _cpp_core: each routine on realistic inputs."""

import numpy as np

import _cpp_core as core


def section(title):
    print(f"\n== {title} ==")


def sabr_smile():
    section("SABR implied volatility (Hagan 2002)")
    forward, expiry = 0.03, 2.0
    params = dict(alpha=0.02, beta=0.5, rho=-0.2, nu=0.4)
    print(f"A rates smile: forward {forward:.2%}, expiry {expiry:g}y, {params}")
    for strike in (0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.05):
        vol = core.sabr_implied_vol_hagan(forward, strike, expiry, **params)
        print(f"  strike {strike:6.2%}  Black vol {vol:7.2%}")
    print("Negative rho skews the smile: low strikes carry higher volatility.")


def unit_root_tests():
    section("ADF and KPSS tests")
    rng = np.random.default_rng(0)
    shocks = rng.standard_normal(1000)
    ar1 = np.zeros_like(shocks)
    for i in range(1, len(shocks)):
        ar1[i] = 0.5 * ar1[i - 1] + shocks[i]
    print("ADF's null is a unit root, KPSS's is stationarity; small p rejects.")
    for name, y in (("random walk", np.cumsum(shocks)), ("AR(1), phi 0.5", ar1)):
        adf = core.fast_adf(y, 12)
        kpss = core.fast_kpss(y)
        print(
            f"  {name:15s} ADF stat {adf['adf_stat']:7.2f} (lag {adf['used_lag']:2.0f}, "
            f"p {adf['p_value']:.2f})   KPSS stat {kpss['kpss_stat']:6.3f} "
            f"(p {kpss['p_value']:.2f})"
        )
    print("The walk keeps its unit root under ADF and fails KPSS; the AR(1) is the reverse.")


def main():
    print(core.__doc__)
    sabr_smile()
    unit_root_tests()


if __name__ == "__main__":
    main()
