"""Black's undiscounted price at high precision with mpmath, and the distance
of a double from such a reference: shared by the implied-volatility bench and
the tests."""

import math

import mpmath as mp

DIGITS = 60


def black_price(F, K, T, sigma, flag):
    """Undiscounted Black price to DIGITS digits (an mpf); a put when flag < 0."""
    with mp.workdps(DIGITS):
        F, K = mp.mpf(F), mp.mpf(K)
        s = mp.mpf(sigma) * mp.sqrt(T)
        d1 = mp.log(F / K) / s + s / 2
        d2 = d1 - s
        if flag < 0:
            return +(K * mp.ncdf(-d2) - F * mp.ncdf(-d1))
        return +(F * mp.ncdf(d1) - K * mp.ncdf(d2))


def ulps(got, want):
    """Distance of the double `got` from the exact value `want`, in ulps of `want`."""
    want = mp.mpf(want)
    return float(abs(mp.mpf(got) - want) / math.ulp(float(want)))
