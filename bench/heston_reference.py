"""High-precision Heston prices with mpmath, independent of the library's kernel.

The characteristic function is the textbook "little trap" form evaluated at 24
digits (no rearrangement against cancellation), and the price is Lewis's
integral on Im z = -1/2 without a control variate, integrated by mpmath's
24-point Gauss-Legendre rule on panels that resolve both the integrand's decay and the
strike's oscillation.
"""

import mpmath as mp

DIGITS = 24


def log_cf(z, T, v0, kappa, theta, sigma, rho):
    """ln E[exp(i z ln(S_T/F))]."""
    b = kappa - 1j * rho * sigma * z
    d = mp.sqrt(b * b + sigma**2 * (z * z + 1j * z))
    g = (b - d) / (b + d)
    e = mp.exp(-d * T)
    C = kappa * theta / sigma**2 * ((b - d) * T - 2 * mp.log((1 - g * e) / (1 - g)))
    D = v0 / sigma**2 * (b - d) * (1 - e) / (1 - g * e)
    return C + D


def _integrand(u, x, params):
    z = mp.mpc(u, -0.5)
    return mp.re(mp.exp(1j * u * x + log_cf(z, *params))) / (u * u + 0.25)


def _truncation(params, tolerance):
    """A u beyond which |phi(u - i/2)| / u stays below tolerance."""
    u = mp.mpf(1)
    while abs(mp.exp(log_cf(mp.mpc(u, -0.5), *params))) / u > tolerance:
        u *= 1.25
    return u


def _panels(upper, x, params):
    """Panel edges on [0, upper]: near 0 a quarter of the characteristic
    function's width and of the distance 1/2 to the poles of 1/(u^2 + 1/4),
    growing with u (where both vary ever more slowly), never wider than a
    quarter of the strike's period."""
    T, v0, _, theta = params[:4]
    width0 = min(1 / (4 * mp.sqrt(max(T * (v0 + theta) / 2, mp.mpf(10) ** -8))), mp.mpf(1) / 8)
    widest = mp.pi / (2 * abs(x)) if x != 0 else mp.inf
    edges = [mp.mpf(0)]
    while edges[-1] < upper:
        edges.append(edges[-1] + min(max(width0, edges[-1] / 8), widest))
    return edges


def _gauss_legendre(f, edges):
    nodes = mp.calculus.quadrature.GaussLegendre(mp.mp).calc_nodes(4, mp.mp.prec)  # 24 points
    total = mp.mpf(0)
    for a, b in zip(edges, edges[1:]):
        half, mid = (b - a) / 2, (b + a) / 2
        total += half * mp.fsum(w * f(mid + half * t) for t, w in nodes)
    return total


def price(F, K, T, v0, kappa, theta, sigma, rho, flag=1.0):
    """Undiscounted Heston call (flag >= 0) or put on the forward, to ~20 digits."""
    with mp.workdps(DIGITS):
        F, K = mp.mpf(F), mp.mpf(K)
        params = tuple(mp.mpf(p) for p in (T, v0, kappa, theta, sigma, rho))
        x = mp.log(F / K)
        edges = _panels(_truncation(params, mp.mpf(10) ** -20), x, params)
        integral = _gauss_legendre(lambda u: _integrand(u, x, params), edges)
        call = F - mp.sqrt(F * K) / mp.pi * integral
        return float(call if flag >= 0 else call - F + K)
