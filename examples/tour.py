"""A short tour of _cpp_core: each routine on realistic inputs."""

import math

import _cpp_core as core


def section(title):
    print(f"\n== {title} ==")


def normal_cdf(z):
    return 0.5 * math.erfc(-z / math.sqrt(2))


def black_price(forward, strike, expiry, vol, put=False):
    """Undiscounted Black price, as a market quote would be."""
    sd = vol * math.sqrt(expiry)
    d1 = math.log(forward / strike) / sd + sd / 2
    d2 = d1 - sd
    if put:
        return strike * normal_cdf(-d2) - forward * normal_cdf(-d1)
    return forward * normal_cdf(d1) - strike * normal_cdf(d2)


def implied_vols():
    section("Implied volatility (Jäckel)")
    forward, expiry = 100.0, 0.5
    print(f"Out-of-the-money quotes on a skewed smile, forward {forward:g}, expiry {expiry:g}y:")
    for strike in (60, 80, 90, 100, 110, 125, 150):
        vol = 0.22 - 0.15 * math.log(strike / forward)
        put = strike < forward
        price = black_price(forward, strike, expiry, vol, put)
        implied = core.implied_volatility(price, forward, strike, expiry, -1.0 if put else 1.0)
        kind = "put " if put else "call"
        print(f"  {kind} K={strike:3d}  price {price:9.5f}  vol {vol:.12%} -> {implied:.12%}")
    strike, vol = 90.0, 0.25
    call = black_price(forward, strike, expiry, vol)
    put = black_price(forward, strike, expiry, vol, put=True)
    print(f"A put/call pair at K={strike:g}: call {call:.6f}, put {put:.6f} "
          f"(call - put = F - K = {call - put:.6f})")
    print(f"  call vol {core.implied_volatility(call, forward, strike, expiry, 1.0):.15f}")
    print(f"  put vol  {core.implied_volatility(put, forward, strike, expiry, -1.0):.15f}")
    print("Bad quotes get sentinels, not exceptions: price at the forward ->",
          core.implied_volatility(forward, forward, strike, expiry, 1.0),
          "; below intrinsic ->", core.implied_volatility(5.0, forward, strike, 1.0, 1.0))


def sabr_smile():
    section("SABR implied volatility (Hagan 2002)")
    forward, expiry = 0.03, 2.0
    params = dict(alpha=0.02, beta=0.5, rho=-0.2, nu=0.4)
    print(f"A rates smile: forward {forward:.2%}, expiry {expiry:g}y, {params}")
    for strike in (0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.05):
        vol = core.sabr_implied_vol_hagan(forward, strike, expiry, **params)
        print(f"  strike {strike:6.2%}  Black vol {vol:7.2%}")
    print("Negative rho skews the smile: low strikes carry higher volatility.")


def main():
    print(core.__doc__)
    implied_vols()
    sabr_smile()


if __name__ == "__main__":
    main()
