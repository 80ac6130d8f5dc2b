"""The same scan through Python and through the tomorecon program gives the
same volume, bit for bit, for each filter and each kind of option."""

import numpy as np
import pytest

import tomorecon
from conftest import CONE_SCAN, FAN_SCAN, phantom_options

# (beam, options of fbp/fdk, the same options on the command line, phantom counts I0 or None)
CASES = {
    "fbp-fast": ("fan", dict(filter="fast"), ["--filter", "fast"], None),
    "fbp-ct": ("fan", dict(filter="ct"), ["--filter", "ct"], None),
    "fdk-fast": ("cone", dict(filter="fast"), ["--filter", "fast"], None),
    "fdk-ct": ("cone", dict(filter="ct"), ["--filter", "ct"], None),
    "fbp-ct-grid-nearest": ("fan", dict(filter="ct", size=(40, 30), fov=(-0.8, 0.7, -0.6, 0.9), interpolation="nearest"),
                            ["--filter", "ct", "--size", "40,30", "--fov", "-0.8,0.7,-0.6,0.9",
                             "--interpolation", "nearest"], None),
    "fdk-fast-blocks-grid": ("cone", dict(blocks=3, size=(20, 18, 10), fov=(-0.8, 0.8, -0.7, 0.9, -0.5, 0.4)),
                             ["--blocks", "3", "--size", "20,18,10", "--fov", "-0.8,0.8,-0.7,0.9,-0.5,0.4"], None),
    "fdk-ct-counts": ("cone", dict(filter="ct", intensity=True, empty_level=40000),
                      ["--filter", "ct", "--intensity", "--empty-level", "40000"], 40000),
    "fbp-fast-counts": ("fan", dict(intensity=True, empty_level=30000.5),
                        ["--intensity", "--empty-level", "30000.5"], 30000),
}


@pytest.mark.parametrize("beam, filter", [("fan", "ct"), ("cone", "fast")])
def test_scan_options_of_the_geometry_give_the_command_lines_volume(tool, beam, filter):
    scan = dict(FAN_SCAN if beam == "fan" else CONE_SCAN)
    tool("phantom", *phantom_options(scan), "--end-angle", "250", "-o", "scan.mha", "-q")
    data = tomorecon.read(tool.path("scan.mha"))
    geometry = tomorecon.load_geometry(tool.path("scan.json"))
    # A short scan weighted by Parker's weights, filtered with a Hann window cut at 0.8 of Nyquist.
    geometry.ramp = "hann"
    geometry.cutoff = 0.8
    geometry.save(tool.path("options.json"))
    reconstruct = tomorecon.fbp if beam == "fan" else tomorecon.fdk
    volume = reconstruct(data, geometry, filter=filter)
    tool("fbp" if beam == "fan" else "fdk", "scan.mha", "--geometry", "options.json", "--filter", filter,
         "-o", "volume.mha", "-q")
    assert np.array_equal(volume, tomorecon.read(tool.path("volume.mha")))
    # The options change the volume: they were not dropped on the way.
    assert not np.array_equal(volume, reconstruct(data, tomorecon.load_geometry(tool.path("scan.json")), filter=filter))


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_python_and_command_line_give_the_same_volume(tool, case):
    beam, options, arguments, counts = case
    scan = dict(FAN_SCAN if beam == "fan" else CONE_SCAN)
    extra = ["--intensity", counts] if counts else []
    tool("phantom", *phantom_options(scan), *extra, "-o", "scan.mha", "-q")

    data = tomorecon.read(tool.path("scan.mha"))
    geometry = tomorecon.load_geometry(tool.path("scan.json"))
    reconstruct = tomorecon.fbp if beam == "fan" else tomorecon.fdk
    volume = reconstruct(data, geometry, **options)

    tool("fbp" if beam == "fan" else "fdk", "scan.mha", "--geometry", "scan.json", *arguments, "-o", "volume.mha", "-q")
    expected = tomorecon.read(tool.path("volume.mha"))
    assert volume.dtype == np.float32 and volume.shape == expected.shape
    assert np.array_equal(volume, expected)
    np.testing.assert_allclose(volume.spacing, expected.spacing, rtol=1e-9)
    np.testing.assert_allclose(volume.origin, expected.origin, rtol=1e-9, atol=1e-12)


def test_an_empty_scan_array_converts_counts_as_the_empty_scan_file_does(tool):
    scan = dict(FAN_SCAN, slices=1)
    tool("phantom", *phantom_options(scan), "--intensity", "20000", "-o", "scan.tif", "-q")
    counts = tomorecon.read(tool.path("scan.tif"))
    geometry = tomorecon.load_geometry(tool.path("scan.json"))
    # One detector row of levels, uneven so that a misplaced row shows.
    levels = np.linspace(19000, 21000, counts.shape[-1]).astype(np.float32)
    tomorecon.write(tool.path("empty.mha"), levels[np.newaxis, :])
    volume = tomorecon.fbp(counts, geometry, filter="ct", intensity=True, empty_scan=levels)
    tool("fbp", "scan.tif", "--geometry", "scan.json", "--filter", "ct", "--intensity", "--empty-scan", "empty.mha",
         "-o", "volume.mha", "-q")
    assert volume.ndim == 2
    assert np.array_equal(volume, tomorecon.read(tool.path("volume.mha")))


@pytest.mark.parametrize("scan", [FAN_SCAN, dict(FAN_SCAN, slices=1, shape="disk"), CONE_SCAN,
                                  dict(CONE_SCAN, shape="point", point=(0.2, -0.3, 0.1))],
                         ids=["fan", "fan-one-slice", "cone", "cone-point"])
def test_phantom_gives_the_command_lines_projections_truth_and_geometry(tool, scan):
    made = tomorecon.phantom(**scan)
    tool("phantom", *phantom_options(scan), "-o", "scan.mha", "--truth", "truth.mha", "-q")
    projections = tomorecon.read(tool.path("scan.mha"))
    truth = tomorecon.read(tool.path("truth.mha"))
    assert made.projections.shape == projections.shape and np.array_equal(made.projections, projections)
    assert made.truth.shape == truth.shape and np.array_equal(made.truth, truth)
    assert made.geometry == tomorecon.load_geometry(tool.path("scan.json"))


def test_a_scan_too_short_to_reconstruct_is_still_simulated():
    """Limited-angle data: 36 projections over 120 degrees are the first 36 of 108 over a full turn."""
    part = tomorecon.phantom(tomorecon.FanBeamGeometry(end_angle=120.0), columns=64, projections=36, truth=False)
    full = tomorecon.phantom(beam="fan", columns=64, projections=108, truth=False)
    assert np.array_equal(part.projections, full.projections[:36])
