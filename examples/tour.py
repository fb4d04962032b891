"""A short tour of _cpp_core: each routine on realistic inputs."""

import math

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


def black_scholes_call(spot, strike, expiry, rate, vol):
    def normal_cdf(x):
        return 0.5 * (1.0 + math.erf(x / math.sqrt(2.0)))

    d1 = (math.log(spot / strike) + (rate + 0.5 * vol * vol) * expiry) / (vol * math.sqrt(expiry))
    d2 = d1 - vol * math.sqrt(expiry)
    return spot * normal_cdf(d1) - strike * math.exp(-rate * expiry) * normal_cdf(d2)


def heston_ladder():
    section("Heston call prices (200-interval trapezoid)")
    spot, expiry, rate = 100.0, 1.0, 0.05
    v0, kappa, theta, sigma, rho = 0.03, 2.0, 0.05, 0.4, -0.7
    # The variance the model expects on average over the option's life.
    mean_variance = theta + (v0 - theta) * (1.0 - math.exp(-kappa * expiry)) / (kappa * expiry)
    vol = math.sqrt(mean_variance)
    print(f"Spot {spot:g}, expiry {expiry:g}y, rate {rate:.0%}; "
          f"v0 {v0}, kappa {kappa}, theta {theta}, sigma {sigma}, rho {rho}")
    print(f"Black-Scholes at the same mean variance: volatility {vol:.2%}")
    for strike in (70.0, 85.0, 100.0, 115.0, 130.0):
        heston = core.heston_call_price(spot, strike, expiry, rate, v0, kappa, theta, sigma, rho)
        black = black_scholes_call(spot, strike, expiry, rate, vol)
        print(f"  strike {strike:5.0f}  Heston {heston:8.4f}  Black-Scholes {black:8.4f}  "
              f"difference {heston - black:+.4f}")
    print("Negative rho fattens the left tail and thins the right one: against Black-Scholes,")
    print("low strikes are worth more and high strikes less (the equity skew).")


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
    heston_ladder()
    sabr_smile()
    rolling_hedge_ratio()


if __name__ == "__main__":
    main()
