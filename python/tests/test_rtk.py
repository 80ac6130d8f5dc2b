"""RTK data sets: RTK's geometry file and projections read into fdk's terms."""

import numpy as np
import pytest

import tomorecon
from conftest import CONE_SCAN, phantom_options


def test_an_rtk_data_set_reads_as_the_scan_it_was_written_from(tool):
    made = tomorecon.phantom(tomorecon.ConeBeamGeometry(start_angle=30.0), **CONE_SCAN)
    tool("phantom", *phantom_options(CONE_SCAN), "--start-angle", "30", "--write-rtk-geometry", "geometry.xml",
         "-o", "rtk.mha", "-q")
    projections, geometry = tomorecon.read_rtk(tool.path("rtk.mha"), tool.path("geometry.xml"))
    # RTK's pixel (i, j) is column NU - 1 - i and row NV - 1 - j here.
    assert np.array_equal(projections, made.projections)
    assert np.array_equal(tomorecon.read(tool.path("rtk.mha"))[:, ::-1, ::-1], made.projections)
    for key in geometry.keys():
        assert getattr(geometry, key) == pytest.approx(getattr(made.geometry, key), rel=1e-12, abs=1e-9), key
    volume = tomorecon.fdk(projections, geometry)
    expected = tomorecon.fdk(made.projections, made.geometry)
    assert np.abs(volume - expected).max() <= 1e-5 * np.abs(expected).max()


def test_the_projection_count_must_match_the_file(tool):
    tool("phantom", *phantom_options(CONE_SCAN), "--write-rtk-geometry", "geometry.xml", "-o", "rtk.mha", "-q")
    image = tomorecon.read(tool.path("rtk.mha"))
    with pytest.raises(tomorecon.ArgumentError, match="describes 40 projections, the array holds 39"):
        tomorecon.ConeBeamGeometry.from_rtk(tool.path("geometry.xml"), image[:39])
    with pytest.raises(tomorecon.ArgumentError, match="must carry RTK's pixel spacing and origin"):
        tomorecon.ConeBeamGeometry.from_rtk(tool.path("geometry.xml"), np.asarray(image))
