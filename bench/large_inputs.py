"""Ten-million-row inputs: time and peak resident memory, one process per routine."""

import json
import resource
import subprocess
import sys
import time

N = 10_000_000
ROUTINES = ("rolling_ols", "fast_kpss", "fast_adf")


def measure(routine):
    import numpy as np

    import _cpp_core as core

    rng = np.random.default_rng(0)
    y = np.cumsum(rng.standard_normal(N))
    args = {"rolling_ols": (y, rng.standard_normal(N), rng.standard_normal(N), 60, 60),
            "fast_kpss": (y,), "fast_adf": (y, 12)}[routine]
    baseline = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    getattr(core, routine)(*args)
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss  # KiB on Linux
    return {"seconds": seconds, "inputs_mib": sum(a.nbytes for a in args
                                                  if hasattr(a, "nbytes")) / 2**20,
            "peak_mib": peak / 1024, "added_mib": (peak - baseline) / 1024}


def run(report):
    rows = []
    for routine in ROUTINES:
        out = subprocess.run([sys.executable, __file__, routine], capture_output=True, text=True,
                             check=True).stdout
        m = json.loads(out)
        rows.append([routine, f"{m['seconds']:.2f} s", f"{m['inputs_mib']:.0f} MiB",
                     f"{m['added_mib']:.0f} MiB", f"{m['peak_mib']:.0f} MiB"])
    report.add(f"Large inputs: n = {N:,}", ["routine", "time", "input arrays",
                                            "added by the call", "process peak RSS"], rows,
               "rolling_ols with window 60, fast_kpss with automatic lags, fast_adf with "
               "max_lag 12. 'Added by the call' is the rise of the peak RSS during the call "
               "(results and working buffers), proportional to n.")


if __name__ == "__main__":
    print(json.dumps(measure(sys.argv[1])))
