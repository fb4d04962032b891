"""Shape-preserving rational cubic interpolation and its control-parameter rules."""

import numpy as np
import pytest

import _cpp_core_testing as k

R_MIN = -0.9999999850988388
R_MAX = 4.056481920730334e31
DBL_MAX = 1.7976931348623157e308

# Interval [x0, x1] with values y0, y1 and slopes d0, d1.
CONVEX = (0.0, 1.0, 0.0, 1.0, 0.2, 3.0)
SKEWED = (-1.5, 2.0, 3.0, -0.5, 0.7, -4.0)


def hermite(x, x0, x1, y0, y1, d0, d1):
    h = x1 - x0
    t = (x - x0) / h
    return ((2 * t**3 - 3 * t**2 + 1) * y0 + (t**3 - 2 * t**2 + t) * h * d0
            + (-2 * t**3 + 3 * t**2) * y1 + (t**3 - t**2) * h * d1)


def second_derivative(f, x, step=1e-4):
    return (f(x + step) - 2 * f(x) + f(x - step)) / step**2


@pytest.mark.parametrize("data", [CONVEX, SKEWED])
def test_control_three_is_the_cubic_hermite_interpolant(data):
    for x in np.linspace(data[0], data[1], 11):
        want = hermite(x, *data)
        assert k.rational_cubic(x, *data, 3.0) == pytest.approx(want, rel=1e-14, abs=1e-14)


@pytest.mark.parametrize("r", [R_MAX, 1e300])
def test_large_control_is_the_straight_line(r):
    x0, x1, y0, y1 = SKEWED[:4]
    for x in np.linspace(x0, x1, 11):
        line = y0 + (y1 - y0) * (x - x0) / (x1 - x0)
        assert k.rational_cubic(x, *SKEWED, r) == pytest.approx(line, rel=1e-15, abs=1e-15)


@pytest.mark.parametrize("r", [R_MIN, 0.5, 3.0, 40.0])
def test_nodes_are_reproduced_exactly(r):
    x0, x1, y0, y1 = SKEWED[:4]
    assert k.rational_cubic(x0, *SKEWED, r) == y0
    assert k.rational_cubic(x1, *SKEWED, r) == y1


def test_coincident_nodes_give_the_midpoint():
    assert k.rational_cubic(7.0, 1.0, 1.0, 2.0, 5.0, 0.3, -9.0, 3.0) == 3.5


@pytest.mark.parametrize(
    "d0, d1, s, prefer_shape, expected",
    [
        (1.0, 3.0, 2.0, False, 2.0),      # monotone (d0 + d1)/s and convex max(2/1, 2/1)
        (1.0, -1.0, 2.0, False, R_MIN),   # neither monotone, convex nor concave
        (0.0, 0.0, 0.0, True, R_MAX),     # flat secant: every shape, ratios undefined
        (0.0, 0.0, 0.0, False, R_MIN),
        (0.5, 2.0, 3.0, False, 2.5 / 3),  # monotone only
        (0.5, 2.0, 3.0, True, R_MAX),
        (-3.0, -1.0, -1.5, False, 4.0),   # decreasing and convex: max(2/1.5, 2/0.5)
        (1.0, 0.2, 0.5, False, 0.8 / 0.3),  # increasing and concave: max(0.8/0.5, 0.8/0.3)
    ],
)
def test_shape_control_floor(d0, d1, s, prefer_shape, expected):
    assert k.shape_control_floor(d0, d1, s, prefer_shape) == pytest.approx(expected, rel=1e-15)


def test_left_curvature_control_reproduces_the_curvature():
    r = k.control_for_left_curvature(*CONVEX, 5.0, False)
    assert r == pytest.approx(5.3 / 0.8, rel=1e-15)
    # The interpolant's formula extends past its nodes, so x0 can be centred.
    curvature = second_derivative(lambda x: k.rational_cubic(x, *CONVEX, r), 0.0)
    assert curvature == pytest.approx(5.0, rel=1e-5)


def test_right_curvature_control_is_raised_to_the_shape_floor():
    # Its own value (0.5·5 + 2.8)/(3 − 1) = 2.65 would break convexity.
    assert k.control_for_right_curvature(*CONVEX, 5.0, False) == pytest.approx(3.5, rel=1e-15)


def test_zero_curvature_keeps_convex_data_convex():
    r = k.control_for_right_curvature(*CONVEX, 0.0, False)
    assert r >= k.shape_control_floor(0.2, 3.0, 1.0, False)
    values = np.array([k.rational_cubic(x, *CONVEX, r) for x in np.linspace(0, 1, 201)])
    assert np.all(np.diff(values, 2) >= -1e-15)


@pytest.mark.parametrize(
    "y2, expected",
    # Numerator 1 > 0 gives r_max; −1 gives r_min, raised to the shape floor 3.
    [(0.0, R_MAX), (-4.0, 3.0)],
)
def test_vanishing_denominator(y2, expected):
    # Secant slope equals d0: the left rule cannot divide.
    assert k.control_for_left_curvature(0.0, 1.0, 0.0, 1.0, 1.0, 2.0, y2, False) == expected
