"""Same doubles on every path: the library's results must not depend on the
thread count, the calling thread or the input's layout."""

import threading

import numpy as np


def bits(values):
    """The doubles' bit patterns, so that NaN payloads and signed zeros count."""
    return np.asarray(values, dtype=np.float64).view(np.int64)


def from_threads(calls):
    """{key: result} of every call in `calls` ({key: function}), each made
    from a Python thread of its own, all running at once."""
    results = {}

    def work(key):
        results[key] = calls[key]()

    threads = [threading.Thread(target=work, args=(key,)) for key in calls]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results
