"""High-precision Heston prices with mpmath, independent of the library's kernel.

The characteristic function is the textbook "little trap" form evaluated at 24
digits (no rearrangement against cancellation), and the price is Lewis's
integral on Im z = -1/2 without a control variate, integrated by mpmath's
24-point Gauss-Legendre rule on panels that resolve both the integrand's decay and the
strike's oscillation.

damped_price is a second, independent route for short expiries and strikes
far from the money, where that integral oscillates too fast: Carr and
Madan's damped integral on the horizontal line whose damping minimises the
integrand at its centre (Lord and Kahl, 2007), so that the line passes near
the saddle point and the integrand neither oscillates nor cancels there,
integrated by SciPy's adaptive quad.
"""

import math
import warnings

import mpmath as mp
from scipy.integrate import IntegrationWarning, quad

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


def _explosion_time(omega, kappa, sigma, rho):
    """When E[S_t^omega] becomes infinite (Andersen and Piterbarg, 2007, Prop. 3.1)."""
    source = omega * (omega - 1)
    if source <= 0:
        return math.inf
    b = kappa - rho * sigma * omega
    discriminant = b * b - sigma * sigma * source
    if discriminant < 0:
        gamma = math.sqrt(-discriminant)
        return 2 / gamma * (math.pi / 2 + math.atan(b / gamma))
    if b > 0:
        return math.inf
    root = math.sqrt(discriminant)
    return math.log((b - root) / (b + root)) / root if root > 0 else -2 / b


def _golden_minimum(f, lower, upper, steps=40):
    g = (math.sqrt(5) - 1) / 2
    for _ in range(steps):
        a, b = upper - g * (upper - lower), lower + g * (upper - lower)
        if f(a) < f(b):
            upper = b
        else:
            lower = a
    return 0.5 * (lower + upper)


def _damped_out_of_the_money(k, T, v0, kappa, theta, sigma, rho):
    """OTM price over F for k = ln(K/F): a call for k >= 0 (damping a > 0), a put
    below (a < -1), from
    P/F = 1/pi int_0^inf Re[e^{-izk} phi(z - i) / (iz (iz + 1))] dv, z = v - ia."""
    params = tuple(mp.mpf(p) for p in (T, v0, kappa, theta, sigma, rho))
    call = k >= 0
    damping = lambda t: math.exp(t) if call else -1 - math.exp(t)  # noqa: E731

    def log_centre(t):  # ln |integrand at v = 0|, +inf where the moment has exploded
        a = damping(t)
        if not _explosion_time(1 + a, kappa, sigma, rho) > 1.02 * T:
            return math.inf
        return float(-a * k + mp.re(log_cf(mp.mpc(0, -a - 1), *params)) - mp.log(abs(a * (1 + a))))

    # the centre's logarithm is convex in a on the moment interval: a coarse
    # grid for the bracket, then golden sections
    grid = [math.log(m) + e * math.log(10) for e in range(-3, 13) for m in (1, 3)]
    best = min(grid, key=log_centre)
    t = _golden_minimum(log_centre, best - 1.2, best + 1.2)
    t = t if log_centre(t) <= log_centre(best) else best
    a, scale = damping(t), log_centre(t)

    def integrand(v):
        z = mp.mpc(v, -a)
        w = -1j * z * k + log_cf(z - 1j, *params) - mp.log(1j * z * (1j * z + 1)) - scale
        return float(mp.re(mp.exp(w)))

    width = 1.0  # where the integrand has fallen below 1e-18 of its centre
    while abs(integrand(width)) > 1e-18 and width < 1e12:
        width *= 2
    edges = [0.0] + [width * 2.0**-j for j in range(30, -1, -1)]
    with warnings.catch_warnings():  # quad's roundoff notes, at 1e-17 of the centre
        warnings.simplefilter("ignore", IntegrationWarning)
        total = sum(quad(integrand, lo, hi, epsabs=1e-17, epsrel=1e-13, limit=200)[0]
                    for lo, hi in zip(edges, edges[1:]))
    return math.exp(scale) * total / math.pi


def damped_price(F, K, T, v0, kappa, theta, sigma, rho, flag=1.0):
    """Undiscounted Heston call (flag >= 0) or put, by the optimally damped line."""
    with mp.workdps(30):
        otm = F * _damped_out_of_the_money(math.log(K / F), T, v0, kappa, theta, sigma, rho)
    if (flag >= 0) == (K >= F):
        return otm
    return otm + (F - K if flag >= 0 else K - F)
