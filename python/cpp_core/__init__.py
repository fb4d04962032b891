"""Fast, exact option and time-series routines over whole NumPy arrays.

The elementwise routines are NumPy ufuncs taking (F, K, T, model
parameters..., flag): they broadcast, accept ``out=`` and ``where=``, cast
integer, float16 and float32 inputs (longdouble, complex and object arrays
are refused with NumPy's ``TypeError``), and hand pandas, dask and xarray
arrays back through ``__array_ufunc__``. The multi-output ones
(``heston_price_gradient`` and the Greeks ``black_greeks``, ``bs_greeks``,
``bachelier_greeks``) are stand-ins that give NumPy calls to their ufuncs and
build dask graphs themselves, since dask declines multi-output ufuncs it does
not know.
Where no answer exists they give NaN (``implied_volatility`` of a price
below the intrinsic value, say). Large calls run on every core through
OpenMP; limit the threads with ``OMP_NUM_THREADS`` or
``threadpoolctl.threadpool_limits(n, user_api="openmp")``. Results do not
depend on the thread count.

The panel routines ``adf``, ``kpss`` and ``rolling_ols`` test or fit many
series in one call, in parallel the same way. Time runs along axis 0, as in
pandas (``axis=`` says otherwise); a DataFrame's results are labelled by its
columns. ``adf`` and ``kpss`` give statsmodels' numbers by default, and the
fixed-contract numbers of ``_cpp_core`` with ``method="fast"``.
``rolling_lstsq`` fits many series on one design of any width, window by window.

``sabr_calibrate`` fits SABR smiles expiry by expiry, in parallel.

``coint_pairs`` screens pairs of series for cointegration (Engle-Granger).

``cpp_core.stattools`` holds drop-ins for statsmodels' ``adfuller``,
``kpss`` and ``coint`` that give statsmodels' numbers; ``cpp_core.regression``
for its ``RollingOLS`` and ``RollingWLS``.
"""

from cpp_core import _native
from cpp_core._config import __version__, show_config
from cpp_core._dask import MultiOutputUfunc
from cpp_core._coint import CointPairsResult, coint_pairs
from cpp_core._native import (
    bachelier_implied_volatility, bachelier_price, black_price, bs_implied_volatility, bs_price,
    heston_price, implied_volatility, sabr_normal_vol, sabr_normal_vol_shifted, sabr_vol,
    sabr_vol_shifted,
)
from cpp_core._lstsq import RollingLstsqResult, rolling_lstsq
from cpp_core._panels import AdfResult, KpssResult, RollingOlsResult, adf, kpss, rolling_ols
from cpp_core.heston import HestonFit, heston_calibrate
from cpp_core.sabr import SabrFit, sabr_calibrate

# Dask declines multi-output ufuncs it does not know by name.
heston_price_gradient = MultiOutputUfunc(_native.heston_price_gradient)
black_greeks = MultiOutputUfunc(_native.black_greeks)
bs_greeks = MultiOutputUfunc(_native.bs_greeks)
bachelier_greeks = MultiOutputUfunc(_native.bachelier_greeks)

__all__ = [
    "black_price", "implied_volatility", "sabr_vol", "sabr_vol_shifted", "sabr_normal_vol",
    "sabr_normal_vol_shifted", "sabr_calibrate", "SabrFit",
    "black_greeks", "bs_price", "bs_greeks", "bs_implied_volatility",
    "bachelier_price", "bachelier_greeks", "bachelier_implied_volatility",
    "heston_price", "heston_price_gradient", "heston_calibrate", "HestonFit",
    "adf", "kpss", "rolling_ols", "AdfResult", "KpssResult", "RollingOlsResult",
    "coint_pairs", "CointPairsResult", "rolling_lstsq", "RollingLstsqResult",
    "show_config",
]
