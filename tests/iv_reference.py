"""High-precision references (mpmath) and shared helpers for the implied-volatility tests."""

import mpmath as mp

from bench.black_reference import black_price, ulps  # noqa: F401  (the tests import them from here)

EPS = 2.220446049250313e-16
DBL_MAX = 1.7976931348623157e308
DIGITS = 60
EPS_ROOT16 = 0.10511205190671433


def normalised_price(x, s):
    """b(x, s) = Φ(h + t)·e^(x/2) − Φ(h − t)·e^(−x/2), h = x/s, t = s/2."""
    with mp.workdps(DIGITS):
        x, s = mp.mpf(x), mp.mpf(s)
        h, t = x / s, s / 2
        return +(mp.ncdf(h + t) * mp.exp(x / 2) - mp.ncdf(h - t) * mp.exp(-x / 2))


def vega(x, s):
    """b′(s) = exp(−(h² + t²)/2)/√(2π)."""
    with mp.workdps(DIGITS):
        x, s = mp.mpf(x), mp.mpf(s)
        h, t = x / s, s / 2
        return +(mp.exp(-(h * h + t * t) / 2) / mp.sqrt(2 * mp.pi))


def root(beta, x, s):
    """The s′ with b(x, s′) = beta exactly, by Newton's method from s."""
    with mp.workdps(DIGITS):
        s = mp.mpf(s)
        for _ in range(100):
            step = (mp.mpf(beta) - normalised_price(x, s)) / vega(x, s)
            s += step
            if abs(step) < abs(s) * mp.mpf(10) ** (-DIGITS + 10):
                return s
    raise ArithmeticError(f"no convergence for beta={beta}, x={x}")


def normal_quantile(p):
    """Φ⁻¹(p), keeping full relative accuracy far into either tail."""
    with mp.workdps(DIGITS):
        p = mp.mpf(p)
        lower = p if p <= 0.5 else 1 - p
        z = mp.findroot(lambda z: mp.log(mp.ncdf(z)) - mp.log(lower), -mp.sqrt(-2 * mp.log(lower)))
        return +(z if p <= 0.5 else -z)


def brackets(x):
    """b_lo, b_mid, b_hi and b_max of x < 0 (floats): b at the inflection point
    s_mid = sqrt(-2x) of b(s) and at the two points s_lo, s_hi where its
    tangent there meets b = 0 and b = b_max, the borders of the solver's four
    segments."""
    with mp.workdps(DIGITS):
        x = mp.mpf(x)
        b_max = mp.exp(x / 2)
        s_mid = mp.sqrt(-2 * x)
        b_mid = normalised_price(x, s_mid)
        slope = vega(x, s_mid)
        s_lo, s_hi = s_mid - b_mid / slope, s_mid + (b_max - b_mid) / slope
        return tuple(float(b) for b in (normalised_price(x, s_lo), b_mid,
                                        normalised_price(x, s_hi), b_max))


def segment(beta, x):
    """The solver's segment (1 to 4) of beta at x < 0."""
    b_lo, b_mid, b_hi, _ = brackets(x)
    if beta < b_mid:
        return 1 if beta < b_lo else 2
    return 3 if beta <= b_hi else 4
