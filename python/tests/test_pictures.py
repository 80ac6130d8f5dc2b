"""Pictures of a volume's planes: `tomorecon view`, `--png-planes` and
tomorecon.picture, read back from the PNG and checked against volumes whose
every sample is known."""

import subprocess

import matplotlib
import numpy as np
import pytest
from PIL import Image as PngImage

import tomorecon
from conftest import CONE_SCAN, TOOL, phantom_options

matplotlib.use("Agg")

GAP = 4  # pixels between the panels and before the text
LINE = 10  # rows from one caption line to the next (font of 7 rows, 3 blank)
NX, NY, NZ = 6, 5, 4


def known_volume():
    """Sample (i, j, k) holds i + 6 j + 30 k: every one different, all grey levels in 0..255."""
    k, j, i = np.meshgrid(np.arange(NZ), np.arange(NY), np.arange(NX), indexing="ij")
    return (i + NX * j + NX * NY * k).astype(np.float32)


def png(path):
    picture = PngImage.open(path)
    assert picture.mode == "L"
    return np.asarray(picture)


def expected_panels(volume, voxel):
    """(left edge, pixels) of the axial, coronal and sagittal panels: top row = y or z max."""
    i, j, k = voxel
    panels = [volume[k, ::-1, :], volume[::-1, j, :], volume[::-1, :, i]]
    lefts, x = [], 0
    for panel in panels:
        lefts.append(x)
        x += panel.shape[1] + GAP
    return list(zip(lefts, panels)), x


# A cone-beam geometry on the command line, for refusals that come before any reconstruction.
SCAN = ["--source-to-center", "40", "--source-to-detector", "80"]  # the detector from the header


def run_tool(folder, *arguments):
    return subprocess.run([str(TOOL), *map(str, arguments)], cwd=folder, capture_output=True, text=True)


@pytest.fixture
def known(tool):
    tomorecon.write(tool.path("v.mha"), known_volume(), spacing=(0.5, 2.0, 1.0), origin=(-1.0, 0.0, 3.0))
    return tool


def test_view_places_each_plane_with_the_volumes_values(known):
    known("view", "v.mha", "-o", "p.png", "--voxel", "2,3,1", "--window", "0,255", "-q")
    picture = png(known.path("p.png"))
    panels, text_left = expected_panels(known_volume(), (2, 3, 1))
    covered = np.zeros(picture.shape, bool)
    for left, panel in panels:
        height, width = panel.shape
        np.testing.assert_array_equal(picture[:height, left:left + width], panel.astype(np.uint8))
        covered[:height, left:left + width] = True
    covered[:, text_left:] = True
    # Between and below the panels the picture is black.
    assert not picture[~covered].any()
    # The text lies right of the panels, in white.
    text = picture[:, text_left:]
    assert text.max() == 255 and set(np.unique(text)) == {0, 255}


def test_the_window_maps_linearly_and_clamps(known):
    known("view", "v.mha", "-o", "p.png", "--voxel", "2,3,1", "--window", "30,97", "-q", "--planes", "axial")
    axial = png(known.path("p.png"))[:NY, :NX]
    values = known_volume()[1, ::-1, :].astype(float)
    # 255 (v - lo) / (hi - lo), rounded, clamped; with a width of 67 no value falls on a half.
    np.testing.assert_array_equal(axial, np.clip(np.floor((values - 30) * 255 / 67 + 0.5), 0, 255))


def test_the_default_point_is_the_centre_and_a_point_picks_its_nearest_voxel(known):
    known("view", "v.mha", "-o", "centre.png", "--window", "0,255", "-q")
    known("view", "v.mha", "-o", "voxel.png", "--voxel", "%d,%d,%d" % (NX // 2, NY // 2, NZ // 2), "--window",
          "0,255", "-q")
    assert np.array_equal(png(known.path("centre.png")), png(known.path("voxel.png")))
    # Voxel (2, 3, 1) lies at x = -1 + 2 * 0.5, y = 0 + 3 * 2, z = 3 + 1; these points are nearest to it.
    known("view", "v.mha", "-o", "by-voxel.png", "--voxel", "2,3,1", "--window", "0,255", "-q")
    known("view", "v.mha", "-o", "by-point.png", "--point", "0.2,5.1,4.4", "--window", "0,255", "-q")
    assert np.array_equal(png(known.path("by-voxel.png")), png(known.path("by-point.png")))


def test_the_window_and_the_planes_are_written_where_the_captions_stand(tool):
    tomorecon.write(tool.path("zero.mha"), np.zeros((NZ, NY, NX), np.float32))
    pictures = {}
    for name, options in {"a": ["--window", "0,1", "--voxel", "1,1,1"], "b": ["--window", "0,2", "--voxel", "1,1,1"],
                          "c": ["--window", "0,1", "--voxel", "1,1,2"], "d": ["--window", "0,1", "--voxel", "1,2,1"]}.items():
        tool("view", "zero.mha", "-o", name + ".png", "-q", *options)
        pictures[name] = png(tool.path(name + ".png"))
    _, text_left = expected_panels(np.zeros((NZ, NY, NX)), (1, 1, 1))
    # Black planes: every lit pixel is text, right of the panels.
    assert not pictures["a"][:, :text_left].any() and pictures["a"][:, text_left:].any()

    def changed_rows(a, b):
        rows, columns = np.nonzero(pictures[a] != pictures[b])
        assert len(rows) and columns.min() >= text_left
        return rows.min(), rows.max()

    # Captions, top down: axial z=, coronal y=, sagittal x=, window.  Each
    # change shows only in its own line, 7 rows from the line's top.
    for other, line in (("c", 0), ("d", 1), ("b", 3)):
        first, last = changed_rows("a", other)
        assert GAP + line * LINE <= first and last < GAP + line * LINE + 7, (other, first, last)


def test_the_default_window_is_the_planes_main_level_within_ten_percent(tool):
    # A block of density 1 in air: the tissue level is 1 (within a histogram bin of 1/256).
    volume = np.zeros((10, 12, 14), np.float32)
    volume[2:8, 3:9, 4:10] = 1.0
    tomorecon.write(tool.path("block.mha"), volume)
    printed = tool("view", "block.mha", "-o", "p.png").stdout
    lo, hi = map(float, printed.split("window ")[1].split(" to "))
    assert abs(lo - 0.9) < 0.9 / 256 + 1e-4 and abs(hi - 1.1) < 1.1 / 256 + 1e-4
    axial = png(tool.path("p.png"))[:12, :14]
    assert set(np.unique(axial)) == {0, int(np.floor((1 - lo) * 255 / (hi - lo) + 0.5))}


def test_png_planes_on_fdk_pictures_the_volume_as_view_does(tool):
    tool("phantom", *phantom_options(CONE_SCAN), "-o", "scan.mha", "-q")
    tool("fdk", "scan.mha", "--geometry", "scan.json", "-o", "v.mha", "--png", "pic", "--png-planes",
         "axial,coronal,sagittal", "-q")
    assert sorted(p.name for p in tool.folder.glob("pic*")) == ["pic_planes.png"]
    tool("view", "v.mha", "-o", "view.png", "-q")
    assert np.array_equal(png(tool.path("pic_planes.png")), png(tool.path("view.png")))
    # With --png-slices the single slices come too; the planes keep --window.
    tool("fdk", "scan.mha", "--geometry", "scan.json", "-o", "v2.mha", "--png", "two", "--png-planes", "coronal",
         "--png-slices", "3", "--window", "0,1.5", "-q")
    assert sorted(p.name for p in tool.folder.glob("two*")) == ["two_3.png", "two_planes.png"]
    tool("view", "v2.mha", "-o", "coronal.png", "--planes", "coronal", "--window", "0,1.5", "-q")
    assert np.array_equal(png(tool.path("two_planes.png")), png(tool.path("coronal.png")))


@pytest.mark.parametrize("arguments, message", [
    (["view", "v.mha", "-o", "p.png", "--voxel", "6,0,0"], "--voxel: 6 along x is not a voxel index in 0..5"),
    (["view", "v.mha", "-o", "p.png", "--voxel", "1.5,0,0"], "--voxel: 1.5 along x"),
    (["view", "v.mha", "-o", "p.png", "--point", "0,0,9"], "--point: 9 along z lies outside the volume (3 to 6)"),
    (["view", "v.mha", "-o", "p.png", "--point", "0,0,4", "--voxel", "1,1,1"], "give --voxel or --point, not both"),
    (["view", "v.mha", "-o", "p.png", "--planes", "axial,top"], "--planes: 'top' is not a plane"),
    (["view", "v.mha", "-o", "p.png", "--planes", "axial,axial"], "the axial plane is named twice"),
    (["view", "v.mha", "-o", "p.png", "--window", "2,1"], "--window must be lo,hi with hi above lo"),
    (["view", "v.mha", "-o", "p.mha"], "p.mha: the picture is written as PNG: name it .png"),
    (["view", "v.mha", "-o", "p.PNG/../v.mha"], "name it .png"),
    (["view", "v.png", "--raw-size", "6,5,4", "-o", "v.png"], "the output would overwrite the input"),
    (["fdk", "v.mha", *SCAN, "-o", "o.mha", "--png-planes", "axial"], "--png-planes needs --png"),
    (["fdk", "v.mha", *SCAN, "-o", "o.mha", "--png", "x", "--png-planes", "side"],
     "--png-planes: 'side' is not a plane"),
])
def test_wrong_choices_are_refused(known, arguments, message):
    # A raw volume whose name says PNG: the picture must not replace it.
    known_volume().tofile(known.path("v.png"))
    result = run_tool(known.folder, *arguments)
    assert result.returncode != 0 and message in result.stderr, result.stderr
    assert not known.path("p.png").exists() and not known.path("o.mha").exists()
    assert tomorecon.read(known.path("v.mha")).tolist() == known_volume().tolist()
    assert np.array_equal(np.fromfile(known.path("v.png"), np.float32).reshape(NZ, NY, NX), known_volume())


def test_picture_draws_the_planes_and_writes_the_programs_png(known):
    volume = tomorecon.read(known.path("v.mha"))
    figure = tomorecon.picture(volume, point=(0.2, 5.1, 4.4), window=(0, 255), path=known.path("python.png"))
    known("view", "v.mha", "-o", "view.png", "--voxel", "2,3,1", "--window", "0,255", "-q")
    assert np.array_equal(png(known.path("python.png")), png(known.path("view.png")))
    assert figure.window == (0.0, 255.0)
    # Each axes shows its plane with row 0 at the bottom, in the volume's coordinates.
    shown = [axes.images[0] for axes in figure.axes]
    values = known_volume()
    for image, plane in zip(shown, [values[1], values[:, 3, :], values[:, :, 2]]):
        np.testing.assert_array_equal(image.get_array(), plane)
        assert image.origin == "lower" and image.get_clim() == (0.0, 255.0)
    assert [axes.get_title() for axes in figure.axes] == ["axial z=1", "coronal y=3", "sagittal x=2"]
    # x from -1.25 to 1.75 (6 voxels of 0.5), z from 2.5 to 6.5.
    assert shown[1].get_extent() == [-1.25, 1.75, 2.5, 6.5]
    # The default window is the program's.
    printed = known("view", "v.mha", "-o", "default.png").stdout
    lo, hi = tomorecon.picture(volume).window
    assert printed.rstrip().endswith("window %.4g to %.4g" % (lo, hi))


def test_image_show_gives_the_figure_and_bad_calls_are_refused(known):
    volume = tomorecon.read(known.path("v.mha"))
    figure = volume.show(planes="sagittal", voxel=(2, 3, 1))
    assert [axes.get_title() for axes in figure.axes] == ["sagittal x=2"]
    for options, message in [(dict(voxel=(6, 0, 0)), "voxel 6 along x is not an index in 0..5"),
                             (dict(point=(0, 0, 9)), "point 9 along z lies outside the volume"),
                             (dict(planes=["front"]), "'front' is not a plane"),
                             (dict(window=(1, 1)), "window must be")]:
        with pytest.raises(tomorecon.ArgumentError, match=message):
            tomorecon.picture(volume, **options)
