"""read() and write(): the program's formats, with the header's spacing and
origin, and Images that keep them."""

import pickle

import numpy as np
import pytest

import tomorecon

DTYPES = [np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.float32, np.float64]


def sample_array(dtype, shape):
    values = np.arange(np.prod(shape)).reshape(shape) % 120 - (0 if np.dtype(dtype).kind == "u" else 60)
    return values.astype(dtype)


@pytest.mark.parametrize("name", ["volume.mha", "volume.mhd", "stack.tif"])
@pytest.mark.parametrize("dtype", DTYPES, ids=[np.dtype(d).name for d in DTYPES])
def test_written_arrays_read_back_in_their_dtype_and_axes(tmp_path, name, dtype):
    array = sample_array(dtype, (3, 4, 5))
    tomorecon.write(tmp_path / name, array, spacing=(0.5, 0.25, 2.0), origin=(-1.0, 2.5, 7.0))
    back = tomorecon.read(tmp_path / name)
    assert back.dtype == np.dtype(dtype) and back.shape == (3, 4, 5)
    assert np.array_equal(back, array)
    if name.endswith((".mha", ".mhd")):
        assert back.spacing == (0.5, 0.25, 2.0) and back.origin == (-1.0, 2.5, 7.0)


def test_a_two_dimensional_image_stays_two_dimensional(tmp_path):
    image = sample_array(np.float32, (4, 6))
    tomorecon.write(tmp_path / "slice.mha", image, spacing=(0.1, 0.2), origin=(1, 2))
    back = tomorecon.read(tmp_path / "slice.mha")
    assert back.shape == (4, 6) and np.array_equal(back, image)
    assert back.spacing[:2] == (0.1, 0.2) and back.origin[:2] == (1.0, 2.0)


def test_an_image_carries_its_spacing_into_the_file(tmp_path, fan_scan):
    volume = tomorecon.fbp(fan_scan.projections, fan_scan.geometry)
    tomorecon.write(tmp_path / "volume.mha", volume)
    back = tomorecon.read(tmp_path / "volume.mha")
    np.testing.assert_allclose(back.spacing, volume.spacing, rtol=1e-9)
    np.testing.assert_allclose(back.origin, volume.origin, rtol=1e-9)
    # The grid of the default field of view: the fov's width over the size.
    x0, x1 = volume.origin[0] - volume.spacing[0] / 2, volume.origin[0] + (volume.shape[-1] - 0.5) * volume.spacing[0]
    assert x0 == pytest.approx(-x1)


def test_raw_samples_read_with_their_layout(tmp_path):
    array = sample_array(np.uint16, (2, 3, 4))
    (tmp_path / "scan.raw").write_bytes(b"\0" * 16 + array.astype(">u2").tobytes())
    back = tomorecon.read(tmp_path / "scan.raw", raw_size=(4, 3, 2), raw_type="uint16", raw_byte_order="big",
                          raw_header_bytes=16)
    assert back.dtype == np.uint16 and np.array_equal(back, array)
    with pytest.raises(tomorecon.Error, match="scan.raw"):
        tomorecon.read(tmp_path / "scan.raw", raw_size=(4, 3, 3), raw_type="uint16")


def read_text_file(folder):
    (folder / "scan.txt").write_text("not an image")
    return tomorecon.read(folder / "scan.txt")


@pytest.mark.parametrize("call, error, message", [
    (lambda d: tomorecon.write(d / "volume.png", np.zeros((2, 2), np.float32)), tomorecon.ArgumentError,
     "must end in .mha, .mhd, .tif or .tiff"),
    (lambda d: tomorecon.write(d / "volume.mha", np.zeros(4, np.float32)), tomorecon.ArgumentError,
     "must have 2 or 3 axes"),
    (lambda d: tomorecon.write(d / "volume.mha", np.zeros((2, 2)), spacing=(1,)), tomorecon.ArgumentError,
     r"spacing takes \(x, y\) or \(x, y, z\)"),
    (lambda d: tomorecon.read(d / "missing.mha"), tomorecon.Error, "missing.mha: cannot open"),
    (lambda d: tomorecon.read(d / "missing.txt"), tomorecon.Error, "missing.txt: cannot open"),
    (read_text_file, tomorecon.Error, "scan.txt: unknown file type"),
])
def test_file_errors_name_the_file(tmp_path, call, error, message):
    with pytest.raises(error, match=message):
        call(tmp_path)


def test_images_keep_their_grid_through_arithmetic_and_pickling():
    image = tomorecon.Image(np.ones((2, 3, 4), np.float32), spacing=(1, 2, 3), origin=(4, 5, 6))
    doubled = image * 2
    assert isinstance(doubled, tomorecon.Image) and doubled.spacing == (1.0, 2.0, 3.0)
    assert type(image.sum()) is np.float32 and image.sum() == 24
    assert type(image.sum(axis=0)) is np.ndarray
    copy = pickle.loads(pickle.dumps(image))
    assert copy.spacing == image.spacing and copy.origin == image.origin and np.array_equal(copy, image)
