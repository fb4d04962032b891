"""Panels of series that take every path of the panel routines, and the
slices a panel routine answers one by one."""

import math

import numpy as np


def awkward_panel(shape, seed):
    """Random walks along the last axis, with series that are twice
    integrated, far from zero, all zeros (every ADF candidate singular) or
    constant, and one NaN and one infinity in two others."""
    rng = np.random.default_rng(seed)
    y = np.cumsum(rng.standard_normal(shape), axis=-1)
    flat = y.reshape(-1, shape[-1])
    flat[1] = np.cumsum(flat[1])
    flat[2] = flat[2] * 1e3 + 1e9
    flat[3] = 0.0
    flat[4] = 5.0
    flat[5, shape[-1] // 2] = math.nan
    flat[6, 1] = -math.inf
    return y


def slices(y, axis):
    """Every 1-D slice along `axis`, in the C order of the other axes."""
    moved = np.moveaxis(y, axis, -1)
    return moved.reshape(math.prod(moved.shape[:-1]), moved.shape[-1])


def can_be_tested(series):
    """What a test can say anything about: values, not all equal, all finite."""
    return series.size > 0 and np.isfinite(series).all() and (series != series[0]).any()
