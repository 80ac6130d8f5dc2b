"""Arrays go to the library as they are: every dtype it takes, read in place
when C-contiguous, any other layout converted once to the same samples."""

import tracemalloc

import numpy as np
import pytest

import tomorecon
from conftest import CONE_SCAN

DTYPES = [np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.float32, np.float64]


@pytest.fixture(scope="module")
def whole_numbers(fan_scan, cone_scan):
    """Each scan's line integrals as whole numbers 0..100, which every dtype
    holds exactly, with its geometry, by beam."""
    def rounded(p):
        return np.round(p / p.max() * 100.0).astype(np.float32)
    return {"fan": (rounded(fan_scan.projections), fan_scan.geometry),
            "cone": (rounded(cone_scan.projections), cone_scan.geometry)}


@pytest.mark.parametrize("dtype", DTYPES, ids=[np.dtype(d).name for d in DTYPES])
@pytest.mark.parametrize("filter", ["fast", "ct"])
@pytest.mark.parametrize("command", ["fbp", "fdk"])
def test_every_dtype_reconstructs_its_values(tool, whole_numbers, command, dtype, filter):
    reconstruct = getattr(tomorecon, command)
    numbers, geometry = whole_numbers["fan" if command == "fbp" else "cone"]
    samples = numbers.astype(dtype)
    volume = reconstruct(samples, geometry, filter=filter)
    # The filters read the samples in their own type: the command line on the
    # same samples in a file of that type gives the same volume.
    tomorecon.write(tool.path("scan.mha"), samples)
    geometry.save(tool.path("scan.json"))
    tool(command, "scan.mha", "--geometry", "scan.json", "--filter", filter, "-o", "volume.mha", "-q")
    assert np.array_equal(volume, tomorecon.read(tool.path("volume.mha")))
    # Integers become single precision exactly, so they reconstruct as their
    # float32 values do; doubles are weighted in double precision and round
    # to the nearest float at the end.
    reference = reconstruct(numbers, geometry, filter=filter)
    if dtype == np.float64:
        np.testing.assert_allclose(volume, reference, rtol=0, atol=1e-5 * np.abs(reference).max())
    else:
        assert np.array_equal(volume, reference)


def layouts(p):
    wide = np.zeros(p.shape[:-1] + (2 * p.shape[-1],), p.dtype)
    wide[..., ::2] = p
    reversed_rows = np.ascontiguousarray(p[:, ::-1, :])[:, ::-1, :]
    return {
        "fortran": np.asfortranarray(p),
        "every-second-column": wide[..., ::2],
        "reversed-rows-view": reversed_rows,
        "big-endian": p.astype(p.dtype.newbyteorder(">")),
        "transposed-twice": np.ascontiguousarray(p.transpose(2, 1, 0)).transpose(2, 1, 0),
        "nested-lists": p.tolist(),
    }


@pytest.mark.parametrize("layout", list(layouts(np.zeros((1, 1, 1), np.float32))))
def test_other_layouts_give_the_c_ordered_result(cone_scan, layout):
    p = cone_scan.projections
    expected = tomorecon.fdk(p, cone_scan.geometry)
    given = layouts(p)[layout]
    assert np.array_equal(tomorecon.fdk(given, cone_scan.geometry), expected)
    assert np.array_equal(np.asarray(given, dtype=np.float32), p)  # the caller's array is unchanged


def test_fan_beam_sinograms_in_other_layouts(fan_scan):
    s = fan_scan.projections
    expected = tomorecon.fbp(s, fan_scan.geometry, filter="ct")
    for given in layouts(s).values():
        assert np.array_equal(tomorecon.fbp(given, fan_scan.geometry, filter="ct"), expected)


@pytest.mark.parametrize("dtype", [np.float32, np.uint16])
def test_c_contiguous_input_is_read_where_it_lies(cone_scan, dtype):
    samples = np.ascontiguousarray(cone_scan.projections.astype(dtype))
    volume = tomorecon.fdk(samples, cone_scan.geometry)
    assert volume.reconstruction.input_address == samples.ctypes.data
    # A layout that needs converting is read from its one converted copy.
    fortran = np.asfortranarray(samples)
    assert tomorecon.fdk(fortran, cone_scan.geometry).reconstruction.input_address != fortran.ctypes.data


def test_c_contiguous_float32_input_costs_no_array_of_its_size():
    scan = tomorecon.phantom(beam="cone", columns=96, projections=64, shape="disk", truth=False)
    p = scan.projections
    assert p.dtype == np.float32 and p.flags.c_contiguous and p.nbytes > 2_000_000

    def peak_of(samples):
        tracemalloc.start()
        try:
            tomorecon.fdk(samples, scan.geometry, size=(16, 16, 16))
            return tracemalloc.get_traced_memory()[1]
        finally:
            tracemalloc.stop()

    fortran = np.asfortranarray(p)
    # numpy reports its buffers to tracemalloc: a copy of the input would show.
    assert peak_of(p) < p.nbytes / 10
    assert peak_of(fortran) >= p.nbytes


@pytest.mark.parametrize("dtype", [np.int64, np.uint64, np.float16, np.bool_, np.complex64])
def test_dtypes_the_filters_do_not_take_are_refused_with_the_list(cone_scan, dtype):
    with pytest.raises(tomorecon.ArgumentError, match="the filters take int8, uint8, int16, uint16, int32, uint32, "
                                                      "float32, float64"):
        tomorecon.fdk(cone_scan.projections.astype(dtype), cone_scan.geometry)
