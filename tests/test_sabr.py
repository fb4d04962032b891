import math
import random

import mpmath
import numpy as np
import pytest
from threadpoolctl import threadpool_limits

import cpp_core
from _cpp_core import sabr_implied_vol_hagan as sabr
from identical import bits

BASE = dict(F=100.0, K=100.0, T=1.0, alpha=0.2, beta=0.5, rho=-0.3, nu=0.4)


def hagan_reference(F, K, T, alpha, beta, rho, nu):
    """Hagan's 2002 expansion in 50-digit arithmetic (clamped rho, no floor)."""
    with mpmath.workdps(50):
        F, K, T, alpha, beta, nu = map(mpmath.mpf, (F, K, T, alpha, beta, nu))
        r = mpmath.mpf(min(max(rho, -0.9999), 0.9999))
        m = 1 - beta
        P = (F * K) ** (m / 2)
        B = 1 + T * (m**2 * alpha**2 / (24 * (F * K) ** m)
                     + r * beta * nu * alpha / (4 * P) + (2 - 3 * r**2) * nu**2 / 24)
        if F == K:
            return float(alpha * B / F**m)
        L = mpmath.log(F / K)
        z = nu / alpha * P * L
        x = mpmath.log((mpmath.sqrt(1 - 2 * r * z + z**2) + z - r) / (1 - r))
        D = 1 + m**2 / 24 * L**2 + m**4 / 1920 * L**4
        return float(alpha / (P * D) * (z / x) * B)


@pytest.mark.parametrize("changes, expected, digit", [
    ({}, 0.0202, 1e-4),
    ({"K": 110.0}, 0.0237, 1e-4),
    ({"K": 90.0}, 0.0322, 1e-4),
    ({"F": 0.03, "K": 0.035, "T": 2.0, "alpha": 0.02, "rho": 0.1, "nu": 0.3}, 0.118, 1e-3),
    ({"T": 10.0, "alpha": 1.0, "beta": 1.0, "rho": -0.9999, "nu": 2.0}, -5.67, 1e-2),
])
def test_reference_values(changes, expected, digit):
    assert sabr(**{**BASE, **changes}) == pytest.approx(expected, abs=digit / 2)


def test_agrees_with_high_precision_formula():
    rng = random.Random(7)
    for _ in range(300):
        F = math.exp(rng.uniform(-5, 5))
        args = dict(F=F, K=F * math.exp(rng.uniform(-1.5, 1.5)), T=rng.uniform(0.01, 10),
                    alpha=rng.uniform(0.01, 1.0), beta=rng.uniform(0, 1),
                    rho=rng.uniform(-0.99, 0.99), nu=rng.uniform(0, 2))
        P = (args["F"] * args["K"]) ** ((1 - args["beta"]) / 2)
        z = args["nu"] / args["alpha"] * P * math.log(args["F"] / args["K"])
        # log(1 + O(z)) inside x(z) costs about eps/|z| of relative accuracy.
        rel = 1e-11 + (1e-15 / abs(z) if abs(z) >= 1e-7 else 0.0)
        expected = max(hagan_reference(**args), 1e-4)
        assert sabr(**args) == pytest.approx(expected, rel=rel), args


# Deep strikes with high vol-of-vol put z - r far below zero, where the
# textbook sqrt(q) + z - r cancels to a few digits.
@pytest.mark.parametrize("F, K, rho, nu", [
    (100.0, 1e4, -0.5, 500.0),
    (100.0, 300.0, 0.5, 100.0),
    (1.0, 3.0, 0.0, 2000.0),
    (0.02, 0.05, -0.7, 300.0),
])
def test_deep_strikes_keep_full_accuracy(F, K, rho, nu):
    args = dict(F=F, K=K, T=0.5, alpha=0.3, beta=1.0, rho=rho, nu=nu)
    assert sabr(**args) == pytest.approx(hagan_reference(**args), rel=1e-13)


def test_deep_strike_with_extreme_vol_of_vol_is_floored_not_nan():
    assert sabr(1.0, 1e4, 1.0, 1e-4, 1.0, -1.5, 50.0) == 1e-4


@pytest.mark.parametrize("changes", [
    {"nu": -0.1}, {"T": 0.0}, {"T": -1.0}, {"F": 0.0}, {"K": -1.0}, {"alpha": 0.0},
])
def test_invalid_inputs_give_zero(changes):
    assert sabr(**{**BASE, "K": 110.0, **changes}) == 0.0


def test_at_the_money_threshold_is_on_the_computed_distance():
    # These parameters make B negative, so the unfloored at-the-money branch
    # and the floored general branch are told apart by the sign.
    args = dict(F=100.0, T=10.0, alpha=1.0, beta=1.0, rho=-0.9999, nu=2.0)
    assert sabr(K=100.0 + 0.5e-7, **args) < 0
    assert (100.0 + 1e-7) - 100.0 < 1e-7
    assert sabr(K=100.0 + 1e-7, **args) < 0
    assert sabr(K=100.0 + 2e-7, **args) == 1e-4
    assert sabr(K=101.0, **args) == 1e-4


def test_general_branch_just_off_the_money_matches_at_the_money():
    atm = sabr(**{**BASE, "K": 100.0 + 0.5e-7})
    near = sabr(**{**BASE, "K": 100.0 + 2e-7})
    assert near == pytest.approx(atm, rel=1e-8)


@pytest.mark.parametrize("rho, same_as", [(-1.5, -0.9999), (math.nan, -0.9999), (2.0, 0.9999)])
def test_correlation_is_clamped(rho, same_as):
    args = {**BASE, "K": 110.0}
    assert sabr(**{**args, "rho": rho}) == sabr(**{**args, "rho": same_as})


def test_clamped_correlation_value():
    assert sabr(**{**BASE, "K": 110.0, "rho": -1.5}) == pytest.approx(0.00384, abs=5e-6)


def test_no_vol_of_vol_lognormal_returns_alpha_exactly():
    assert sabr(F=100.0, K=120.0, T=3.0, alpha=0.25, beta=1.0, rho=0.0, nu=0.0) == 0.25


@pytest.mark.parametrize("name", ["F", "K", "T", "alpha", "beta", "nu"])
def test_nan_inputs_propagate(name):
    assert math.isnan(sabr(**{**BASE, "K": 110.0, name: math.nan}))


# --- The package's ufuncs: sabr_vol, sabr_normal_vol and their shifted forms ---

def positional(ufunc, **args):
    """The ufunc (inputs positional only) called with named SABR inputs."""
    return ufunc(*(args[name] for name in ("F", "K", "T", "alpha", "beta", "rho", "nu")))


ISSUE_POINT = dict(F=0.03172906, T=11.04237514, alpha=0.3679475, beta=1.0, rho=-0.75715957,
                   nu=1.93660883)


def test_package_gives_nan_where_the_expansion_breaks_down():
    F = ISSUE_POINT["F"]
    K = np.array([F, 0.99 * F, 1.01 * F])
    fixed = [sabr(**{**ISSUE_POINT, "K": k}) for k in K]
    assert fixed[0] == pytest.approx(-0.00222, abs=5e-6) and fixed[1:] == [1e-4, 1e-4]
    assert np.isnan(positional(cpp_core.sabr_vol, K=K, **ISSUE_POINT)).all()


@pytest.mark.parametrize("changes", [
    {"nu": -0.1}, {"T": 0.0}, {"F": 0.0}, {"K": -1.0}, {"alpha": 0.0}, {"beta": -0.1},
    {"beta": 1.1}, {"rho": 1.5}, {"rho": math.nan}, {"nu": math.inf}, {"alpha": math.inf},
])
@pytest.mark.parametrize("ufunc", ["sabr_vol", "sabr_normal_vol"])
def test_package_gives_nan_for_invalid_inputs(ufunc, changes):
    assert math.isnan(positional(getattr(cpp_core, ufunc), **{**BASE, "K": 110.0, **changes}))


@pytest.mark.parametrize("plain, shifted", [("sabr_vol", "sabr_vol_shifted"),
                                            ("sabr_normal_vol", "sabr_normal_vol_shifted")])
def test_shifted_forms_are_the_plain_ones_at_the_shifted_forward(plain, shifted):
    rng = np.random.default_rng(4)
    F = rng.uniform(-0.01, 0.05, 2000)
    K = F + rng.uniform(-0.02, 0.02, 2000)
    shift = rng.uniform(0.0, 0.05, 2000)
    params = (rng.uniform(0.1, 5, 2000), 0.02, 0.5, rng.uniform(-0.9, 0.9, 2000), 0.4)
    got = getattr(cpp_core, shifted)(F, K, *params, shift)
    np.testing.assert_array_equal(bits(got), bits(getattr(cpp_core, plain)(F + shift, K + shift,
                                                                           *params)))
    assert np.isnan(got[(F + shift <= 0) | (K + shift <= 0)]).all()
    positive = (F > 0) & (K > 0)
    np.testing.assert_array_equal(
        bits(getattr(cpp_core, shifted)(F[positive], K[positive], *(
            p[positive] if np.ndim(p) else p for p in params), 0.0)),
        bits(getattr(cpp_core, plain)(F[positive], K[positive], *(
            p[positive] if np.ndim(p) else p for p in params))))


def normal_reference(F, K, T, alpha, beta, rho, nu):
    """Hagan's normal expansion (eq. B.69) in 50-digit arithmetic, straight from
    the formula."""
    with mpmath.workdps(50):
        F, K, T, alpha, beta, rho, nu = map(mpmath.mpf, (F, K, T, alpha, beta, rho, nu))
        m = 1 - beta
        mid = mpmath.sqrt(F * K)
        B = 1 + T * (-beta * (2 - beta) * alpha**2 / (24 * mid ** (2 * m))
                     + rho * alpha * nu * beta / (4 * mid**m) + (2 - 3 * rho**2) * nu**2 / 24)
        if F == K:
            return float(alpha * F**beta * B)
        first = alpha * (F - K) * m / (F**m - K**m) if m != 0 else alpha * (F - K) / mpmath.log(F / K)
        zeta = nu / alpha * (F - K) / mid**beta
        if zeta == 0:
            return float(first * B)
        x = mpmath.log((mpmath.sqrt(1 - 2 * rho * zeta + zeta**2) + zeta - rho) / (1 - rho))
        return float(first * zeta / x * B)


def test_normal_vol_agrees_with_fifty_digits():
    rng = random.Random(11)
    for _ in range(2000):
        F = math.exp(rng.uniform(-5, 2))
        args = dict(F=F, K=F * math.exp(rng.choice([0.0, 1e-9, -1e-6, rng.uniform(-1.5, 1.5)])),
                    T=rng.uniform(0.01, 10), alpha=rng.uniform(0.01, 1.0) * F ** (1 - 0.5),
                    beta=rng.choice([0.0, 1.0, 1 - 1e-9, rng.uniform(0, 1)]),
                    rho=rng.uniform(-0.95, 0.95), nu=rng.uniform(0, 2))
        expected = normal_reference(**args)
        if not expected > 0:
            assert math.isnan(positional(cpp_core.sabr_normal_vol, **args)), args
            continue
        got = positional(cpp_core.sabr_normal_vol, **args)
        assert got == pytest.approx(expected, rel=1e-14), args


def test_normal_vol_keeps_its_digits_at_far_strikes():
    # Strikes e^2 to e^12 from the forward, at an expiry short enough that
    # the expiry term, near 1, conditions nothing.
    rng = random.Random(12)
    for _ in range(500):
        F = math.exp(rng.uniform(-5, 2))
        beta = rng.choice([0.0, 0.2, 0.5, rng.uniform(0, 1)])
        args = dict(F=F, K=F * math.exp(rng.choice([-1, 1]) * rng.uniform(2, 12)), T=0.05,
                    alpha=rng.uniform(0.01, 1.0) * F ** (1 - beta), beta=beta,
                    rho=rng.uniform(-0.95, 0.95), nu=rng.uniform(0, 1))
        expected = normal_reference(**args)
        got = positional(cpp_core.sabr_normal_vol, **args)
        if not expected > 0:
            assert math.isnan(got), args
            continue
        assert got == pytest.approx(expected, rel=1e-14), args


@pytest.mark.parametrize("F", [1e-160, 1e160])
@pytest.mark.parametrize("beta", [0.0, 0.5, 1.0])
def test_normal_vol_at_forwards_whose_product_with_the_strike_leaves_the_doubles(F, beta):
    for K in F * np.array([0.6, 0.9, 1.0, 1.2, 1.7]):
        args = dict(F=F, K=K, T=1.0, alpha=0.2 * F ** (1 - beta), beta=beta, rho=-0.3, nu=0.4)
        expected = normal_reference(**args)
        assert positional(cpp_core.sabr_normal_vol, **args) == pytest.approx(expected, rel=1e-13), args


def test_normal_vol_without_vol_of_vol_at_beta_zero_is_alpha():
    K = np.array([0.01, 0.03, 0.05, 1.0])
    np.testing.assert_array_equal(cpp_core.sabr_normal_vol(0.03, K, 5.0, 0.007, 0.0, 0.6, 0.0),
                                  0.007)


@pytest.mark.parametrize("beta", [0.0, 0.5, 1.0])
def test_black_and_normal_expansions_price_alike_at_short_expiry(beta):
    F, T = 0.03, 0.02
    K = F * np.exp(np.linspace(-0.05, 0.05, 11))  # within 2 standard deviations
    params = (0.2 * F ** (1 - beta), beta, -0.4, 0.8)
    flag = np.where(K < F, -1.0, 1.0)
    black = cpp_core.black_price(F, K, T, cpp_core.sabr_vol(F, K, T, *params), flag)
    normal = cpp_core.bachelier_price(F, K, T, cpp_core.sabr_normal_vol(F, K, T, *params), flag)
    np.testing.assert_allclose(normal, black, rtol=2e-3)


@pytest.mark.parametrize("ufunc", ["sabr_vol", "sabr_normal_vol"])
def test_package_ufuncs_do_not_depend_on_the_thread_count(ufunc):
    rng = np.random.default_rng(8)
    n = 200_000
    F = rng.uniform(0.01, 0.05, n)
    args = (F, F * np.exp(rng.uniform(-1, 1, n)), rng.uniform(0.1, 10, n),
            rng.uniform(0.01, 0.5, n), rng.uniform(0, 1, n), rng.uniform(-0.99, 0.99, n),
            rng.uniform(0, 2, n))
    results = []
    for threads in (1, 2, 3):
        with threadpool_limits(threads, user_api="openmp"):
            results.append(bits(getattr(cpp_core, ufunc)(*args)))
    np.testing.assert_array_equal(results[0], results[1])
    np.testing.assert_array_equal(results[0], results[2])
