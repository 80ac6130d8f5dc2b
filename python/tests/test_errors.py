"""Refused calls raise tomorecon.ArgumentError (a tomorecon.Error and a
ValueError) with the program's own message, print nothing, and leave the
package working."""

import os
import subprocess
import sys

import numpy as np
import pytest

import tomorecon


def cone_geometry(**changes):
    values = dict(source_to_center=4.0, source_to_detector=8.0, detector_width=4.8, detector_height=4.8)
    values.update(changes)
    return tomorecon.ConeBeamGeometry(**values)


def with_value(p, index, value):
    q = p.copy()
    q[index] = value
    return q


# (what to call with the cone scan's projections p, its geometry g and the fan scan f, the message)
REFUSALS = {
    "two-axis-projections": (lambda p, g, f: tomorecon.fdk(p[0], g), "the projections must have 3 axes, not 2"),
    "four-axis-sinograms": (lambda p, g, f: tomorecon.fbp(f.projections[np.newaxis], f.geometry),
                            "the sinograms must have 2 or 3 axes, not 4"),
    "empty-axis": (lambda p, g, f: tomorecon.fdk(p[:0], g), "unusable size 0 along axis 0"),
    "fan-geometry-for-fdk": (lambda p, g, f: tomorecon.fdk(p, f.geometry),
                             "fdk needs a ConeBeamGeometry, not a FanBeamGeometry"),
    "no-distance": (lambda p, g, f: tomorecon.fdk(p, cone_geometry(source_to_center=0)),
                    "the source-to-centre distance"),
    "detector-inside-orbit": (lambda p, g, f: tomorecon.fdk(p, cone_geometry(source_to_detector=3.0)),
                              "the detector must lie beyond the rotation axis"),
    "empty-angular-range": (lambda p, g, f: tomorecon.fdk(p, cone_geometry(start_angle=90, end_angle=90)),
                            "the angular range is empty"),
    "too-short-range": (lambda p, g, f: tomorecon.fdk(p, cone_geometry(end_angle=120)),
                        r"the angular range of 120.00 degrees is shorter than the .* a short scan needs"),
    "not-a-number": (lambda p, g, f: tomorecon.fdk(with_value(p, (3, 4, 5), np.nan), g),
                     r"1 sample is NaN.*\(nan\) at projection 3, row 4, column 5; repair_nonfinite=True"),
    "infinite-sinogram": (lambda p, g, f: tomorecon.fbp(with_value(f.projections, (1, 7, 9), -np.inf), f.geometry),
                          r"\(-inf\) at slice 1, projection 7, channel 9"),
    "field-of-view-reaching-the-source": (lambda p, g, f: tomorecon.fdk(p, g, fov=(-5, 5, -5, 5, -1, 1)),
                                          "the source lies inside the field of view"),
    "size-of-two-for-a-volume": (lambda p, g, f: tomorecon.fdk(p, g, size=(8, 8)), r"takes \(W, H, Z\)"),
    "fov-of-four-for-a-volume": (lambda p, g, f: tomorecon.fdk(p, g, fov=(-1, 1, -1, 1)), "takes 6 values"),
    "zero-size": (lambda p, g, f: tomorecon.fdk(p, g, size=(8, 0, 8)), "size values must be whole numbers"),
    "unknown-filter": (lambda p, g, f: tomorecon.fdk(p, g, filter="slow"), 'filter must be "fast" or "ct"'),
    "no-blocks": (lambda p, g, f: tomorecon.fdk(p, g, blocks=0), "blocks must be at least 1"),
    "unknown-engine": (lambda p, g, f: tomorecon.fbp(f.projections, f.geometry, engine="gpu"),
                       'engine must be "auto", "native", "layered", "per-slice" or "tiled", not "gpu"'),
    "counts-without-empty-scan": (lambda p, g, f: tomorecon.fdk(p, g, intensity=True), "needs the empty scan"),
    "empty-scan-without-counts": (lambda p, g, f: tomorecon.fdk(p, g, empty_level=100), "only used with intensity"),
    "empty-scan-of-the-wrong-size": (lambda p, g, f: tomorecon.fdk(p, g, intensity=True, empty_scan=np.ones(7)),
                                     "the empty scan holds 7 values"),
    "counts-far-above-the-empty-level": (lambda p, g, f: tomorecon.fdk(np.exp(-p) * 50000, g, intensity=True,
                                                                       empty_level=1),
                                         "the empty-scan level 1 is far below the data"),
    "line-integrals-as-counts": (lambda p, g, f: tomorecon.fdk(p, g, intensity=True, empty_level=50000),
                                 "do not look like counts"),
}


@pytest.fixture
def projections(cone_scan):
    return cone_scan.projections


@pytest.mark.parametrize("call, message", REFUSALS.values(), ids=REFUSALS.keys())
def test_refusals_raise_argument_error_with_the_message(cone_scan, fan_scan, call, message):
    with pytest.raises(tomorecon.ArgumentError, match=message) as raised:
        call(cone_scan.projections, cone_scan.geometry, fan_scan)
    assert isinstance(raised.value, tomorecon.Error) and isinstance(raised.value, ValueError)


def test_refusals_print_nothing_and_the_next_run_is_unchanged(cone_scan, fan_scan, capfd):
    before = tomorecon.fdk(cone_scan.projections, cone_scan.geometry, filter="ct")
    capfd.readouterr()
    for call, _ in REFUSALS.values():
        with pytest.raises(tomorecon.Error):
            call(cone_scan.projections, cone_scan.geometry, fan_scan)
    after = tomorecon.fdk(cone_scan.projections, cone_scan.geometry, filter="ct")
    assert capfd.readouterr() == ("", "")
    assert np.array_equal(before, after)


def test_a_geometry_that_is_no_geometry_is_a_type_error(cone_scan):
    with pytest.raises(TypeError, match="the geometry must be a ConeBeamGeometry or a geometry file's path"):
        tomorecon.fdk(cone_scan.projections, {"source_to_center": 4.0})


def test_a_missing_geometry_file_says_so(cone_scan, tmp_path):
    with pytest.raises(tomorecon.ArgumentError, match="missing.json: cannot open"):
        tomorecon.fdk(cone_scan.projections, tmp_path / "missing.json")


def test_repair_replaces_unusable_samples_and_leaves_the_callers_array(cone_scan):
    p = cone_scan.projections
    broken = with_value(p, (3, 4, 5), np.nan)
    repaired = tomorecon.fdk(broken, cone_scan.geometry, repair_nonfinite=True)
    assert np.isnan(broken[3, 4, 5])
    assert np.isfinite(repaired).all()
    # The sample is interpolated from its row neighbours, as the program does:
    # a repaired copy reconstructs to the same volume.
    by_hand = with_value(p, (3, 4, 5), 0.5 * (float(p[3, 4, 4]) + float(p[3, 4, 6])))
    assert np.array_equal(repaired, tomorecon.fdk(by_hand, cone_scan.geometry))


def test_a_failure_of_the_filters_raises_error_with_the_librarys_message(tmp_path):
    """No OpenGL context to be had (a GLUT window forced without an X display)
    for the GPU engine: the run fails with tomorecon.Error, not an
    ArgumentError, carrying the library's reason, and nothing is printed."""
    script = (
        "import tomorecon\n"
        "s = tomorecon.phantom(beam='cone', columns=16, projections=12, truth=False)\n"
        "try:\n"
        "    tomorecon.fdk(s.projections, s.geometry, engine='layered')\n"
        "except tomorecon.ArgumentError:\n"
        "    raise SystemExit('an ArgumentError')\n"
        "except tomorecon.Error as e:\n"
        "    open('message.txt', 'w').write(str(e))\n"
    )
    package = os.path.dirname(os.path.dirname(tomorecon.__file__))
    environment = dict(os.environ, TOMO_GL_CONTEXT="glut", PYTHONPATH=package)
    environment.pop("DISPLAY", None)
    result = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=environment, capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stderr
    assert (result.stdout, result.stderr) == ("", "")
    assert (tmp_path / "message.txt").read_text().startswith(
        "GPU set-up: cannot open the X display '' for a GLUT window (forced by TOMO_GL_CONTEXT=glut)")


# Each call in a fresh interpreter under a time limit: before the mend, opening a FIFO blocked for ever.
FIFO_READS = {
    "load_geometry": "tomorecon.load_geometry('g.json')",
    "ConeBeamGeometry.load": "tomorecon.ConeBeamGeometry.load('g.json')",
    "fdk-with-a-path": "tomorecon.fdk(np.zeros((8, 8, 8), np.float32), 'g.json')",
    "read_rtk": "tomorecon.read_rtk('p.mha', 'g.xml')",
}


@pytest.mark.parametrize("call", FIFO_READS.values(), ids=FIFO_READS.keys())
def test_a_fifo_without_a_writer_is_refused_at_once(tmp_path, call):
    os.mkfifo(tmp_path / "g.json")
    os.mkfifo(tmp_path / "g.xml")
    tomorecon.write(tmp_path / "p.mha", np.zeros((8, 8, 8), np.float32))
    script = ("import numpy as np, tomorecon\ntry:\n    %s\nexcept tomorecon.ArgumentError as e:\n    print(e)\n" % call)
    result = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True, text=True, timeout=30,
                            env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert "is a FIFO (named pipe) that no program writes into" in result.stdout, result.stdout + result.stderr


# Arguments of the wrong kind: ArgumentError naming the call and the argument, not a TypeError with the signature.
WRONG_KINDS = {
    "size-not-whole": (lambda p, g, f, d: tomorecon.fdk(p, g, size=(32.5, 8, 8)), "fdk: size must hold whole numbers, not 32.5"),
    "size-not-a-sequence": (lambda p, g, f, d: tomorecon.fdk(p, g, size=8), "fdk: size must be a sequence of whole numbers, not 8"),
    "size-beyond-64-bits": (lambda p, g, f, d: tomorecon.fdk(p, g, size=(8, 8, 10**20)),
                            "fdk: size values must be whole numbers from 1 to 2147483647, not 100000000000000000000"),
    "filter-none": (lambda p, g, f, d: tomorecon.fdk(p, g, filter=None), 'fdk: filter must be "fast" or "ct", not None'),
    "interpolation-number": (lambda p, g, f, d: tomorecon.fbp(f.projections, f.geometry, interpolation=1),
                             'fbp: interpolation must be "linear" or "nearest", not 1'),
    "blocks-huge": (lambda p, g, f, d: tomorecon.fdk(p, g, blocks=10**20),
                    "fdk: blocks must be a whole number from 1 to 2147483647, not 100000000000000000000"),
    "blocks-fraction": (lambda p, g, f, d: tomorecon.fdk(p, g, blocks=1.5), "fdk: blocks must be a whole number"),
    "fov-text": (lambda p, g, f, d: tomorecon.fdk(p, g, fov="wide"), "fdk: fov must be a sequence of numbers, not 'wide'"),
    "intensity-text": (lambda p, g, f, d: tomorecon.fdk(p, g, intensity="yes"), "fdk: intensity must be True or False, not 'yes'"),
    "empty-level-text": (lambda p, g, f, d: tomorecon.fdk(p, g, intensity=True, empty_level="high"),
                         "fdk: empty_level must be a number, not 'high'"),
    "write-nan-spacing": (lambda p, g, f, d: tomorecon.write(d / "w.mha", p, spacing=(np.nan, 1)),
                          r"write: spacing must hold finite numbers, not \(nan, 1\)"),
    "write-infinite-origin": (lambda p, g, f, d: tomorecon.write(d / "w.mha", p, origin=(np.inf, -np.inf)),
                              r"write: origin must hold finite numbers, not \(inf, -inf\)"),
    "write-text-spacing": (lambda p, g, f, d: tomorecon.write(d / "w.mha", p, spacing=("a", 1)),
                           r"write: spacing must hold finite numbers, not \('a', 1\)"),
    "read-fractional-raw-size": (lambda p, g, f, d: tomorecon.read(d / "w.raw", raw_size=(8.5, 8)),
                                 "read: raw_size must hold whole numbers, not 8.5"),
}


@pytest.mark.parametrize("call, message", WRONG_KINDS.values(), ids=WRONG_KINDS.keys())
def test_arguments_of_the_wrong_kind_raise_argument_error_naming_them(cone_scan, fan_scan, tmp_path, call, message):
    with pytest.raises(tomorecon.ArgumentError, match=message):
        call(cone_scan.projections, cone_scan.geometry, fan_scan, tmp_path)
    assert list(tmp_path.iterdir()) == []


def test_without_any_opengl_context_the_automatic_engine_reconstructs_on_the_processor(tmp_path):
    """No OpenGL context to be had: engine="auto" (the default) takes the
    processor engine and gives the volume of engine="native"."""
    script = (
        "import numpy as np, tomorecon\n"
        "s = tomorecon.phantom(beam='cone', columns=16, projections=12, truth=False)\n"
        "a = tomorecon.fdk(s.projections, s.geometry)\n"
        "b = tomorecon.fdk(s.projections, s.geometry, engine='native')\n"
        "assert np.abs(a).max() > 0\n"
        "assert np.array_equal(a, b)\n"
        "assert a.reconstruction.engine == 'native', a.reconstruction\n"
        "open('done.txt', 'w').write('ok')\n"
    )
    package = os.path.dirname(os.path.dirname(tomorecon.__file__))
    environment = dict(os.environ, TOMO_GL_CONTEXT="none", PYTHONPATH=package)
    environment.pop("DISPLAY", None)
    result = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=environment, capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "done.txt").read_text() == "ok"


@pytest.mark.parametrize("engine", ["native", "tiled"])
@pytest.mark.parametrize("beam", ["fan", "cone"])
def test_the_native_and_tiled_engines_give_the_layered_volume_to_float_rounding(beam, engine, cone_scan, fan_scan):
    scan = cone_scan if beam == "cone" else fan_scan
    reconstruct = tomorecon.fdk if beam == "cone" else tomorecon.fbp
    for kind in ("fast", "ct"):
        layered = reconstruct(scan.projections, scan.geometry, filter=kind, engine="layered")
        native = reconstruct(scan.projections, scan.geometry, filter=kind, engine=engine)
        # The result says which engine ran.
        assert layered.reconstruction.engine == "layered"
        assert native.reconstruction.engine == engine
        peak = np.abs(layered).max()
        assert peak > 0
        assert np.abs(np.asarray(native) - np.asarray(layered)).max() <= 1e-5 * peak
