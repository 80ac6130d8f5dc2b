"""FanBeamGeometry and ConeBeamGeometry: the geometry file's keys, rules and
texts, from Python."""

import json
import math
import pickle
import warnings

import pytest

import tomorecon

# The scan options follow the geometry in every file that sets them.
OPTION_KEYS = ["short_scan", "offset_detector", "allow_short_range", "ramp", "cutoff"]
FAN_KEYS = ["source_to_center", "source_to_detector", "detector_width", "start_angle", "end_angle",
            "channel_offset"] + OPTION_KEYS
CONE_KEYS = ["source_to_center", "source_to_detector", "detector_width", "detector_height", "start_angle", "end_angle",
             "column_offset", "row_offset"] + OPTION_KEYS
# Values other than the defaults, of each key's own type.
OPTION_VALUES = dict(short_scan="off", offset_detector="off", allow_short_range=True, ramp="hann", cutoff=0.75)


@pytest.mark.parametrize("cls, keys", [(tomorecon.FanBeamGeometry, FAN_KEYS), (tomorecon.ConeBeamGeometry, CONE_KEYS)])
def test_the_keywords_are_the_files_keys(cls, keys):
    values = {key: float(i + 1) * 1.25 for i, key in enumerate(keys)}
    values.update(OPTION_VALUES)
    if "channel_offset" in values:
        values["channel_offset"] = 3
    g = cls(**values)
    assert g.keys() == keys
    assert {key: getattr(g, key) for key in keys} == values
    written = json.loads(g.to_json())
    assert written.pop("beam") == ("fan" if cls is tomorecon.FanBeamGeometry else "cone")
    assert written == values
    # The repr shows the whole geometry and makes it again.
    assert eval(repr(g), vars(tomorecon)) == g
    assert all(key + "=" in repr(g) for key in keys)


def test_unset_keys_keep_the_files_defaults():
    g = tomorecon.ConeBeamGeometry(source_to_center=500)
    assert (g.source_to_center, g.source_to_detector, g.start_angle, g.end_angle) == (500.0, 0.0, 0.0, 360.0)
    assert [getattr(g, key) for key in OPTION_KEYS] == ["auto", "auto", False, "ram-lak", 1.0]
    # The file leaves out the options at their defaults, as the program writes it.
    assert not set(OPTION_KEYS) & set(json.loads(g.to_json()))
    assert tomorecon.ConeBeamGeometry(source_to_center=500, row_offset=None) == g


def test_attributes_are_set_by_the_same_rules():
    g = tomorecon.FanBeamGeometry(source_to_center=4)
    g.end_angle = 200
    assert g.end_angle == 200.0
    with pytest.raises(tomorecon.ArgumentError, match="'channel_offset' must be a whole number of channels"):
        g.channel_offset = 1.5
    assert g.channel_offset == 0


@pytest.mark.parametrize("values, error, message", [
    (dict(source_to_centre=4), TypeError, "unexpected keyword argument 'source_to_centre'"),
    (dict(detector_height=4), TypeError, "FanBeamGeometry.. got an unexpected keyword argument 'detector_height'"),
    (dict(source_to_center="far"), tomorecon.ArgumentError, "'source_to_center' must be a number"),
    (dict(source_to_center=float("nan")), tomorecon.ArgumentError, "must be a finite number, not nan"),
    (dict(channel_offset=2.0), tomorecon.ArgumentError, "must be a whole number of channels"),
    (dict(channel_offset=10**30), tomorecon.ArgumentError, "out of range"),
    (dict(short_scan=True), tomorecon.ArgumentError, "short_scan"),
])
def test_bad_values_are_refused(values, error, message):
    with pytest.raises(error, match=message):
        tomorecon.FanBeamGeometry(**values)


def test_files_written_by_the_program_load(tool):
    tool("phantom", "--beam", "cone", "--columns", "16", "--projections", "8", "--source-to-center", "3",
         "-o", "scan.mha", "-q")
    cone = tomorecon.ConeBeamGeometry.load(tool.path("scan.json"))
    assert tomorecon.load_geometry(tool.path("scan.json")) == cone
    assert cone.source_to_center == 3.0 and cone.source_to_detector == 6.0
    with pytest.raises(tomorecon.ArgumentError, match="the geometry is for a cone-beam scan, not fan beam"):
        tomorecon.FanBeamGeometry.load(tool.path("scan.json"))
    # A scan of the file's geometry, of the file's beam.
    assert tomorecon.phantom(tool.path("scan.json"), columns=16, projections=8, truth=False).geometry == cone
    # Saved again, the file reads the same in the program.
    cone.save(tool.path("again.json"))
    assert tool.path("again.json").read_text() == tool.path("scan.json").read_text()


def test_a_text_without_beam_is_of_the_class_asked():
    g = tomorecon.ConeBeamGeometry.from_json('{"source_to_center": 2, "detector_height": 1.5}')
    assert isinstance(g, tomorecon.ConeBeamGeometry) and g.detector_height == 1.5
    with pytest.raises(tomorecon.ArgumentError, match="unknown geometry key 'pitch'"):
        tomorecon.ConeBeamGeometry.from_json('{"pitch": 2}')


def test_geometries_pickle_and_compare():
    g = tomorecon.ConeBeamGeometry(source_to_center=4, source_to_detector=8, detector_width=1 / 3)
    copy = pickle.loads(pickle.dumps(g))
    assert copy == g and copy is not g and copy.detector_width == 1 / 3
    assert g != tomorecon.ConeBeamGeometry(source_to_center=4)
    assert g != tomorecon.FanBeamGeometry(source_to_center=4, source_to_detector=8, detector_width=1 / 3)


def test_a_short_scan_on_a_shifted_detector_warns_what_the_data_cover():
    scan = tomorecon.phantom(tomorecon.ConeBeamGeometry(column_offset=20, end_angle=250), columns=64, projections=90,
                             truth=False)
    # Every projection sees the circle of radius R sin(atan(12 p / D)) whole
    # (the nearer edge 12 columns from the central ray), R 4, D 8.
    pitch = scan.geometry.detector_width / 64
    whole = 4 * math.sin(math.atan(12 * pitch / 8))
    with pytest.warns(RuntimeWarning, match=r"the data cover radius 0\.4474\d* completely.*incomplete.*fov= within"):
        volume = tomorecon.fdk(scan.projections, scan.geometry, size=(16, 16, 8))
    assert abs(whole - 0.447434) < 1e-6
    assert volume.shape == (8, 16, 16)

    centred = tomorecon.phantom(tomorecon.ConeBeamGeometry(end_angle=250), columns=64, projections=90, truth=False)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tomorecon.fdk(centred.projections, centred.geometry, size=(16, 16, 8))
