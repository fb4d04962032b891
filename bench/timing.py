"""Per-call wall time: median over repeats, after a warm-up."""

import statistics
import time


def per_call_seconds(fn, calls=1, repeats=7, min_seconds=0.05):
    """Median seconds per call of `fn`, which itself performs `calls` calls."""
    fn()  # warm-up: first-touch costs, lazy imports, caches
    loops = 1
    while True:
        start = time.perf_counter()
        for _ in range(loops):
            fn()
        elapsed = time.perf_counter() - start
        if elapsed >= min_seconds or loops >= 1 << 20:
            break
        loops *= 2
    samples = [elapsed]
    for _ in range(repeats - 1):
        start = time.perf_counter()
        for _ in range(loops):
            fn()
        samples.append(time.perf_counter() - start)
    return statistics.median(samples) / (loops * calls)


def format_seconds(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"
