"""Heston call price: characteristic function, integrands, trapezoidal rule."""

import cmath
import math

import mpmath as mp
import numpy as np
import pytest
from scipy import integrate

import _cpp_core as core
import _cpp_core_testing as internal
from bench import heston_reference
from iv_reference import black_price

NAMES = ("S", "K", "T", "r", "v0", "kappa", "theta", "sigma", "rho")
BASE = dict(S=100.0, K=100.0, T=1.0, r=0.05, v0=0.04, kappa=2.0, theta=0.04, sigma=0.3, rho=-0.7)
PHI_MIN, PHI_MAX = 1e-05, 200.0
INF, NAN = math.inf, math.nan


def params(**changes):
    return {**BASE, **changes}


def price(**changes):
    p = params(**changes)
    return core.heston_call_price(*(p[name] for name in NAMES))


def cf_args(p):
    return tuple(p[name] for name in NAMES if name != "K")


# --- Independent model: bench.heston_reference's characteristic function ----


def reference_cf(u, S, T, r, v0, kappa, theta, sigma, rho):
    """E[exp(iu ln S_T)] at each u: the forward's characteristic function
    times exp(iu ln F), F = S exp(rT)."""
    def at(u):
        with mp.workdps(heston_reference.DIGITS):
            z = mp.mpc(u)
            log_cf = heston_reference.log_cf(z, *map(mp.mpf, (T, v0, kappa, theta, sigma, rho)))
            return complex(mp.exp(log_cf + 1j * z * (mp.log(S) + r * mp.mpf(T))))

    return np.vectorize(at, otypes=[complex])(u)


def reference_integrands(phi, p):
    strike = np.exp(-1j * phi * np.log(p["K"]))
    forward = p["S"] * np.exp(p["r"] * p["T"])
    f1 = (strike * reference_cf(phi - 1j, *cf_args(p)) / (1j * phi * forward)).real
    f2 = (strike * reference_cf(phi, *cf_args(p)) / (1j * phi)).real
    return f1, f2


def sequential_trapezoid(values_a_b_interior, h):
    """The 200-interval rule on values listed as f(a), f(b), interior left to right."""
    f_a, f_b, *interior = values_a_b_interior
    total = (f_b + f_a) * 0.5
    for value in interior:
        total += value
    return total * h


def trapezoid_nodes(a, b):
    h = (b - a) / 200
    return [a, b] + [i * h + a for i in range(1, 200)], h


def replica_price(p):
    nodes, h = trapezoid_nodes(PHI_MIN, PHI_MAX)
    f1, f2 = reference_integrands(np.array(nodes), p)
    p1 = sequential_trapezoid(f1, h) / math.pi + 0.5
    p2 = sequential_trapezoid(f2, h) / math.pi + 0.5
    return p1 * p["S"] - math.exp(-p["r"] * p["T"]) * p["K"] * p2


def accurate_price(p):
    """Lewis's single-integral form, integrated adaptively over (0, inf)."""
    log_k = math.log(p["K"])

    def integrand(u):
        return (np.exp(-1j * u * log_k) * reference_cf(u - 0.5j, *cf_args(p))).real / (u * u + 0.25)

    value, _ = integrate.quad(integrand, 0.0, np.inf, epsabs=1e-13, epsrel=1e-13, limit=400)
    return p["S"] - math.sqrt(p["K"]) * math.exp(-p["r"] * p["T"]) / math.pi * value


def black_scholes_call(S, K, T, r, vol):
    discount = math.exp(-r * T)
    return discount * float(black_price(S / discount, K, T, vol, 1.0))


GRID = [params(K=K, T=T) for T in (0.25, 1.0, 2.0) for K in (70.0, 100.0, 140.0)]
GRID_IDS = [f"T={p['T']}-K={p['K']:g}" for p in GRID]


# --- Price ------------------------------------------------------------------


@pytest.mark.parametrize("p", GRID, ids=GRID_IDS)
def test_price_is_the_rule_applied_to_the_model(p):
    assert core.heston_call_price(*(p[name] for name in NAMES)) == pytest.approx(
        replica_price(p), rel=1e-12, abs=1e-12
    )


@pytest.mark.parametrize("p", GRID, ids=GRID_IDS)
def test_truncation_error_is_the_omitted_strip_near_zero(p):
    # The integrands are even in phi, so the trapezoid's h^2 end correction
    # vanishes at phi -> 0 and the tail beyond 200 is negligible: what is
    # left is the strip [0, 1e-5] the rule never sees, worth
    # 1e-5 (S f1(0) - K exp(-rT) f2(0)) / pi of the price.
    f1, f2 = reference_integrands(np.array([PHI_MIN]), p)
    strip = PHI_MIN * (p["S"] * f1[0] - p["K"] * math.exp(-p["r"] * p["T"]) * f2[0]) / math.pi
    error = core.heston_call_price(*(p[name] for name in NAMES)) - accurate_price(p)
    assert error == pytest.approx(-strip, rel=0.05)


def test_textbook_case_is_just_below_the_exact_price():
    value = price()
    assert value == pytest.approx(10.394, abs=1e-3)
    assert 0.0 < accurate_price(params()) - value < 2e-5


def test_black_scholes_limit():
    value = price(sigma=0.0001, rho=0.0)
    assert value == pytest.approx(black_scholes_call(100.0, 100.0, 1.0, 0.05, 0.2), abs=2e-5)


@pytest.mark.parametrize("S", [120.0, 100.0, 80.0])
def test_zero_maturity_is_the_truncated_sine_integral(S):
    # With T = 0 both integrands are sin(phi ln(S/K))/phi.
    nodes, h = trapezoid_nodes(PHI_MIN, PHI_MAX)
    sine_integral = sequential_trapezoid([math.sin(phi * math.log(S / 100.0)) / phi for phi in nodes], h)
    expected = (S - 100.0) * (0.5 + sine_integral / math.pi)
    assert price(S=S, T=0.0) == pytest.approx(expected, rel=1e-12, abs=1e-10)


def test_zero_maturity_falls_short_of_intrinsic_value():
    assert 19.9 < price(S=120.0, T=0.0) < 20.0


def test_deep_out_of_the_money_price_is_returned_negative():
    assert -2e-4 < price(S=50.0) < 0.0


@pytest.mark.parametrize("change", [dict(sigma=0.0), dict(K=0.0), dict(K=-1.0), dict(S=0.0), dict(S=-1.0)])
def test_meaningless_parameters_give_nan(change):
    assert math.isnan(price(**change))


# --- Characteristic function and integrands ---------------------------------


@pytest.mark.parametrize("T", [0.25, 1.0, 10.0])
@pytest.mark.parametrize("u", [0.5, 3.0, 40.0, 200.0, 0.5 - 1j, 40.0 - 1j, 200.0 - 1j, 2.0 + 0.3j])
def test_cf_matches_reference(u, T):
    p = params(T=T)
    expected = complex(reference_cf(u, *cf_args(p)))
    assert cmath.isclose(internal.heston_cf(complex(u), *cf_args(p)), expected, rel_tol=1e-11, abs_tol=1e-300)


def test_cf_at_zero_is_one_and_at_minus_i_is_the_forward():
    p = params()
    assert internal.heston_cf(0j, *cf_args(p)) == 1.0
    at_minus_i = internal.heston_cf(-1j, *cf_args(p))
    assert at_minus_i.real == pytest.approx(100.0 * math.exp(0.05), rel=1e-14)
    assert at_minus_i.imag == 0.0


def test_cf_at_zero_maturity_is_the_spot_phase():
    p = params(T=0.0)
    for u in (0.7, 25.0, 3.0 - 1j):
        expected = cmath.exp(1j * u * math.log(100.0))
        assert cmath.isclose(internal.heston_cf(complex(u), *cf_args(p)), expected, rel_tol=1e-13)


INTEGRANDS = [internal.heston_integrand_p1, internal.heston_integrand_p2]
INTEGRAND_IDS = ["p1", "p2"]


@pytest.mark.parametrize("integrand", INTEGRANDS, ids=INTEGRAND_IDS)
@pytest.mark.parametrize("p", [params(), {name: math.nan for name in NAMES}], ids=["base", "nan"])
@pytest.mark.parametrize("phi", [0.0, -0.0])
def test_integrands_vanish_at_zero(integrand, p, phi):
    assert integrand(phi, *(p[name] for name in NAMES)) == 0.0


@pytest.mark.parametrize("integrand", INTEGRANDS, ids=INTEGRAND_IDS)
def test_integrands_at_zero_maturity_are_sine_over_phi(integrand):
    p = params(S=120.0, T=0.0)
    for phi in (1e-05, 0.3, 7.0, 200.0):
        expected = math.sin(phi * math.log(1.2)) / phi
        assert integrand(phi, *(p[name] for name in NAMES)) == pytest.approx(expected, rel=1e-12, abs=1e-13)


@pytest.mark.parametrize("integrand", INTEGRANDS, ids=INTEGRAND_IDS)
@pytest.mark.parametrize("change", [dict(sigma=0.0), dict(K=0.0), dict(K=-1.0), dict(S=0.0), dict(S=-1.0)])
def test_integrands_are_nan_for_meaningless_parameters(integrand, change):
    p = params(**change)
    for phi in (1e-05, 1.3, 200.0):
        assert math.isnan(integrand(phi, *(p[name] for name in NAMES)))


# --- Trapezoidal rule -------------------------------------------------------


@pytest.mark.parametrize("a, b", [(PHI_MIN, PHI_MAX), (-3.0, 5.0), (2.5, -1.0)])
def test_trapezoid_calls_in_order_and_sums_as_it_goes(a, b):
    # Values of wildly different size make any other summation order or a
    # compensated sum give a different double.
    rng = np.random.default_rng(7)
    values = iter((rng.standard_normal(201) * 10.0 ** rng.integers(-3, 17, 201)).tolist())
    calls, returned = [], []

    def recording(x):
        calls.append(x)
        returned.append(next(values))
        return returned[-1]

    result = internal.trapezoid_integrate(recording, a, b)
    nodes, h = trapezoid_nodes(a, b)
    assert calls == nodes
    assert result == sequential_trapezoid(returned, h)


@pytest.mark.parametrize("a, b", [(PHI_MIN, PHI_MAX), (-3.0, 5.0), (2.5, -1.0)])
def test_trapezoid_is_exact_on_linear_integrands(a, b):
    assert internal.trapezoid_integrate(lambda x: 1.0, a, b) == pytest.approx(b - a, rel=1e-14)
    exact = 1.5 * (b * b - a * a) - 2.0 * (b - a)
    assert internal.trapezoid_integrate(lambda x: 3.0 * x - 2.0, a, b) == pytest.approx(exact, rel=1e-13)


# --- Complex arithmetic conventions -----------------------------------------


def assert_same_complex(actual, expected, rel=2.3e-16):
    """Finite non-zero parts within `rel`; NaN, infinities and signed zeros exactly."""
    for a, e in ((actual.real, expected.real), (actual.imag, expected.imag)):
        if math.isfinite(e) and e != 0.0:
            assert a == pytest.approx(e, rel=rel)
        else:
            assert repr(a) == repr(e)


@pytest.mark.parametrize(
    "x, y, expected",
    [
        (complex(1, 2), complex(3, 4), complex(-5, 10)),
        # No recovery of infinities: inf*1 - inf*0 is NaN.
        (complex(INF, INF), complex(1, 0), complex(NAN, NAN)),
    ],
)
def test_multiply_is_the_plain_formula(x, y, expected):
    assert_same_complex(internal.complex_multiply(x, y), expected, rel=0.0)


@pytest.mark.parametrize(
    "x, y, expected",
    [
        (complex(1, 2), complex(3, 4), complex(0.44, 0.08)),
        (complex(1e300, 1e300), complex(1e300, 1e300), complex(1, 0)),
        (complex(1e-300, 2e-300), complex(0, 1e-300), complex(2, -1)),
        (complex(1, 1), complex(NAN, 1), complex(NAN, NAN)),
        (complex(1, 1), complex(1, NAN), complex(NAN, NAN)),
        (complex(1, 1), complex(INF, INF), complex(NAN, NAN)),
        (complex(1, -1), complex(0, 0), complex(INF, -INF)),
        (complex(0, 1), complex(0, 0), complex(NAN, INF)),
    ],
)
def test_divide_is_smiths_method(x, y, expected):
    assert_same_complex(internal.complex_divide(x, y), expected)


@pytest.mark.parametrize(
    "z",
    [complex(-4, 0.0), complex(-4, -0.0), complex(4, -0.0), complex(-3, 4), complex(1e308, 1e308),
     complex(-1e308, 1e-308), complex(1e-320, 3e-320), complex(-INF, 1), complex(NAN, INF)],
)
def test_sqrt_is_the_principal_root_with_signed_zeros(z):
    # Python's cmath.sqrt follows the same conventions and rescales too.
    assert_same_complex(internal.complex_sqrt(z), cmath.sqrt(z))


@pytest.mark.parametrize(
    "z",
    [
        # |z| within rounding of 1, where ln|z| is all cancellation
        complex(1, 1e-8), complex(0.6, 0.8 + 1e-12), complex(0.8, -0.6), complex(1.0000001, 0.0),
        complex(-0.70710678118654757, 0.7071067811865475),
        complex(3, -4), complex(1e308, 1e308), complex(1e-320, 2e-320), complex(-1e-5, 1e300),
    ],
)
def test_log_is_accurate_near_the_unit_circle_and_at_extremes(z):
    result = internal.complex_log(z)
    exact = mp.log(mp.mpc(z.real, z.imag))
    assert result.real == pytest.approx(float(exact.real), rel=4e-16, abs=1e-31)
    assert result.imag == math.atan2(z.imag, z.real)


@pytest.mark.parametrize(
    "z, expected",
    [(complex(0, 0), complex(-INF, 0)), (complex(-0.0, -0.0), complex(-INF, -math.pi)),
     (complex(-1, -0.0), complex(0, -math.pi)), (complex(INF, NAN), complex(INF, NAN)),
     (complex(NAN, 1), complex(NAN, NAN))],
)
def test_log_special_values(z, expected):
    assert_same_complex(internal.complex_log(z), expected)


def test_exp_scales_before_it_overflows():
    # e^710 overflows on its own; e^710 cos(pi/4) does not.
    result = internal.complex_exp(complex(710.0, math.pi / 4))
    assert_same_complex(result, complex(mp.exp(mp.mpc(710.0, math.pi / 4))), rel=1e-15)
    assert_same_complex(internal.complex_exp(complex(-INF, 1.0)), complex(0.0, 0.0))
    assert_same_complex(internal.complex_exp(complex(0.0, 2.0)), complex(math.cos(2.0), math.sin(2.0)))
