"""Calibration sweep: heston_calibrate from its automatic start on noise-free
surfaces priced from random parameters (bench/calibration_surfaces.py).

A success must be a true one: every fit reported as converged reproduces
its surface to an RMSE of 1e-8 or better. Prints the counts of true and
false successes and of failures, and lists every false success.

    python -m bench.calibration_sweep [count] [seed]
"""

import sys
import time

import numpy as np

import cpp_core

from . import calibration_surfaces
from .quiet import quietly

TRUE_RMSE = 1e-8


def sweep(count, seed):
    rows = []
    for params in calibration_surfaces.random_parameters(count, seed):
        K, T, vols = calibration_surfaces.surface(params)
        if not np.isfinite(vols).all():
            rows.append((params, None))  # the pricer gave no volatility: not a fit
            continue
        rows.append((params, quietly(cpp_core.heston_calibrate)(calibration_surfaces.FORWARD, K,
                                                                T, vols)))
    return rows


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    start = time.perf_counter()
    rows = sweep(count, seed)
    elapsed = time.perf_counter() - start
    fits = [(p, f) for p, f in rows if f is not None]
    true = [f for _, f in fits if f.success and f.rmse <= TRUE_RMSE]
    false = [(p, f) for p, f in fits if f.success and not f.rmse <= TRUE_RMSE]
    failed = [f for _, f in fits if not f.success]
    print(f"{count} surfaces (seed {seed}), {len(fits)} priced, {elapsed:.1f} s")
    print(f"true successes  {len(true):5d} ({len(true) / len(fits):.1%})")
    print(f"false successes {len(false):5d}")
    print(f"failures        {len(failed):5d}, of which {sum(f.rmse <= TRUE_RMSE for f in failed)}"
          f" reached RMSE <= {TRUE_RMSE:g}")
    messages = {}
    for f in failed:
        key = f"on the bound of {', '.join(f.on_bound)}" if f.on_bound else f.message
        messages[key] = messages.get(key, 0) + 1
    for message, n in sorted(messages.items(), key=lambda item: -item[1]):
        print(f"    {n:5d}  {message}")
    for params, f in false:
        print(f"FALSE SUCCESS {np.array2string(params, precision=4)}: rmse {f.rmse:.3g}, "
              f"{f.message}")
    return 1 if false else 0


if __name__ == "__main__":
    sys.exit(main())
