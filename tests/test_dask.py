"""The array API on Dask: lazy results, bit for bit the in-process ones, on a real local cluster."""

import pickle

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

import dask  # noqa: E402

import cpp_core  # noqa: E402
from test_ufuncs import bits, realistic_options  # noqa: E402


@pytest.fixture(scope="module")
def client():
    """Two worker processes on the loopback interface, closed after the module."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  worker_dashboard_address=None) as cluster:
        with distributed.Client(cluster, timeout="60s") as client:
            yield client


@pytest.fixture(scope="module")
def option_chain():
    F, K, sigma, T, flag = realistic_options(200_000, seed=21)
    return cpp_core.black_price(F, K, sigma, T, flag), F, K, T, flag


@pytest.mark.parametrize("ufunc", [cpp_core.implied_volatility, cpp_core.black_price,
                                   cpp_core.sabr_vol])
def test_ufuncs_pickle_by_reference(ufunc):
    payload = pickle.dumps(ufunc)
    assert b"cpp_core" in payload and len(payload) < 100
    assert pickle.loads(payload) is ufunc


def test_ufunc_on_dask_arrays_is_lazy_and_exact(option_chain):
    price, F, K, T, flag = option_chain
    # A dask operand among NumPy ones: dask takes over the whole call.
    lazy = cpp_core.implied_volatility(da.from_array(price, chunks=50_000), F, K, T, flag)
    assert isinstance(lazy, da.Array)
    with dask.config.set(scheduler="threads"):
        got = lazy.compute()
    np.testing.assert_array_equal(bits(got), bits(cpp_core.implied_volatility(*option_chain)))


def test_option_chain_on_a_process_cluster(client, option_chain):
    price, F, K, T, flag = option_chain
    chunks = 40_000
    lazy = cpp_core.implied_volatility(*(da.from_array(a, chunks=chunks)
                                         for a in (price, F, K, T, flag)))
    got = client.compute(lazy).result(timeout=120)
    np.testing.assert_array_equal(bits(got), bits(cpp_core.implied_volatility(*option_chain)))
