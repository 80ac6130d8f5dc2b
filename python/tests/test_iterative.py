"""project(), sirt(), sart(), cgls() and tv() against the tomorecon program on
the same files (the same code runs: bit for bit), their argument checks and
their progress."""

import csv

import numpy as np
import pytest

import tomorecon
from conftest import phantom_options

SCAN = dict(beam="cone", shape="shepp-logan-3d", columns=32, rows=24, projections=30)
FAN = dict(beam="fan", shape="shepp-logan-3d", columns=48, projections=30, slices=2,
           fov=(-0.9, 0.9, -0.9, 0.9, -0.3, 0.3))


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """A cone-beam scan and its truth written by the program."""
    from conftest import Tool

    tool = Tool(tmp_path_factory.mktemp("iterative"))
    tool("phantom", *phantom_options(SCAN), "--truth", "truth.mha", "-o", "scan.mha", "-q")
    return tool


def residual_column(path):
    with open(path) as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["iteration", "residual"]
    assert [int(r[0]) for r in rows[1:]] == list(range(1, len(rows)))
    return np.array([float(r[1]) for r in rows[1:]])


# (method, keyword arguments, the same options on the command line)
CASES = {
    "sirt": ("sirt", dict(iterations=4, relaxation=1.5), ["--iterations", "4", "--relaxation", "1.5"]),
    "sart-subsets": ("sart", dict(iterations=3, subsets=5, nonnegative=True),
                     ["--iterations", "3", "--subsets", "5", "--nonnegative"]),
    "cgls-fdk-start": ("cgls", dict(iterations=3, start="fdk"), ["--iterations", "3", "--start", "fdk"]),
    "sirt-ct-start": ("sirt", dict(iterations=2, start="fdk", filter="ct"),
                      ["--iterations", "2", "--start", "fdk", "--filter", "ct"]),
    "cgls-voxel-transpose": ("cgls", dict(iterations=3, transpose="voxel"),
                             ["--iterations", "3", "--transpose", "voxel"]),
    "sart-ray-transpose": ("sart", dict(iterations=2, transpose="ray"), ["--iterations", "2", "--transpose", "ray"]),
    "tv-grid": ("tv", dict(iterations=2, tv_weight=0.4, size=(24, 20, 16), fov=(-0.9, 0.9, -0.8, 0.8, -0.6, 0.6)),
                ["--iterations", "2", "--tv-weight", "0.4", "--size", "24,20,16", "--fov", "-0.9,0.9,-0.8,0.8,-0.6,0.6"]),
}


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_python_and_command_line_give_the_same_volume(files, case):
    method, options, arguments = case
    data = tomorecon.read(files.path("scan.mha"))
    volume = getattr(tomorecon, method)(data, files.path("scan.json"), **options)
    files(method, "scan.mha", "--geometry", "scan.json", *arguments, "--residuals", method + ".csv",
          "-o", method + ".mha", "-q")
    expected = tomorecon.read(files.path(method + ".mha"))
    assert volume.dtype == np.float32
    assert np.array_equal(volume, expected)
    assert volume.spacing == expected.spacing and volume.origin == expected.origin
    assert volume.reconstruction.filter == method
    assert volume.residuals.dtype == np.float64
    np.testing.assert_allclose(volume.residuals, residual_column(files.path(method + ".csv")), rtol=1e-8)


def test_start_volume_from_an_array(files):
    data = tomorecon.read(files.path("scan.mha"))
    start = tomorecon.fdk(data, files.path("scan.json"))
    from_array = tomorecon.cgls(data, files.path("scan.json"), iterations=2, start=start)
    from_fdk = tomorecon.cgls(data, files.path("scan.json"), iterations=2, start="fdk")
    assert np.array_equal(from_array, from_fdk)
    zero = tomorecon.cgls(data, files.path("scan.json"), iterations=2)
    assert from_fdk.residuals[0] < 0.5 * zero.residuals[0]


@pytest.mark.parametrize("noise", [None, 2000])
def test_project_gives_the_command_lines_scan(files, noise):
    truth = tomorecon.read(files.path("truth.mha"))
    arguments = ["--noise-empty-level", str(noise), "--seed", "5"] if noise else []
    scan = tomorecon.project(truth, files.path("scan.json"), projections=30, noise_empty_level=noise, seed=5)
    files("project", "truth.mha", "--geometry", "scan.json", "--projections", "30", *arguments, "-o", "sim.mha", "-q")
    expected = tomorecon.read(files.path("sim.mha"))
    assert scan.dtype == (np.uint16 if noise else np.float32)
    assert np.array_equal(scan, expected)
    assert scan.spacing == expected.spacing and scan.origin == expected.origin
    if not noise:
        # Within the grid's discretisation of the exact chords (the program's test bounds it).
        exact = tomorecon.read(files.path("scan.mha"))
        assert np.sqrt(np.mean((scan - exact) ** 2) / np.mean(exact ** 2)) < 0.08


def test_fan_beam_project_and_iterate():
    scan = tomorecon.phantom(**FAN)
    simulated = tomorecon.project(scan.truth, scan.geometry, projections=30)
    assert simulated.shape == scan.projections.shape
    exact = np.asarray(scan.projections)
    assert np.sqrt(np.mean((simulated - exact) ** 2) / np.mean(exact ** 2)) < 0.05
    fbp = tomorecon.fbp(scan.projections, scan.geometry, fov=FAN["fov"][:4])
    sart = tomorecon.sart(scan.projections, scan.geometry, fov=FAN["fov"][:4], nonnegative=True)
    truth = np.asarray(scan.truth)
    assert sart.shape == fbp.shape == truth.shape

    def error(v):
        return np.sqrt(np.mean((v - truth) ** 2) / np.mean(truth ** 2))

    assert error(sart) < 0.8 * error(fbp)


def test_progress_by_iteration(files):
    data = tomorecon.read(files.path("scan.mha"))
    seen = []
    tomorecon.sirt(data, files.path("scan.json"), iterations=4, progress=seen.append)
    assert seen == [25.0, 50.0, 75.0, 100.0]
    seen = []
    tomorecon.sirt(data, files.path("scan.json"), iterations=2, start="fdk", progress=seen.append)
    assert seen == sorted(seen) and seen[-1] == 100.0 and seen.count(100.0) == 1
    assert seen[-2] == pytest.approx(55.0)


def test_a_callable_that_raises_stops_the_run(files):
    data = tomorecon.read(files.path("scan.mha"))

    def stop(percent):
        raise RuntimeError("stop at %g" % percent)

    with pytest.raises(RuntimeError, match="stop at 10"):
        tomorecon.sart(data, files.path("scan.json"), iterations=10, progress=stop)


BAD = {
    "iterations": (lambda d, g: tomorecon.sirt(d, g, iterations=0), "sirt: iterations"),
    "iterations-type": (lambda d, g: tomorecon.cgls(d, g, iterations=2.5), "cgls: iterations"),
    "subsets": (lambda d, g: tomorecon.sart(d, g, subsets=0), "sart: subsets"),
    "subsets-above-projections": (lambda d, g: tomorecon.tv(d, g, subsets=31), "tv: subsets (31) is more than the 30"),
    "relaxation": (lambda d, g: tomorecon.sart(d, g, relaxation=2.0), "sart: relaxation must lie between 0 and 2"),
    "tv-weight": (lambda d, g: tomorecon.tv(d, g, tv_weight=-1), "tv: tv_weight"),
    "tolerance": (lambda d, g: tomorecon.sirt(d, g, tolerance=1.0), "sirt: tolerance"),
    "nonnegative": (lambda d, g: tomorecon.sirt(d, g, nonnegative="yes"), "sirt: nonnegative"),
    "transpose": (lambda d, g: tomorecon.cgls(d, g, transpose="matched"), 'cgls: transpose must be "ray"'),
    "start-name": (lambda d, g: tomorecon.cgls(d, g, start="fbp"), "cgls: start"),
    "start-shape": (lambda d, g: tomorecon.cgls(d, g, start=np.zeros((4, 4, 4))), "cgls: start has the shape (4, 4, 4)"),
    "geometry": (lambda d, g: tomorecon.sirt(d, 3), "sirt: geometry"),
    "size": (lambda d, g: tomorecon.sart(d, g, size=(0, 4, 4)), "sart: size"),
    "project-fov": (lambda d, g: tomorecon.project(np.zeros((4, 4, 4), np.float32), g), "project: a plain array"),
    "project-noise": (lambda d, g: tomorecon.project(tomorecon.Image(np.zeros((4, 4, 4), np.float32)), g,
                                                    noise_empty_level=70000), "project: noise_empty_level"),
    "project-rows": (lambda d, g: tomorecon.project(tomorecon.Image(np.zeros((4, 4, 4), np.float32)), g, rows=0),
                     "project: rows"),
}


@pytest.mark.parametrize("call, message", BAD.values(), ids=BAD.keys())
def test_bad_arguments_raise_argument_error(files, call, message):
    data = tomorecon.read(files.path("scan.mha"))
    with pytest.raises(tomorecon.ArgumentError) as error:
        call(data, files.path("scan.json"))
    assert message in str(error.value)


def test_a_limited_angle_scan_is_taken_from_zero_but_not_with_an_fdk_start():
    scan = tomorecon.phantom(tomorecon.ConeBeamGeometry(end_angle=120.0), shape="shepp-logan-3d", columns=32,
                             projections=20)
    volume = tomorecon.sart(scan.projections, scan.geometry, iterations=2)
    assert np.all(np.isfinite(volume)) and volume.residuals[1] < volume.residuals[0]
    with pytest.raises(tomorecon.Error, match="short scan needs"):
        tomorecon.sart(scan.projections, scan.geometry, iterations=2, start="fdk")
