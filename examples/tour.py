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


def rolling_hedge_ratio():
    section("Rolling OLS (3 regressors)")
    rng = np.random.default_rng(42)
    days, window = 500, 60
    index = rng.normal(0.0, 0.010, days).cumsum()
    sector = 0.6 * index + rng.normal(0.0, 0.008, days).cumsum()
    # The stock's loading on its sector jumps from 0.8 to 1.4 half way through.
    loading = np.where(np.arange(days) < days // 2, 0.8, 1.4)
    stock = 0.02 + loading * sector + 0.5 * index + rng.normal(0.0, 0.004, days)
    stock[[123, 124]] = np.nan  # a trading halt: these rows drop out of their windows
    fit = core.rolling_ols(stock, sector, index, window=window, min_obs=40)
    print(f"Hedge ratios of a stock on its sector and the index, {window}-day window")
    print("   day  beta_sector  beta_index     r2")
    for day in (59, 124, 200, 249, 310, 400, 499):
        print(f"  {day:4d}  {fit['beta_B'][day]:11.3f}  {fit['beta_Index'][day]:10.3f}"
              f"  {fit['r2'][day]:6.3f}")
    print("Once its window has passed the jump, the sector loading reads 1.4 instead of 0.8.")
    print("On the halted day 124 the betas come from the other 58 rows; r2 is NaN.")


def main():
    print(core.__doc__)
    sabr_smile()
    rolling_hedge_ratio()


if __name__ == "__main__":
    main()
