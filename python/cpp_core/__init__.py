"""Fast, exact option and time-series routines over whole NumPy arrays.

The elementwise routines are NumPy ufuncs: they broadcast, accept ``out=``
and ``where=``, cast integer and float32 inputs, and hand dask and xarray
arrays back through ``__array_ufunc__``. Large calls run on every core
through OpenMP; limit the threads with ``OMP_NUM_THREADS`` or
``threadpoolctl.threadpool_limits(n, user_api="openmp")``. Results do not
depend on the thread count.

The panel routines ``adf``, ``kpss`` and ``rolling_ols`` test or fit many
series in one call, in parallel the same way, and return typed results of
arrays.

``cpp_core.stattools`` holds drop-ins for statsmodels' ``adfuller`` and
``kpss`` that give statsmodels' numbers.
"""

from cpp_core._native import black_price, implied_volatility, sabr_vol
from cpp_core._native import heston_price, heston_price_gradient
from cpp_core._panels import AdfResult, KpssResult, RollingOlsResult, adf, kpss, rolling_ols
from cpp_core.heston import HestonFit, heston_calibrate

__all__ = [
    "black_price", "implied_volatility", "sabr_vol",
    "heston_price", "heston_price_gradient", "heston_calibrate", "HestonFit",
    "adf", "kpss", "rolling_ols", "AdfResult", "KpssResult", "RollingOlsResult",
]
