"""Ten-million-row inputs: time and peak resident memory, one process per routine."""

import json
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]  # where `python -m bench` runs
N = 10_000_000
ROUTINES = ("rolling_ols", "fast_kpss", "fast_adf")


def status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def measure(routine):
    import numpy as np

    import _cpp_core as core

    rng = np.random.default_rng(0)
    y = np.cumsum(rng.standard_normal(N))
    args = {"rolling_ols": (y, rng.standard_normal(N), rng.standard_normal(N), 60, 60),
            "fast_kpss": (y,), "fast_adf": (y, 12)}[routine]
    # Reset the kernel's high-water mark, so that the peak seen after the call
    # is the call's own and not that of building the inputs.
    with open("/proc/self/clear_refs", "w") as clear_refs:
        clear_refs.write("5")
    before = status_kib("VmRSS")
    start = time.perf_counter()
    getattr(core, routine)(*args)
    seconds = time.perf_counter() - start
    peak = status_kib("VmHWM")
    return {"seconds": seconds, "inputs_mib": sum(a.nbytes for a in args
                                                  if hasattr(a, "nbytes")) / 2**20,
            "peak_mib": peak / 1024, "added_mib": (peak - before) / 1024}


def run(report):
    rows = []
    for routine in ROUTINES:
        out = subprocess.run([sys.executable, "-m", __name__, routine], capture_output=True,
                             text=True, check=True, cwd=ROOT).stdout
        m = json.loads(out)
        rows.append([routine, f"{m['seconds']:.2f} s", f"{m['inputs_mib']:.0f} MiB",
                     f"{m['added_mib']:.0f} MiB", f"{m['peak_mib']:.0f} MiB"])
    report.add(f"Large inputs: n = {N:,}", ["routine", "time", "input arrays",
                                            "added by the call", "peak RSS during the call"], rows,
               "rolling_ols with window 60, fast_kpss with automatic lags, fast_adf with "
               "max_lag 12. 'Added by the call' is the peak resident memory during the call "
               "less the memory before it: result arrays and working buffers.")


if __name__ == "__main__":
    print(json.dumps(measure(sys.argv[1])))
