"""The scan options as keywords of fbp and fdk: each one gives the volume of
a geometry that holds the same value, bit for bit, and replaces what the
geometry says for that call."""

import math

import numpy as np
import pytest

import tomorecon

# The default of every option, as the geometry reports it.
DEFAULTS = dict(short_scan="auto", offset_detector="auto", allow_short_range=False, ramp="ram-lak", cutoff=1.0)

# (beam, the scan's geometry values, options other than their defaults).  Each
# scan is one the options act on: a short range, a shifted detector, a range
# below what a short scan needs.
CASES = {
    "fdk-ramp-window": ("cone", dict(), dict(ramp="hann", cutoff=0.8)),
    "fbp-ramp-window": ("fan", dict(), dict(ramp="shepp-logan", cutoff=0.6)),
    "fdk-no-short-scan-weights": ("cone", dict(end_angle=250.0), dict(short_scan="off")),
    "fbp-no-short-scan-weights": ("fan", dict(end_angle=250.0), dict(short_scan="off")),
    "fdk-no-offset-weights": ("cone", dict(column_offset=5.0), dict(offset_detector="off")),
    "fbp-no-offset-weights": ("fan", dict(channel_offset=6), dict(offset_detector="off")),
    "fdk-short-range-allowed": ("cone", dict(end_angle=150.0), dict(allow_short_range=True)),
    "fbp-all-at-once": ("fan", dict(end_angle=150.0, channel_offset=4),
                        dict(allow_short_range=True, short_scan="off", offset_detector="off", ramp="hamming",
                             cutoff=0.5)),
}


def scan_of(beam, values):
    if beam == "cone":
        geometry = tomorecon.ConeBeamGeometry(**values)
        return tomorecon.phantom(geometry, columns=24, rows=12, projections=30, truth=False)
    geometry = tomorecon.FanBeamGeometry(**values)
    return tomorecon.phantom(geometry, channels=40, projections=36, truth=False)


def with_options(geometry, options):
    changed = type(geometry).from_json(geometry.to_json())
    for key, value in options.items():
        setattr(changed, key, value)
    return changed


@pytest.mark.parametrize("beam, values, options", CASES.values(), ids=CASES.keys())
def test_a_keyword_gives_the_volume_of_the_geometry_holding_its_value(beam, values, options):
    scan = scan_of(beam, values)
    reconstruct = tomorecon.fbp if beam == "fan" else tomorecon.fdk
    plain = scan.geometry
    if not options.get("allow_short_range"):
        assert all(getattr(plain, key) == DEFAULTS[key] for key in options)
        baseline = reconstruct(scan.projections, plain)
    held = with_options(plain, options)
    by_geometry = reconstruct(scan.projections, held)
    by_keyword = reconstruct(scan.projections, plain, **options)
    assert np.array_equal(by_keyword, by_geometry)
    if not options.get("allow_short_range"):
        # The options act on this scan, so they were not dropped on the way ...
        assert not np.array_equal(by_keyword, baseline)
        # ... and the defaults as keywords override the geometry's values.
        defaults = {key: DEFAULTS[key] for key in options}
        assert np.array_equal(reconstruct(scan.projections, held, **defaults), baseline)
    else:
        # Below a short scan's range only the option lets a weighted scan through, as a keyword too.
        with pytest.raises(tomorecon.ArgumentError, match="shorter than"):
            reconstruct(scan.projections, held, allow_short_range=False, short_scan="auto")
    # The call leaves the geometry as it was.
    assert held == with_options(plain, options) and plain == scan.geometry


# (keyword, a value that is refused, what the message says besides the keyword)
REFUSED = [
    ("short_scan", True, r'must be "auto" or "off", not True'),
    ("short_scan", "on", r"not 'on'"),
    ("offset_detector", 0, r'must be "auto" or "off", not 0'),
    ("allow_short_range", "yes", "must be True or False, not 'yes'"),
    ("allow_short_range", 1, "must be True or False, not 1"),
    ("ramp", "hanning", r"must be one of .*hann.*, not 'hanning'"),
    ("ramp", 3, "not 3"),
    ("cutoff", 0, r"must lie in \(0, 1\]"),
    ("cutoff", 1.5, "not 1.5"),
    ("cutoff", math.nan, "not nan"),
    ("cutoff", "0.5", "must be a number, not '0.5'"),
    ("cutoff", True, "must be a number, not True"),
]


@pytest.mark.parametrize("beam", ["fan", "cone"])
@pytest.mark.parametrize("keyword, value, message", REFUSED, ids=[f"{k}={v!r}" for k, v, _ in REFUSED])
def test_wrong_values_are_refused_naming_the_keyword(beam, keyword, value, message):
    scan = scan_of(beam, {})
    reconstruct = tomorecon.fbp if beam == "fan" else tomorecon.fdk
    name = "fbp" if beam == "fan" else "fdk"
    with pytest.raises(tomorecon.ArgumentError, match=f"^{name}: {keyword}.*{message}"):
        reconstruct(scan.projections, scan.geometry, **{keyword: value})
