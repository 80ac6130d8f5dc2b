"""Counts corrected with flat and dark fields: arrays given to Python as the
program's files give them."""

import warnings

import numpy as np
import pytest

import tomorecon
from conftest import CONE_SCAN, FAN_SCAN


def counts_of(line_integrals, flat, dark):
    """Detector counts I = D + (F - D) exp(-p), rounded to whole counts."""
    return np.round(dark + (flat - dark) * np.exp(-line_integrals)).astype(np.uint16)


def test_cone_beam_counts_with_flat_and_dark_stacks(tool, cone_scan):
    p = cone_scan.projections
    rows, columns = p.shape[1:]
    rng = np.random.default_rng(7)
    flats = rng.uniform(30000, 34000, (3, rows, columns)).astype(np.float32)  # three flat frames, averaged
    dark = np.full((rows, columns), 120.0, np.float32)
    counts = counts_of(p, flats.mean(axis=0), dark)

    volume = tomorecon.fdk(counts, cone_scan.geometry, filter="ct", flat=flats, dark=dark)
    for name, array in [("counts.mha", counts), ("flat.mha", flats), ("dark.mha", dark)]:
        tomorecon.write(tool.path(name), array)
    cone_scan.geometry.save(tool.path("scan.json"))
    tool("fdk", "counts.mha", "--geometry", "scan.json", "--filter", "ct", "--flat", "flat.mha", "--dark", "dark.mha",
         "-o", "volume.mha", "-q")
    assert np.array_equal(volume, tomorecon.read(tool.path("volume.mha")))
    # The correction undoes the counts up to their rounding.
    truth = tomorecon.fdk(p, cone_scan.geometry, filter="ct")
    assert np.abs(volume - truth).max() < 0.02 * np.abs(truth).max()


def test_fan_beam_flat_row_with_a_dead_pixel_warns_as_the_program_reports(tool, fan_scan):
    s = fan_scan.projections
    channels = s.shape[-1]
    flat = np.linspace(20000, 22000, channels).astype(np.float32)
    counts = counts_of(s, flat, 0.0)
    flat[5] = 0.0  # dead: no line integral there, filled from its row
    with pytest.warns(RuntimeWarning, match="1 dead pixel .*first at column 5, row 0; filled from their row"):
        volume = tomorecon.fbp(counts, fan_scan.geometry, flat=flat)
    tomorecon.write(tool.path("counts.mha"), counts)
    tomorecon.write(tool.path("flat.mha"), flat[np.newaxis, :])
    fan_scan.geometry.save(tool.path("scan.json"))
    run = tool("fbp", "counts.mha", "--geometry", "scan.json", "--flat", "flat.mha", "-o", "volume.mha", "-q")
    assert "1 dead pixel" in run.stderr
    assert np.array_equal(volume, tomorecon.read(tool.path("volume.mha")))
    with pytest.raises(tomorecon.ArgumentError, match="1 dead pixel"):
        tomorecon.fbp(counts, fan_scan.geometry, flat=flat, strict=True)


@pytest.mark.parametrize("options, message", [
    (dict(dark=np.zeros(24)), "dark needs flat"),
    (dict(flat=np.ones(32), empty_level=100), "flat gives the empty scan"),
    (dict(strict=True), "strict is about the dead pixels of flat"),
    (dict(flat=np.ones(31)), "the flat field's frames are 31 x 1; they must be 32 x 24"),
])
def test_field_refusals(cone_scan, options, message):
    with pytest.raises(tomorecon.ArgumentError, match=message):
        tomorecon.fdk(cone_scan.projections, cone_scan.geometry, **options)


def test_line_integrals_given_as_counts_of_a_flat_are_refused(cone_scan):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(tomorecon.ArgumentError, match="do not look like counts of the flat field"):
            tomorecon.fdk(cone_scan.projections, cone_scan.geometry, flat=np.full(32, 50000.0))
