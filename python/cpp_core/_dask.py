"""The panel routines on dask arrays: one task per chunk of series.

Dask is optional. A dask array can only exist once ``dask.array`` has been
imported, so looking it up in ``sys.modules`` recognises one without ever
importing dask for a caller who has none.
"""

import sys
from collections.abc import Callable
from typing import Any

import numpy as np


def is_dask_array(value: object) -> bool:
    dask_array = sys.modules.get("dask.array")
    return dask_array is not None and isinstance(value, dask_array.Array)


def _whole_series_axis(y: Any, axis: int) -> None:
    if len(y.chunks[axis]) > 1:
        raise ValueError(
            "the series axis of a dask array must lie in one chunk, since each test or fit "
            f"needs the whole series: rechunk it first, for example y.rechunk({{{axis}: -1}})")


def map_series(test: Callable[..., tuple[Any, ...]], result_type: Any, y: Any, axis: int,
               dtypes: list[type], scalars: dict[str, Any] | None = None) -> Any:
    """Applies `test` (a native panel over the last axis of a float64 array,
    returning `result_type`) to every chunk of series of the dask array `y`
    along `axis` (in 0 .. y.ndim - 1), lazily.

    `dtypes` are the dtypes of the per-series fields of `result_type`, in
    order; `scalars` the values of its fields that are the same for every
    series, known before any chunk is computed.
    """
    import dask.array as da

    _whole_series_axis(y, axis)
    scalars = scalars or {}
    fields = [name for name in result_type._fields if name not in scalars]

    def per_chunk(block: np.ndarray) -> tuple[np.ndarray, ...]:
        result = test(np.asarray(block, dtype=np.float64))
        return tuple(getattr(result, name) for name in fields)

    outputs = da.apply_gufunc(per_chunk, "(n)->" + ",".join("()" for _ in fields), y,
                              axes=[(axis,)] + [()] * len(fields), output_dtypes=dtypes,
                              allow_rechunk=False)
    if len(fields) == 1:
        outputs = (outputs,)
    values = dict(zip(fields, outputs)) | scalars
    return result_type(**{name: values[name] for name in result_type._fields})


def map_columns(fit: Callable[..., tuple[Any, ...]], result_type: Any, y: Any,
                regressors: tuple[np.ndarray, ...]) -> Any:
    """Applies `fit` (a NumPy routine of a 2-D y, rows down axis 0, against
    shared regressors, returning `result_type` of arrays shaped like y) to
    every chunk of columns of the dask array `y`, lazily."""
    import dask.array as da

    _whole_series_axis(y, 0)
    count = len(result_type._fields)

    def per_chunk(block: np.ndarray) -> tuple[np.ndarray, ...]:
        # apply_gufunc hands over columns × rows; the fit takes rows × columns.
        return tuple(field.T for field in fit(block.T, *regressors))

    outputs = da.apply_gufunc(per_chunk, "(n)->" + ",".join("(n)" for _ in range(count)), y,
                              axes=[(0,)] * (count + 1), output_dtypes=[np.float64] * count,
                              allow_rechunk=False)
    return result_type(*outputs)
