"""The ADF and KPSS statistics written out one rounding at a time in plain
Python floats, in the order the library must evaluate them: every sum runs
in increasing time (or row) from 0.0. Bit-for-bit equality with these
functions shows that no rearrangement for speed changed a result."""

import math

import numpy as np


def _divide(a, b):
    """IEEE division, where Python would raise on a zero divisor."""
    if b != 0.0:
        return a / b
    if a != a or a == 0.0:
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


def kpss(y, regression, lags):
    """The statistic for a non-empty series and an integer lag count."""
    n = len(y)
    if regression == "c":
        total = 0.0
        for v in y:
            total += v
        mean = total / n
        e = [v - mean for v in y]
    elif regression == "ct":
        sum_t = sum_y = sum_ty = sum_tt = 0.0
        for i, v in enumerate(y):
            t = float(i + 1)
            sum_t += t
            sum_y += v
            sum_ty += t * v
            sum_tt += t * t
        denominator = n * sum_tt - sum_t * sum_t
        if abs(denominator) < 1e-9:
            denominator = 1e-9
        slope = (n * sum_ty - sum_y * sum_t) / denominator
        intercept = (sum_y - slope * sum_t) / n
        e = [v - (float(i + 1) * slope + intercept) for i, v in enumerate(y)]
    else:
        e = list(y)

    partial = squares = 0.0
    for v in e:
        partial += v
        squares += partial * partial
    eta = squares / float(n * n)

    products = 0.0
    for v in e:
        products += v * v
    variance = products / n
    bandwidth = float(lags) + 1.0
    for k in range(1, min(lags, n - 1) + 1):
        products = 0.0
        for t in range(k, n):
            products += e[t] * e[t - k]
        variance += ((1.0 - k / bandwidth) * 2.0) * (products / n)
    return _divide(eta, variance)


def _solve(A, b):
    """x with A·x = b by Gaussian elimination with partial pivoting (ties to
    the lowest row), or None when a pivot's magnitude is below 1e-12."""
    A = [row[:] for row in A]
    b = b[:]
    k = len(b)
    for i in range(k):
        pivot = i
        for r in range(i + 1, k):
            if abs(A[r][i]) > abs(A[pivot][i]):
                pivot = r
        if abs(A[pivot][i]) < 1e-12:
            return None
        A[i], A[pivot] = A[pivot], A[i]
        b[i], b[pivot] = b[pivot], b[i]
        for r in range(i + 1, k):
            f = A[r][i] / A[i][i]
            b[r] -= f * b[i]
            for c in range(i, k):
                A[r][c] -= f * A[i][c]
    x = [0.0] * k
    for i in range(k - 1, -1, -1):
        total = 0.0
        for c in range(i + 1, k):
            total += A[i][c] * x[c]
        x[i] = (b[i] - total) / A[i][i]
    return x


def _normal_equations(y, max_lag, has_const, has_trend):
    """G, h and q of the regression with every lag up to max_lag."""
    d = [y[i + 1] - y[i] for i in range(len(y) - 1)]
    rows = []
    dependent = []
    for s in range(max_lag + 1, len(y)):
        x = [1.0] * has_const + [float(s)] * has_trend + [y[s - 1]]
        x += [d[s - 1 - j] for j in range(1, max_lag + 1)]
        rows.append(x)
        dependent.append(d[s - 1])
    k = len(rows[0])
    G = [[0.0] * k for _ in range(k)]
    h = [0.0] * k
    q = 0.0
    for x, v in zip(rows, dependent):
        for i in range(k):
            for j in range(k):
                G[i][j] += x[j] * x[i]
            h[i] += v * x[i]
        q += v * v
    return G, h, q


def adf(y, max_lag, regression):
    """(statistic, criterion, lag) for a series that passes the length guards
    and max_lag >= 0."""
    has_const = regression in ("c", "ct")
    has_trend = regression == "ct"
    level = has_const + has_trend
    m = len(y) - max_lag - 1
    G, h, q = _normal_equations(y, max_lag, has_const, has_trend)
    best_lag, best_stat, best_criterion = -1, 0.0, 1e9
    for p in range(max_lag, -1, -1):
        k = level + 1 + p
        block = [row[:k] for row in G[:k]]
        beta = _solve(block, h[:k])
        if beta is None:
            continue
        explained = 0.0
        for i in range(k):
            explained += beta[i] * h[i]
        ssr = q - explained
        if ssr < 1e-9:
            ssr = 1e-9
        criterion = m * math.log(ssr / m) + float(2 * k)
        if not (best_lag == -1 or best_criterion > criterion):
            continue
        best_lag, best_criterion = p, criterion
        unit = [0.0] * k
        unit[level] = 1.0
        z = _solve(block, unit)
        variance = _divide(ssr, float(m - k)) * z[level]
        best_stat = beta[level] / math.sqrt(variance) if variance > 1e-12 else 0.0
    return best_stat, best_criterion, best_lag


def same_bits(a, b):
    """Equal bit for bit (the sign of zero included); any NaN matches any NaN,
    since the sign and payload of a NaN are not arithmetic results."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


def awkward_series(n, seed, kind):
    """A random walk of n values, as plain floats, optionally far from zero
    (large rounding errors), integrated twice (nearly collinear differences,
    whose elimination takes pivots from rows further down) or with one NaN
    or infinite value."""
    rng = np.random.default_rng(seed)
    y = np.cumsum(rng.standard_normal(n))
    if kind == "twice":
        y = np.cumsum(y)
    elif kind == "offset":
        y = y * 1e3 + 1e9
    elif kind in ("nan", "inf"):
        y[rng.integers(n)] = math.nan if kind == "nan" else -math.inf
    return y.tolist()


def step_borders(step_function, lo, hi):
    """Where a monotone step function of a double changes value in [lo, hi]:
    (last double of the lower piece, first double of the next), found by
    bisection, in increasing order."""
    if step_function(lo) == step_function(hi):
        return []
    middle = lo + (hi - lo) / 2
    if middle in (lo, hi):
        return [(lo, hi)]
    return step_borders(step_function, lo, middle) + step_borders(step_function, middle, hi)


def is_two_decimal(value):
    return float(f"{value:.2f}") == value
