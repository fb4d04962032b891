import numpy as np

implied_volatility: np.ufunc
black_price: np.ufunc
sabr_vol: np.ufunc
