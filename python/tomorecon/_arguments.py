"""Checks of the calls' arguments before they reach the compiled module, so
that an argument of the wrong kind raises ArgumentError naming the call and
the argument instead of a TypeError that lists the whole signature."""

import math
import numbers

import numpy as np

from ._core import ArgumentError

INT_MAX = 2**31 - 1
INT64_MAX = 2**63 - 1


def _whole(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, (bool, np.bool_))


def _real(value):
    return isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_))


def _sequence(who, name, value, kind):
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        raise ArgumentError("%s: %s must be a sequence of %s, not %r" % (who, name, kind, value))
    return list(value)


def whole_numbers(who, name, value, low=-INT64_MAX - 1, high=INT64_MAX, range_text=None):
    """None, or a list of ints within [low, high]."""
    if value is None:
        return None
    values = _sequence(who, name, value, "whole numbers")
    for v in values:
        if not _whole(v):
            raise ArgumentError("%s: %s must hold whole numbers, not %r" % (who, name, v))
        if not low <= v <= high:
            raise ArgumentError("%s: %s" % (who, range_text % v if range_text else "%s holds %r, out of range" % (name, v)))
    return [int(v) for v in values]


def real_numbers(who, name, value):
    """None, or a list of floats."""
    if value is None:
        return None
    values = _sequence(who, name, value, "numbers")
    for v in values:
        if not _real(v):
            raise ArgumentError("%s: %s must hold numbers, not %r" % (who, name, v))
    return [float(v) for v in values]


def finite_numbers(who, name, value):
    """A list of finite floats: what a file header can hold and be read back with."""
    values = None
    if not isinstance(value, (str, bytes)) and hasattr(value, "__iter__"):
        values = list(value)
    if values is None or not all(_real(v) and math.isfinite(v) for v in values):
        shown = tuple(values) if values is not None else value
        raise ArgumentError("%s: %s must hold finite numbers, not %r" % (who, name, shown))
    return [float(v) for v in values]


def whole_number(who, name, value, low, high, bits=32):
    """An int that the compiled module's integer of `bits` bits holds; the
    module itself refuses what lies outside [low, high]."""
    if not _whole(value) or not -2**(bits - 1) <= value < 2**(bits - 1):
        raise ArgumentError("%s: %s must be a whole number from %d to %d, not %r" % (who, name, low, high, value))
    return int(value)


def real_number(who, name, value):
    """None, or a float."""
    if value is None:
        return None
    if not _real(value):
        raise ArgumentError("%s: %s must be a number, not %r" % (who, name, value))
    return float(value)


def flag(who, name, value):
    if not isinstance(value, (bool, np.bool_)):
        raise ArgumentError("%s: %s must be True or False, not %r" % (who, name, value))
    return bool(value)


def choice(who, name, value, choices):
    if not isinstance(value, str):
        shown = " or ".join('"%s"' % c for c in choices)
        raise ArgumentError("%s: %s must be %s, not %r" % (who, name, shown, value))
    return value


def text(who, name, value):
    if not isinstance(value, str):
        raise ArgumentError("%s: %s must be a string, not %r" % (who, name, value))
    return value
