"""Ufuncs that price four elements at a time in SIMD lanes: every element is
the scalar kernel's double, whichever path its group of four took."""

import math

import numpy as np
import pytest
from threadpoolctl import threadpool_limits

import _cpp_core_testing as k
import cpp_core
from identical import bits
from layouts import backwards, strided

INF, NAN = math.inf, math.nan
DBL_MIN = 2.2250738585072014e-308
SPECIAL = np.array([0.0, -0.0, 5e-324, 1e-300, 1e-8, 0.5, 1.0, 100.0, 1e300, INF, -INF, NAN, -1.0])


def stacked(result):
    """A ufunc's outputs as one array, outputs (if several) along the last axis."""
    if isinstance(result, tuple):
        return np.stack(result, axis=-1) if len(result) > 1 else np.asarray(result[0])
    return np.asarray(result)


def one_by_one(ufunc, *arrays):
    """The ufunc called on each element alone: fewer than four elements never
    reach the lanes, so this is the scalar kernel's answer."""
    columns = np.broadcast_arrays(*map(np.asarray, arrays))
    flat = [column.ravel().tolist() for column in columns]
    rows = [stacked(ufunc(*row)) for row in zip(*flat)]
    return np.array(rows).reshape(columns[0].shape + rows[0].shape)


def assert_scalar_doubles(ufunc, *arrays):
    np.testing.assert_array_equal(bits(stacked(ufunc(*arrays))), bits(one_by_one(ufunc, *arrays)))


def regime(F, K, T, sigma):
    s = sigma * math.sqrt(T)
    return k.normalised_price_regime(-abs(math.log(F / K)), s)


def black_inputs(n, seed):
    """F, K, T, sigma, flag from wide boxes (strikes e^±6 from the forward,
    an hour to 50 years, 0.5 % to 500 % volatility), sorted by the form the
    normalised Black function takes so that most groups of four share one and
    run in the lanes, with mixed groups where the forms meet."""
    rng = np.random.default_rng(seed)
    F = np.exp(rng.uniform(-5.0, 5.0, n))
    K = F * np.exp(rng.uniform(-6.0, 6.0, n))
    T = np.exp(rng.uniform(math.log(1 / 8760), math.log(50.0), n))
    sigma = np.exp(rng.uniform(math.log(0.005), math.log(5.0), n))
    flag = np.where(rng.random(n) < 0.5, -1.0, 1.0)
    forms = np.array([regime(*row) for row in zip(F, K, T, sigma)])
    order = np.argsort(forms, kind="stable")
    return [c[order] for c in (F, K, T, sigma, flag)]


def black_operands(F, K, T, sigma, flag):
    return [F, K, T, sigma, flag]


def bs_operands(F, K, T, sigma, flag):
    """The same options for bs_greeks: rates and yields from -2 % to 15 %,
    the spot set so that the forward stays F (which keeps the form of b)."""
    rng = np.random.default_rng(len(F))
    r, q = rng.uniform(-0.02, 0.15, (2, len(F)))
    return [F * np.exp((q - r) * T), K, T, r, q, sigma, flag]


# Each ufunc with its operands for options given as F, K, T, sigma, flag.
LANE_UFUNCS = {
    "black_price": (cpp_core.black_price, black_operands),
    "black_greeks": (cpp_core.black_greeks, black_operands),
    "bs_greeks": (cpp_core.bs_greeks, bs_operands),
}


def lane_inputs(name, n, seed):
    ufunc, operands = LANE_UFUNCS[name]
    return ufunc, operands(*black_inputs(n, seed))


def sprinkled(columns, seed, share):
    """The columns with about `share` of the entries of each replaced by
    special values, so that some groups of four hold one."""
    rng = np.random.default_rng(seed)
    mixed = []
    for column in columns:
        column = column.copy()
        chosen = rng.random(column.size) < share
        column[chosen] = rng.choice(SPECIAL, chosen.sum())
        mixed.append(column)
    return mixed


@pytest.mark.parametrize("name", LANE_UFUNCS)
@pytest.mark.parametrize("share", [0.0, 0.01, 0.3])
def test_random_quotes_give_the_scalar_kernels_doubles(name, share):
    ufunc, columns = lane_inputs(name, 100_000, seed=1)
    assert_scalar_doubles(ufunc, *sprinkled(columns, seed=2, share=share))


@pytest.mark.parametrize("name", LANE_UFUNCS)
def test_special_values_in_every_operand_and_lane(name):
    ufunc, columns = lane_inputs(name, 4 * SPECIAL.size, seed=3)
    # Each operand in turn takes every special value, in each lane position.
    for operand in range(len(columns)):
        for offset in range(4):
            varied = [c.copy() for c in columns]
            varied[operand][offset::4] = np.resize(SPECIAL, varied[operand][offset::4].size)
            assert_scalar_doubles(ufunc, *varied)


@pytest.mark.parametrize("name", LANE_UFUNCS)
def test_groups_mixing_the_forms_of_b(name):
    # Asymptotic, short-time and direct forms, a T = 0 and an infinite sigma,
    # side by side in each group of four.
    F = np.array([1.0, 100.0, 100.0, 100.0, 100.0, 1.0, 100.0, 100.0])
    K = np.array([1e12, 101.0, 130.0, 90.0, 100.0, 1e-9, 100.0, 99.0])
    T = np.array([0.01, 0.1, 2.0, 0.0, 1.0, 1.0, 1.0, 1.0])
    sigma = np.array([0.2, 0.2, 0.9, 0.3, INF, 0.05, 0.4, 0.45])
    flag = np.array([1.0, -1.0, 1.0, -1.0, 1.0, -1.0, NAN, 1.0])
    assert {regime(*row) for row in zip(F, K, T + (T == 0), sigma)} >= {
        "asymptotic", "short-time", "direct"}
    ufunc, operands = LANE_UFUNCS[name]
    assert_scalar_doubles(ufunc, *operands(F, K, T, sigma, flag))


def test_bs_greeks_groups_with_a_lane_off_the_lanes_path():
    # Beside ordinary options, in each group of four: a normalised price b
    # that underflows while the price does not (the scalar kernel scales it
    # inside an exponential), a forward that overflows, negative rates and
    # yields, and a rate that is not finite.
    S = np.array([100.0, 1e300, 1e308, 100.0, 100.0, 50.0, 100.0, 80.0])
    K = np.array([100.0, 1e300 * math.e, 100.0, 110.0, 95.0, 1e-3, 100.0, 120.0])
    T = np.array([1.0, 1.0, 30.0, 2.0, 0.5, 3.0, 1.0, 1.5])
    r = np.array([0.03, 0.0, 0.15, -0.02, 0.05, 0.02, INF, 0.01])
    q = np.array([0.01, 0.0, 0.0, -0.01, 0.02, 0.0, 0.0, -0.02])
    sigma = np.array([0.2, 0.0263, 0.3, 0.25, 0.4, 0.05, 0.2, 0.35])
    flag = np.array([1.0, 1.0, -1.0, 1.0, -1.0, -1.0, 1.0, 1.0])
    assert 0 < k.normalised_price(-1.0, 0.0263) < DBL_MIN
    prices = cpp_core.bs_greeks(S, K, T, r, q, sigma, flag)[0]
    assert prices[1] >= DBL_MIN and np.isnan(prices[2])
    assert_scalar_doubles(cpp_core.bs_greeks, S, K, T, r, q, sigma, flag)


@pytest.mark.parametrize("name", LANE_UFUNCS)
@pytest.mark.parametrize("layout", [strided, backwards])
def test_strided_and_reversed_operands(name, layout):
    ufunc, columns = lane_inputs(name, 4_001, seed=4)
    columns = sprinkled(columns, seed=5, share=0.05)
    want = stacked(ufunc(*columns))
    np.testing.assert_array_equal(bits(stacked(ufunc(*map(layout, columns)))), bits(want))
    buffers = [np.full(2 * columns[0].size, -7.0) for _ in range(ufunc.nout)]
    ufunc(*columns, out=tuple(b[::2] for b in buffers))
    np.testing.assert_array_equal(bits(stacked(tuple(b[::2] for b in buffers))), bits(want))
    assert all((b[1::2] == -7.0).all() for b in buffers)


@pytest.mark.parametrize("name", LANE_UFUNCS)
def test_broadcast_operands(name):
    ufunc, columns = lane_inputs(name, 64, seed=6)
    # A 16 × 9 surface: the first operand along rows, the second along
    # columns, the rest zero-stride scalars.
    args = [columns[0][:16, None], columns[1][None, 16:25]] + [float(c[30]) for c in columns[2:]]
    assert_scalar_doubles(ufunc, *args)


@pytest.mark.parametrize("name", LANE_UFUNCS)
def test_thread_count_does_not_change_the_results(name):
    ufunc, columns = lane_inputs(name, 200_000, seed=7)
    columns = sprinkled(columns, seed=8, share=0.01)
    with threadpool_limits(1, user_api="openmp"):
        one = stacked(ufunc(*columns))
    with threadpool_limits(2, user_api="openmp"):
        two = stacked(ufunc(*columns))
    np.testing.assert_array_equal(bits(one), bits(two))
