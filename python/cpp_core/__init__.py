"""Fast, exact option and time-series routines over whole NumPy arrays.

The elementwise routines are NumPy ufuncs: they broadcast, accept ``out=``
and ``where=``, cast integer and float32 inputs, and hand dask and xarray
arrays back through ``__array_ufunc__``. Large calls run on every core
through OpenMP; limit the threads with ``OMP_NUM_THREADS`` or
``threadpoolctl.threadpool_limits(n, user_api="openmp")``. Results do not
depend on the thread count.
"""

from cpp_core._native import black_price, implied_volatility, sabr_vol

__all__ = ["black_price", "implied_volatility", "sabr_vol"]
