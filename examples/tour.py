"""A short tour of _cpp_core: each routine on realistic inputs."""

import math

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


def main():
    print(core.__doc__)
    heston_ladder()
    sabr_smile()


if __name__ == "__main__":
    main()
