"""A short tour of _cpp_core: each routine on realistic inputs."""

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


def main():
    print(core.__doc__)
    sabr_smile()


if __name__ == "__main__":
    main()
