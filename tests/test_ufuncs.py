"""The package's ufuncs: per element the scalar routines' doubles, on any layout and thread count."""

import math

import numpy as np
import pytest
import scipy.stats
from threadpoolctl import threadpool_limits

import _cpp_core as core
import cpp_core
from identical import bits, from_threads
from iv_reference import black_price as black_price_reference
from layouts import backwards, strided
from option_chains import realistic_options

INF, NAN = math.inf, math.nan
SPECIAL = np.array([0.0, -0.0, 5e-324, 1e-300, 1e-8, 0.5, 1.0, 100.0, 1e300, INF, -INF, NAN, -1.0])


def scalar_loop(scalar, *arrays):
    """The scalar routine called once per element of the broadcast arrays."""
    columns = np.broadcast_arrays(*map(np.asarray, arrays))
    flat = [column.ravel().tolist() for column in columns]
    return np.array([scalar(*row) for row in zip(*flat)]).reshape(columns[0].shape)


def implied_volatility_inputs(n, seed):
    F, K, sigma, T, flag = realistic_options(n, seed)
    return cpp_core.black_price(F, K, T, sigma, flag), F, K, T, flag


def sabr_inputs(n, seed):
    rng = np.random.default_rng(seed)
    F = rng.uniform(0.01, 0.05, n)
    K = F * np.exp(rng.uniform(-1.0, 1.0, n))
    return (F, K, rng.uniform(0.1, 10.0, n), rng.uniform(0.01, 0.5, n), rng.uniform(0, 1, n),
            rng.uniform(-0.99, 0.99, n), rng.uniform(0.0, 2.0, n))


def implied_volatility_or_nan(price, F, K, T, flag):
    """_cpp_core's volatility where one exists, else NaN: F, K and T positive
    and finite, the price from the intrinsic value up to the bound."""
    put = flag < 0
    intrinsic = max(K - F if put else F - K, 0.0)
    exists = (all(0 < v < INF for v in (F, K, T))
              and intrinsic <= price < (K if put else F))
    return core.implied_volatility(price, F, K, T, flag) if exists else NAN


def sabr_vol_or_nan(F, K, T, alpha, beta, rho, nu):
    """_cpp_core's volatility where it is a possible one: inputs valid, not at
    its 0.0001 floor away from the money, positive at the money, finite."""
    valid = (all(0 < v < INF for v in (F, K, T, alpha)) and 0 <= beta <= 1 and -1 <= rho <= 1
             and 0 <= nu < INF)
    value = core.sabr_implied_vol_hagan(F, K, T, alpha, beta, rho, nu)
    least = 0.0 if abs(F - K) < 1e-7 else 1e-4
    return value if valid and least < value < INF else NAN


PAIRS = {
    "implied_volatility": (cpp_core.implied_volatility, implied_volatility_or_nan,
                           implied_volatility_inputs),
    "sabr_vol": (cpp_core.sabr_vol, sabr_vol_or_nan, sabr_inputs),
}


def with_special_values(columns, seed):
    """Replaces about a third of every column's entries with special values."""
    rng = np.random.default_rng(seed)
    mixed = []
    for column in columns:
        column = column.copy()
        chosen = rng.random(column.size) < 0.3
        column[chosen] = rng.choice(SPECIAL, chosen.sum())
        mixed.append(column)
    return mixed


@pytest.mark.parametrize("name", PAIRS)
def test_each_element_is_the_scalar_routines_double(name):
    ufunc, scalar, inputs = PAIRS[name]
    columns = with_special_values(inputs(20_000, seed=1), seed=2)
    np.testing.assert_array_equal(bits(ufunc(*columns)), bits(scalar_loop(scalar, *columns)))


@pytest.mark.parametrize("price, F, K, T, flag", [
    (100.0, 100.0, 90.0, 1.0, 1.0),     # at the call's bound F
    (90.0, 100.0, 90.0, 1.0, -1.0),     # at the put's bound K
    (150.0, 100.0, 90.0, 1.0, 1.0),     # above it
    (5.0, 100.0, 90.0, 4.0, 1.0),       # below the intrinsic value
    (-1.0, 100.0, 110.0, 1.0, -0.0),
    (8.0, 100.0, 100.0, 0.0, NAN),      # T = 0, NaN flag: a call
    (8.0, 100.0, 100.0, -1.0, 1.0),
    (8.0, 100.0, 100.0, INF, 1.0),      # every price between the bounds would read 0
    (8.0, 0.0, 100.0, 1.0, 1.0),
    (8.0, -100.0, 100.0, 1.0, -1.0),
    (8.0, 100.0, 0.0, 1.0, -1.0),
    (8.0, INF, 100.0, 1.0, 1.0),
    (8.0, 100.0, INF, 1.0, 1.0),        # _cpp_core answers 0
    (NAN, 100.0, 100.0, 1.0, 1.0),
    (8.0, NAN, 100.0, 1.0, 1.0),
    (8.0, 100.0, NAN, 1.0, 1.0),
    (8.0, 100.0, 100.0, NAN, 1.0),
])
def test_quotes_without_a_volatility_give_nan(price, F, K, T, flag):
    assert math.isnan(cpp_core.implied_volatility(price, F, K, T, flag))


@pytest.mark.parametrize("price, F, K, T, flag", [
    (10.0, 100.0, 90.0, 2.0, 1.0),      # in the money, at the intrinsic value
    (10.0, 90.0, 100.0, 2.0, -1.0),
    (0.0, 100.0, 110.0, 1.0, 1.0),      # out of the money, no time value
    (0.0, 100.0, 90.0, 0.5, -1.0),
])
def test_a_price_at_the_intrinsic_value_gives_zero(price, F, K, T, flag):
    got = cpp_core.implied_volatility(price, F, K, T, flag)
    assert got == 0.0 and bits(got) == bits(core.implied_volatility(price, F, K, T, flag))


@pytest.mark.parametrize("price, F, K, T, flag", [
    (8.0, 100.0, 100.0, 1.0, NAN),      # NaN flag: a call, as in _cpp_core
    (1e-300, 100.0, 250.0, 0.01, 1.0),  # deep in the lowest segment
    (99.999999, 100.0, 1e-3, 50.0, 1.0),  # just below the bound
])
def test_other_quotes_keep_the_fixed_faces_double(price, F, K, T, flag):
    got = cpp_core.implied_volatility(price, F, K, T, flag)
    assert got > 0 and bits(got) == bits(core.implied_volatility(price, F, K, T, flag))


def test_ufuncs_refuse_shapes_that_do_not_broadcast_naming_them():
    with pytest.raises(ValueError, match=r"could not be broadcast together with shapes "
                                         r"\(3,\) \(4,\)"):
        cpp_core.black_price(np.full(3, 100.0), np.full(4, 100.0), 1.0, 0.2, 1.0)


def layouts(columns):
    """The same values in the layouts NumPy may hand an inner loop."""
    n = columns[0].size
    return {
        "contiguous": columns,
        "strided": [strided(c) for c in columns],
        "reversed": [backwards(c) for c in columns],
        "fortran": [np.asfortranarray(c.reshape(n // 8, 8)) for c in columns],
    }


@pytest.mark.parametrize("name", PAIRS)
@pytest.mark.parametrize("layout", ["contiguous", "strided", "reversed", "fortran"])
def test_layouts_give_the_same_doubles(name, layout):
    ufunc, scalar, inputs = PAIRS[name]
    columns = with_special_values(inputs(4_000, seed=3), seed=4)
    want = scalar_loop(scalar, *columns)
    got = ufunc(*layouts(columns)[layout])
    np.testing.assert_array_equal(bits(got.reshape(-1)), bits(want))


@pytest.mark.parametrize("name", PAIRS)
def test_broadcasting_out_and_where(name):
    ufunc, scalar, inputs = PAIRS[name]
    columns = inputs(60, seed=5)
    # The first operand varies along rows, the second along columns, the rest
    # are scalars: a 6 × 10 surface from 16 numbers.
    args = [columns[0][:6, None], columns[1][None, :10]] + [float(c[0]) for c in columns[2:]]
    want = scalar_loop(scalar, *args)
    np.testing.assert_array_equal(bits(ufunc(*args)), bits(want))

    buffer = np.full((6, 20), -7.0)
    out = buffer[:, ::2]
    assert ufunc(*args, out=out) is out
    np.testing.assert_array_equal(bits(out), bits(want))
    assert (buffer[:, 1::2] == -7.0).all()

    mask = (np.arange(60).reshape(6, 10) % 3) == 0
    kept = np.full((6, 10), -7.0)
    ufunc(*args, out=kept, where=mask)
    np.testing.assert_array_equal(bits(kept[mask]), bits(want[mask]))
    assert (kept[~mask] == -7.0).all()


@pytest.mark.parametrize("name", PAIRS)
def test_integer_and_float32_inputs_are_cast_to_double(name):
    ufunc, scalar, inputs = PAIRS[name]
    columns = [c[:50] for c in inputs(50, seed=6)]
    as_float32 = [c.astype(np.float32) for c in columns]
    got = ufunc(*as_float32)
    assert got.dtype == np.float64
    np.testing.assert_array_equal(bits(got), bits(scalar_loop(scalar, *as_float32)))
    integers = [np.int32(8), np.int64(100), 100, np.int16(1), 1]
    assert bits(cpp_core.implied_volatility(*integers)) == bits(
        core.implied_volatility(8.0, 100.0, 100.0, 1.0, 1.0))


def test_scalars_give_numpy_scalars():
    value = cpp_core.sabr_vol(0.03, 0.035, 2.0, 0.02, 0.5, 0.1, 0.3)
    assert type(value) is np.float64 and value > 1e-4
    assert value == core.sabr_implied_vol_hagan(0.03, 0.035, 2.0, 0.02, 0.5, 0.1, 0.3)


def test_array_types_take_over_through_array_ufunc():
    class Deferred:
        def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
            return ufunc, method, len(inputs)

    assert cpp_core.black_price(Deferred(), 100.0, 0.2, 1.0, 1.0) == (
        cpp_core.black_price, "__call__", 5)


@pytest.mark.parametrize("name", PAIRS)
def test_thread_count_does_not_change_the_results(name):
    ufunc, _, inputs = PAIRS[name]
    # Well above every ufunc's size for splitting the work.
    columns = with_special_values(inputs(300_000, seed=7), seed=8)
    with threadpool_limits(1, user_api="openmp"):
        one = ufunc(*columns)
    with threadpool_limits(2, user_api="openmp"):
        two = ufunc(*columns)
    np.testing.assert_array_equal(bits(one), bits(two))


def test_calls_from_several_python_threads_give_the_serial_results():
    batches = [implied_volatility_inputs(100_000, seed) for seed in range(4)]
    serial = [cpp_core.implied_volatility(*batch) for batch in batches]
    results = from_threads({i: lambda batch=batch: cpp_core.implied_volatility(*batch)
                            for i, batch in enumerate(batches)})
    for i, want in enumerate(serial):
        np.testing.assert_array_equal(bits(results[i]), bits(want))


# --- black_price ------------------------------------------------------------

def test_black_price_matches_high_precision():
    F, K, sigma, T, flag = realistic_options(2000, seed=9)
    got = cpp_core.black_price(F, K, T, sigma, flag)
    want = np.array([float(black_price_reference(*row)) for row in zip(F, K, T, sigma, flag)])
    assert np.array_equal(got == 0, want == 0)
    # The Gaussian factor exp(−(h² + t²)/2) costs about (h² + t²)/2 ulps from
    # its exponent's rounding, and ln(F/K) an ulp of F/K: both are the inputs'
    # conditioning, shared with implied_volatility's reduction.
    s = sigma * np.sqrt(T)
    h = np.log(F / K) / s
    bound = 100 * np.finfo(float).eps * (1 + (h * h + s * s / 4) / 2)
    positive = want > 0
    assert np.all(np.abs(got - want)[positive] <= bound[positive] * want[positive])


def test_black_price_round_trips_through_implied_volatility():
    F, K, sigma, T, flag = realistic_options(100_000, seed=10)
    price = cpp_core.black_price(F, K, T, sigma, flag)
    recovered = cpp_core.implied_volatility(price, F, K, T, flag)
    # The price carries the volatility's digits where it is mostly time value
    # (in the money it keeps only those of its time value) and is not
    # subnormal.
    intrinsic = np.maximum(np.where(flag < 0, K - F, F - K), 0.0)
    informative = (price - intrinsic > 0.5 * price) & (price > 1e-300)
    ulps = np.abs(recovered - sigma) / np.spacing(sigma)
    assert informative.sum() > 50_000
    assert np.median(ulps[informative]) <= 1
    assert np.max(ulps[informative]) <= 12


def test_black_price_put_call_parity():
    F, K, sigma, T, _ = realistic_options(10_000, seed=11)
    call = cpp_core.black_price(F, K, T, sigma, 1.0)
    put = cpp_core.black_price(F, K, T, sigma, -1.0)
    assert np.max(np.abs((call - put) - (F - K)) / np.maximum(F, K)) < 4e-16


@pytest.mark.parametrize("F, K, T, sigma, flag, want", [
    (100.0, 90.0, 1.0, 0.0, 1.0, 10.0),     # no volatility: intrinsic value
    (100.0, 90.0, 0.0, 0.2, -1.0, 0.0),
    (100.0, 110.0, 0.0, 0.3, -1.0, 10.0),
    (100.0, 100.0, 1.0, 0.0, 1.0, 0.0),
    (100.0, 90.0, 1.0, INF, 1.0, 100.0),    # infinite volatility: the bound
    (100.0, 90.0, 1.0, INF, -1.0, 90.0),
    (100.0, 90.0, 1.0, 0.2, NAN, None),     # NaN flag: a call, like implied_volatility
    (0.0, 90.0, 1.0, 0.2, 1.0, NAN),
    (100.0, -1.0, 1.0, 0.2, 1.0, NAN),
    (INF, 90.0, 1.0, 0.2, 1.0, NAN),
    (100.0, 90.0, 1.0, -0.2, 1.0, NAN),
    (100.0, 90.0, -1.0, 0.2, 1.0, NAN),
    (100.0, 90.0, 1.0, NAN, 1.0, NAN),
    (100.0, 90.0, 0.0, INF, 1.0, NAN),      # ∞·0 has no value
])
def test_black_price_limits_and_invalid_inputs(F, K, T, sigma, flag, want):
    got = cpp_core.black_price(F, K, T, sigma, flag)
    if want is None:
        assert got == cpp_core.black_price(F, K, T, sigma, 1.0)
    elif math.isnan(want):
        assert math.isnan(got)
    else:
        assert got == want


def test_black_price_takes_the_expiry_before_the_volatility():
    # At the money the Black call is F·(2Φ(σ√T/2) − 1); σ and T swapped
    # would give another price.
    F, T, sigma = 100.0, 4.0, 0.2
    want = F * (2 * scipy.stats.norm.cdf(sigma * math.sqrt(T) / 2) - 1)
    assert cpp_core.black_price(F, F, T, sigma, 1.0) == pytest.approx(want, rel=1e-14)
    assert cpp_core.black_price(F, F, sigma, T, 1.0) != pytest.approx(want, rel=1e-3)


def test_black_price_of_a_vanishing_option_underflows_to_zero_not_nan():
    assert cpp_core.black_price(100.0, 1e6, 0.01, 0.01, 1.0) == 0.0
