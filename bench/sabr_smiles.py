"""Random SABR smiles from the box of issue 25's recovery goal, shared by the
benchmark and the tests: alpha from an at-the-money Black volatility in
[0.05, 0.6], rho in (-0.95, 0.95), nu in [0.05, 2], beta in {0, 0.5, 1},
expiries in [0.1, 10] years, 5 to 15 strikes spanning +-3 standard
deviations in log-moneyness. Two kinds of set are drawn again, since no fit
could recover them: those where the expansion has no volatility at some
strike, and those whose expiry term at the money (the factor 1 + T(...) of
Hagan's formula) is at most 2/3. At beta = 1 (Black) or beta = 0 (normal)
the smile depends on alpha and nu only through nu / alpha and the
level alpha (1 + c T alpha^2), and below 2/3 that level has a second root:
another (alpha, nu) gives the very same smile, the one with the term above
2/3, which is what a fit finds. At other betas the twin is close, a local
minimum."""

import numpy as np

import cpp_core

BETAS = (0.0, 0.5, 1.0)


def random_smiles(count, seed, *, beta, normal=False, strikes=(5, 15), expiries=(0.1, 10.0)):
    """(F, K, T, vols, truth) for `count` smiles: F, T (count,); K and vols
    (count, most strikes) with NaN past each smile's own strike count; truth
    (count, 3) as (alpha, rho, nu)."""
    rng = np.random.default_rng(seed)
    model = cpp_core.sabr_normal_vol if normal else cpp_core.sabr_vol
    width = strikes[1]
    F, T, truth = np.empty(count), np.empty(count), np.empty((count, 3))
    K, vols = np.full((count, width), np.nan), np.full((count, width), np.nan)
    filled = 0
    while filled < count:
        f = rng.uniform(0.005, 0.08)
        t = rng.uniform(*expiries)
        level = rng.uniform(0.05, 0.6)
        rho, nu = rng.uniform(-0.95, 0.95), rng.uniform(0.05, 2.0)
        alpha = level * f ** (1 - beta)
        n = rng.integers(strikes[0], strikes[1] + 1)
        k = f * np.exp(level * np.sqrt(t) * np.linspace(-3, 3, n))
        v = model(f, k, t, alpha, beta, rho, nu)
        if np.isnan(v).any() or expiry_term(f, t, alpha, beta, rho, nu, normal) <= 2 / 3:
            continue
        F[filled], T[filled], truth[filled] = f, t, (alpha, rho, nu)
        K[filled, :n], vols[filled, :n] = k, v
        filled += 1
    return F, K, T, vols, truth


def expiry_term(F, T, alpha, beta, rho, nu, normal=False):
    """Hagan's factor 1 + T(...) at the money: the model's at-the-money
    volatility over its zero-expiry limit."""
    if normal:
        return cpp_core.sabr_normal_vol(F, F, T, alpha, beta, rho, nu) / (alpha * F**beta)
    return cpp_core.sabr_vol(F, F, T, alpha, beta, rho, nu) * F ** (1 - beta) / alpha


def relative_errors(fit, truth):
    """|fitted - true| / |true| per parameter (alpha, rho, nu), shape (count, 3)."""
    fitted = np.column_stack([fit.alpha, fit.rho, fit.nu])
    return np.abs(fitted - truth) / np.abs(truth)
