"""CT reconstruction on the graphics processor for numpy arrays.

Fan-beam filtered backprojection (``fbp``) and cone-beam FDK (``fdk``) with
the tomoReconstructionCG filters, iterative reconstruction (``sirt``,
``sart``, ``cgls``, ``tv``) and simulated scans of any volume (``project``)
through its forward projector, exact phantom scans (``phantom``) and the
image files of the ``tomorecon`` program (``read``, ``write``) and pictures of
a volume's planes (``picture``, ``Image.show``).  The calls use
the program's own code, defaults and checks: the same scan gives the same
volume, bit for bit, from Python and from the command line.

Array layouts (C order, the last axis fastest, as the program's files):

- fan-beam sinograms: ``(slices, projections, channels)``, or
  ``(projections, channels)`` for one slice;
- cone-beam projections: ``(projections, rows, columns)``;
- volumes: ``(z, y, x)``, row 0 at y min and slice 0 at z min, whichever
  filter made them (one fan-beam sinogram gives a ``(y, x)`` image).

Sizes, fields of view, spacings and origins are given in x, y, z order, as
in the geometry file and on the command line.  Geometry and axes: see the
README's "Units and axes".

Errors raise ``tomorecon.Error`` with the library's or the program's message;
refused arguments raise ``tomorecon.ArgumentError``, which is also a
``ValueError``.  Nothing is printed unless ``progress=True`` asks for a bar.
"""

import collections
import os
import warnings

import numpy as np

from . import _arguments, _core
from ._core import ArgumentError, ConeBeamGeometry, Error, FanBeamGeometry, load_geometry
from ._image import Image
from ._picture import picture
from ._progress import progress_callback

__all__ = [
    "ArgumentError",
    "ConeBeamGeometry",
    "Error",
    "FanBeamGeometry",
    "Image",
    "Phantom",
    "Reconstruction",
    "cgls",
    "fbp",
    "fdk",
    "load_geometry",
    "phantom",
    "picture",
    "project",
    "read",
    "read_rtk",
    "sart",
    "sirt",
    "tv",
    "write",
]

Reconstruction = collections.namedtuple("Reconstruction", "filter seconds input_address engine")
Reconstruction.__doc__ = """How a volume was made: the library's filter class, the
seconds the filter ran (set-up, filtering, backprojection, read-back), the
address of the samples it read, and the engine that backprojected them
(``"native"``, ``"layered"`` or ``"per-slice"``: what ``engine="auto"``
chose)."""

Phantom = collections.namedtuple("Phantom", "projections truth geometry")
Phantom.__doc__ = """An exact scan: the projections (float32 line integrals, or
uint16 counts with ``intensity``), the phantom rasterised on the output grid
(an Image, or None with ``truth=False``) and the completed geometry."""


def _samples(array):
    """The array as the library reads it: as it is when it is C-contiguous,
    aligned and in the machine's byte order, otherwise converted once, its
    dtype kept."""
    array = np.asarray(array)
    if array.dtype.kind not in "iuf":
        return array  # refused with the list of dtypes the filters take
    native = array.dtype.newbyteorder("=")
    if array.dtype == native and array.dtype.isnative and array.flags.c_contiguous and array.flags.aligned:
        return array
    return np.array(array, dtype=native, order="C")


def _checked_options(who, options):
    """The reconstruction options as the compiled module takes them, or ArgumentError naming the one that is not."""
    checked = dict(options)
    checked["size"] = _arguments.whole_numbers(who, "size", options["size"], 1, _arguments.INT_MAX,
                                               "size values must be whole numbers from 1 to %d, not %%r"
                                               % _arguments.INT_MAX)
    checked["fov"] = _arguments.real_numbers(who, "fov", options["fov"])
    checked["filter"] = _arguments.choice(who, "filter", options["filter"], ("fast", "ct"))
    checked["interpolation"] = _arguments.choice(who, "interpolation", options["interpolation"], ("linear", "nearest"))
    checked["blocks"] = _arguments.whole_number(who, "blocks", options["blocks"], 1, _arguments.INT_MAX)
    for name in ("intensity", "strict", "repair_nonfinite"):
        checked[name] = _arguments.flag(who, name, options[name])
    checked["empty_level"] = _arguments.real_number(who, "empty_level", options["empty_level"])
    return checked


def _reconstruct(beam, samples, geometry, progress, fields, options, iterative=None):
    who = iterative["method"] if iterative else "fbp" if beam == "fan" else "fdk"
    options = _checked_options(who, options)
    if iterative:
        label = "%s %d iterations" % (who, iterative["iterations"])
    else:
        label = "%s %s" % (who, options["filter"])
    fields = {name: None if field is None else _samples(field) for name, field in fields.items()}
    with progress_callback(progress, label) as callback:
        parts = _core.reconstruct(beam, _samples(samples), geometry, progress=callback, iterative=iterative, **fields,
                                  **options)
    residuals = None
    if iterative:
        parts, residuals = parts
    volume, spacing, origin, seconds, address, filter_name, dead_pixels, incomplete, engine = parts
    if dead_pixels:
        warnings.warn("tomorecon: %s; filled from their row neighbours" % dead_pixels, RuntimeWarning, stacklevel=3)
    if incomplete:
        warnings.warn("tomorecon: " + incomplete, RuntimeWarning, stacklevel=3)
    image = Image(volume, spacing, origin)
    image.reconstruction = Reconstruction(filter_name, seconds, address, engine)
    if iterative:
        image.residuals = residuals
    return image


def fbp(sinograms, geometry, *, size=None, fov=None, filter="fast", interpolation="linear", intensity=False,
        empty_level=None, empty_scan=None, flat=None, dark=None, strict=False, repair_nonfinite=False,
        short_scan=None, offset_detector=None, allow_short_range=None, ramp=None, cutoff=None, progress=None, engine="auto"):
    """Fan-beam filtered backprojection of every slice's sinogram.

    sinograms: ``(slices, projections, channels)`` or ``(projections,
        channels)``, of any dtype the filters take (int8 to uint32, float32,
        float64); line integrals, or counts with ``intensity=True``.
    geometry: a FanBeamGeometry, or the path of a geometry file.
    size: ``(W, H)`` pixels per slice (default: channels x channels).
    fov: ``(x0, x1, y0, y1)`` (default: the circle the detector sees whole).
    filter: ``"fast"`` (tomoFbFbpSpeedUsingGpu) or ``"ct"`` (tomoFBFBPReconCFGPU).
    interpolation: ``"linear"`` or ``"nearest"`` sampling of the projections.
    engine: ``"native"`` (the processor's vector units, no OpenGL; the same
        volume as the GPU engines to float rounding), ``"layered"``,
        ``"per-slice"`` or ``"tiled"`` (OpenGL), or ``"auto"``: native where OpenGL renders
        in software (llvmpipe, softpipe, swrast, SwiftShader) or no OpenGL
        context can be made, layered on a graphics processor.
    intensity: the data are counts I, turned into ln(I0 / I) against
        ``empty_level`` (one I0) or ``empty_scan`` (one row, or one value per
        sample).
    flat, dark: the data are counts I, turned into -ln((I - D) / (F - D))
        per detector pixel against the flat field F (no object) and the dark
        field D (no beam; default 0): each one row, one frame or a stack of
        frames, averaged.  Dead pixels (F not above D) are filled from their
        row with a RuntimeWarning, or refused with ``strict=True``.
    repair_nonfinite: replace samples the filters cannot use (NaN,
        infinities, line integrals whose filtering overflows single
        precision) from their row neighbours instead of refusing them; the
        caller's array is not changed.
    short_scan, offset_detector, allow_short_range, ramp, cutoff: the scan
        options, as the geometry's attributes of these names (``"auto"`` or
        ``"off"``, True or False, a ramp window's name, a fraction of Nyquist
        in (0, 1]); each one given replaces the geometry's own value for this
        call, None keeps it.
    progress: None, True for a bar on standard error, or a callable given
        the percentage done (non-decreasing floats, ending with 100.0).

    Returns a float32 Image ``(slices, H, W)`` (``(H, W)`` for one
    sinogram) with its spacing and origin; ``.reconstruction`` tells how it
    was made.  Ctrl-C stops the run after the current slice.
    """
    options = dict(size=size, fov=fov, filter=filter, interpolation=interpolation, engine=engine, blocks=1, intensity=intensity,
                   empty_level=empty_level, strict=strict, repair_nonfinite=repair_nonfinite,
                   short_scan=short_scan, offset_detector=offset_detector, allow_short_range=allow_short_range,
                   ramp=ramp, cutoff=cutoff)
    fields = dict(empty_scan=empty_scan, flat=flat, dark=dark)
    return _reconstruct("fan", sinograms, geometry, progress, fields, options)


def fdk(projections, geometry, *, size=None, fov=None, filter="fast", blocks=1, interpolation="linear",
        intensity=False, empty_level=None, empty_scan=None, flat=None, dark=None, strict=False,
        repair_nonfinite=False, short_scan=None, offset_detector=None, allow_short_range=None, ramp=None,
        cutoff=None, progress=None, engine="auto"):
    """Cone-beam FDK reconstruction.

    projections: ``(projections, rows, columns)``, of any dtype the filters
        take; line integrals, or counts with ``intensity=True``.
    geometry: a ConeBeamGeometry, or the path of a geometry file.
    size: ``(W, H, Z)`` voxels (default: columns x columns x rows).
    fov: ``(x0, x1, y0, y1, z0, z1)`` (default: what the detector sees whole).
    filter: ``"fast"`` (tomoFDKSpeedUsingGpu) or ``"ct"`` (tomoCBFDKReconCFGPU).
    blocks: reconstruct the volume in this many blocks of ceil(Z / blocks)
        slices: less graphics memory, each projection filtered once per block.
    interpolation, engine, intensity, empty_level, empty_scan, flat, dark, strict,
    repair_nonfinite, short_scan, offset_detector, allow_short_range, ramp,
    cutoff, progress: as for fbp
        (an empty scan holds one projection image or one value per sample).

    Returns a float32 Image ``(Z, H, W)`` with its spacing and origin;
    ``.reconstruction`` tells how it was made.  Ctrl-C stops the run after the
    current group of projections.
    """
    options = dict(size=size, fov=fov, filter=filter, interpolation=interpolation, engine=engine, blocks=blocks,
                   intensity=intensity, empty_level=empty_level, strict=strict, repair_nonfinite=repair_nonfinite,
                   short_scan=short_scan, offset_detector=offset_detector, allow_short_range=allow_short_range,
                   ramp=ramp, cutoff=cutoff)
    fields = dict(empty_scan=empty_scan, flat=flat, dark=dark)
    return _reconstruct("cone", projections, geometry, progress, fields, options)


def phantom(geometry=None, *, beam=None, shape="shepp-logan", columns=None, channels=None, rows=None,
            projections=None, slices=1, radius=1.0, value=1.0, point=None, point_radius=None, attenuation=1.0,
            intensity=None, size=None, fov=None, truth=True):
    """An exact scan of an analytic phantom (chord lengths, no sampling), as
    ``tomorecon phantom`` makes it.

    geometry: a FanBeamGeometry or ConeBeamGeometry, a geometry file's path,
        or None; lengths left at
        0 are scaled to the phantom radius r: R = 4r, D = 2R, a detector that
        sees a circle of 1.15r whole.
    beam: ``"fan"`` or ``"cone"`` when no geometry says it (default fan).
    shape: ``"shepp-logan"`` (2-D head; cone beam: the 3-D head),
        ``"shepp-logan-3d"`` (fan beam: planes of the 3-D head at the slice
        heights of ``fov``'s fifth and sixth values), ``"disk"``/``"ball"``
        or ``"point"``.
    columns (or channels), rows, projections, slices: default 256 channels or
        128 columns, as many rows as columns, 360 or 180 projections, 1 slice.
    radius, value, point, point_radius, attenuation: the phantom's size, its
        density (disk, ball, point), the point's centre and radius, a factor
        on every density.
    intensity: I0 for uint16 counts round(I0 exp(-p)) instead of line integrals.
    size, fov: the grid of the truth, as for fbp and fdk.

    Returns a Phantom (projections, truth, geometry) in the layouts of fbp
    and fdk.
    """
    if columns is not None and channels is not None:
        raise ArgumentError("phantom: give columns or channels, not both")
    if columns is None:
        columns = channels
    if isinstance(geometry, (str, os.PathLike)):
        geometry = load_geometry(geometry)  # of the file's beam
    projections_array, truth_parts, completed = _core.phantom(
        geometry, beam=beam, shape=shape, columns=columns, rows=rows, projections=projections,
        slices=slices, radius=radius, value=value, point=point, point_radius=point_radius or 0.0,
        attenuation=attenuation, intensity=intensity, size=size, fov=fov, truth=truth)
    truth_image = Image(*truth_parts) if truth_parts is not None else None
    return Phantom(Image(projections_array), truth_image, completed)


def _cone_beam_geometry_from_rtk(path, projections):
    """The geometry of an RTK geometry file (RTKThreeDCircularGeometry) for
    ``projections`` as read from RTK's MetaImage files: an Image of
    ``(projections, rows, columns)`` in RTK's pixel layout, whose spacing and
    origin give RTK's pixel pitch and the position of pixel (0, 0).  Only what
    the filters can reconstruct is accepted: one circle, constant distances and
    detector shifts, evenly spaced angles."""
    frames, rows, columns = np.shape(projections)
    spacing = getattr(projections, "spacing", None)
    origin = getattr(projections, "origin", None)
    if spacing is None or origin is None:
        raise ArgumentError("from_rtk: the projections must carry RTK's pixel spacing and origin (read them with "
                            "tomorecon.read)")
    return _core.rtk_geometry(os.fspath(path), columns, rows, frames, list(spacing[:2]), list(origin[:2]))


ConeBeamGeometry.from_rtk = staticmethod(_cone_beam_geometry_from_rtk)


def read_rtk(projections, geometry):
    """RTK's projections (a MetaImage file in RTK's pixel layout) and its
    geometry file, as ``(projections, geometry)`` for fdk: the images turned
    by 180 degrees into this package's layout, and a ConeBeamGeometry."""
    image = read(projections)
    if image.ndim != 3:
        raise ArgumentError("read_rtk: %s must hold a stack of projections" % os.fspath(projections))
    turned = Image(np.ascontiguousarray(image[:, ::-1, ::-1]))
    return turned, ConeBeamGeometry.from_rtk(geometry, image)


def read(path, *, raw_size=None, raw_type="float32", raw_byte_order="little", raw_header_bytes=0):
    """The samples of an image file as an Image in its own dtype, with the
    header's spacing and origin: MetaImage (.mha, .mhd), a TIFF stack (.tif,
    .tiff), or headerless raw samples with ``raw_size=(NX, NY[, NZ])``.
    Axes ``(z, y, x)``, or ``(y, x)`` for a two-dimensional file."""
    raw_size = _arguments.whole_numbers("read", "raw_size", raw_size)
    raw_type = _arguments.text("read", "raw_type", raw_type)
    raw_byte_order = _arguments.choice("read", "raw_byte_order", raw_byte_order, ("little", "big"))
    raw_header_bytes = _arguments.whole_number("read", "raw_header_bytes", raw_header_bytes, 0, _arguments.INT64_MAX,
                                             bits=64)
    array, spacing, origin = _core.read(os.fspath(path), raw_size=raw_size, raw_type=raw_type,
                                        raw_byte_order=raw_byte_order, raw_header_bytes=raw_header_bytes)
    return Image(array, spacing, origin)


def write(path, array, *, spacing=None, origin=None, comment=""):
    """Writes a ``(z, y, x)`` or ``(y, x)`` array as MetaImage or TIFF, by the
    name's extension, complete or not at all (under a temporary name first).
    spacing and origin (x, y, z) default to the array's own when it is an
    Image, else to 1 and 0; the comment is kept by MetaImage."""
    if spacing is None:
        spacing = getattr(array, "spacing", (1.0, 1.0, 1.0))
    if origin is None:
        origin = getattr(array, "origin", (0.0, 0.0, 0.0))
    # A header with a NaN or an infinity could not be read back.
    spacing = _arguments.finite_numbers("write", "spacing", spacing)
    origin = _arguments.finite_numbers("write", "origin", origin)
    comment = _arguments.text("write", "comment", comment)
    _core.write(os.fspath(path), _samples(array), spacing=spacing, origin=origin, comment=comment)


def _beam_and_geometry(who, geometry):
    """The beam a geometry object or file describes, and the geometry."""
    if isinstance(geometry, (str, os.PathLike)):
        geometry = load_geometry(geometry)
    if isinstance(geometry, FanBeamGeometry):
        return "fan", geometry
    if isinstance(geometry, ConeBeamGeometry):
        return "cone", geometry
    raise ArgumentError("%s: geometry must be a FanBeamGeometry, a ConeBeamGeometry or a geometry file's path, not %r"
                        % (who, geometry))


def project(volume, geometry, *, columns=None, channels=None, rows=None, projections=None, fov=None,
            noise_empty_level=None, seed=1):
    """A simulated scan of a volume, as ``tomorecon project`` makes it: the
    line integrals along every ray of the geometry, by the library's forward
    projector, in the layout fbp and fdk read.

    volume: ``(z, y, x)`` (fan beam: one sinogram per slice; ``(y, x)`` for
        one), of any dtype the filters take; an Image places itself by its
        spacing and origin, a plain array needs ``fov``.
    geometry: a FanBeamGeometry or ConeBeamGeometry, or a geometry file's path.
    columns (or channels), rows, projections: default the volume's width, its
        slices (cone beam) and 360 (fan) or 180 (cone) projections.
    fov: ``(x0, x1, y0, y1[, z0, z1])``, the volume's outer edges.
    noise_empty_level: I0 in (0, 65535]: uint16 counts drawn from
        Poisson(I0 exp(-p)) instead of float32 line integrals p (reconstruct
        them with ``intensity=True, empty_level=I0``); ``seed`` repeats them.

    Returns an Image ``(projections, rows, columns)`` (cone beam) or
    ``(slices, projections, channels)`` (fan beam; ``(projections, channels)``
    for one slice) with the detector's spacing and origin, as fdk's and fbp's
    files carry them.
    """
    beam, geometry = _beam_and_geometry("project", geometry)
    if columns is not None and channels is not None:
        raise ArgumentError("project: give columns or channels, not both")
    if columns is None:
        columns = channels

    def count(name, value):
        return None if value is None else _arguments.whole_number("project", name, value, 1, _arguments.INT_MAX)

    columns, rows, projections = count("columns", columns), count("rows", rows), count("projections", projections)
    fov = _arguments.real_numbers("project", "fov", fov)
    if noise_empty_level is not None:
        noise_empty_level = _arguments.real_number("project", "noise_empty_level", noise_empty_level)
    seed = _arguments.whole_number("project", "seed", seed, 0, _arguments.INT64_MAX, bits=64)
    if fov is None and not isinstance(volume, Image):
        raise ArgumentError("project: a plain array does not say where its voxels lie: give fov, or an Image")
    spacing = getattr(volume, "spacing", (1.0, 1.0, 1.0))
    origin = getattr(volume, "origin", (0.0, 0.0, 0.0))
    array, spacing, origin = _core.project(beam, _samples(volume), geometry, spacing=list(spacing),
                                           origin=list(origin), fov=fov, columns=columns, rows=rows,
                                           projections=projections, noise_empty_level=noise_empty_level, seed=seed)
    return Image(array, spacing, origin)


def _iterate(method, data, geometry, progress, fields, options, settings):
    beam, geometry = _beam_and_geometry(method, geometry)
    checked = dict(method=method)
    for name in ("iterations", "subsets"):
        value = _arguments.whole_number(method, name, settings.get(name, 1), 1, _arguments.INT_MAX)
        if value < 1:
            raise ArgumentError("%s: %s must be at least 1, not %d" % (method, name, value))
        checked[name] = value
    relaxation = _arguments.real_number(method, "relaxation", settings.get("relaxation", 1.0))
    if not 0.0 < relaxation < 2.0:
        raise ArgumentError("%s: relaxation must lie between 0 and 2 (exclusive), not %r" % (method, relaxation))
    checked["relaxation"] = relaxation
    tv_weight = _arguments.real_number(method, "tv_weight", settings.get("tv_weight", 0.2))
    if not 0.0 <= tv_weight < 1e6:
        raise ArgumentError("%s: tv_weight must be zero or positive, not %r" % (method, tv_weight))
    checked["tv_weight"] = tv_weight
    checked["nonnegative"] = _arguments.flag(method, "nonnegative", settings["nonnegative"])
    tolerance = _arguments.real_number(method, "tolerance", settings["tolerance"])
    if not 0.0 <= tolerance < 1.0:
        raise ArgumentError("%s: tolerance must lie in [0, 1), not %r" % (method, tolerance))
    checked["tolerance"] = tolerance
    transpose = settings.get("transpose")
    if transpose not in (None, "ray", "voxel"):
        raise ArgumentError('%s: transpose must be "ray", "voxel" or None (the method\'s default), not %r'
                            % (method, transpose))
    checked["transpose"] = transpose or ""
    start = settings["start"]
    if isinstance(start, str):
        if start not in ("zero", "fdk"):
            raise ArgumentError('%s: start must be "zero", "fdk" or a volume array, not %r' % (method, start))
        checked["start"] = start
    elif start is None:
        checked["start"] = "zero"
    else:
        start = np.asarray(start)
        if start.dtype.kind not in "iuf":
            raise ArgumentError('%s: start must be "zero", "fdk" or a volume array, not an array of %s'
                                % (method, start.dtype))
        checked["start"] = np.ascontiguousarray(start, dtype=np.float32)
    return _reconstruct(beam, data, geometry, progress, fields, options, iterative=checked)


_ITERATIVE_DOC = """

    data: the sinograms or projections as fbp and fdk take them (the beam is
        the geometry's).
    geometry: a FanBeamGeometry or ConeBeamGeometry, or a geometry file's path.
    iterations: iterations to run, fewer when ``tolerance`` (a fraction in
        [0, 1)) stops the run: once an iteration lowers ||b - Ax|| by less.
    nonnegative: negative voxels set to zero after every update (cgls: at
        the end).
    transpose: ``"ray"`` (the forward projector's exact adjoint, scattered
        along its rays) or ``"voxel"`` (gathered per voxel on the GPU);
        None: ray for cgls, voxel for the others (``--transpose``).
    start: ``"zero"``, ``"fdk"`` (the beam's filter on the same data, with
        ``filter`` and the scan options; fbp for fan beam) or a ``(z, y, x)``
        volume of the output grid.
    size, fov, filter, intensity, empty_level, empty_scan, flat, dark,
    strict, repair_nonfinite, short_scan, offset_detector, allow_short_range,
    ramp, cutoff, progress: as for fbp and fdk (the scan options apply to the
    ``"fdk"`` start only; progress runs by iteration).

    Returns a float32 Image as fbp and fdk do; ``.residuals`` holds
    ||b - Ax|| after every iteration run (a float64 array, one value per
    iteration), ``.reconstruction`` the method's name, the seconds and the
    input's address.  ``tomorecon %s`` on the same files gives the same
    volume, bit for bit.
    """


def _common(size, fov, filter, intensity, empty_level, strict, repair_nonfinite, short_scan, offset_detector,
            allow_short_range, ramp, cutoff):
    return dict(size=size, fov=fov, filter=filter, interpolation="linear", blocks=1, intensity=intensity,
                empty_level=empty_level, strict=strict, repair_nonfinite=repair_nonfinite, short_scan=short_scan,
                offset_detector=offset_detector, allow_short_range=allow_short_range, ramp=ramp, cutoff=cutoff)


def sirt(data, geometry, *, iterations=10, relaxation=1.0, nonnegative=False, start="zero", tolerance=0.0,
         transpose=None, size=None, fov=None, filter="fast", intensity=False, empty_level=None, empty_scan=None,
         flat=None, dark=None, strict=False, repair_nonfinite=False, short_scan=None, offset_detector=None,
         allow_short_range=None, ramp=None, cutoff=None, progress=None):
    settings = dict(iterations=iterations, relaxation=relaxation, nonnegative=nonnegative, start=start,
                    tolerance=tolerance, transpose=transpose)
    options = _common(size, fov, filter, intensity, empty_level, strict, repair_nonfinite, short_scan,
                      offset_detector, allow_short_range, ramp, cutoff)
    return _iterate("sirt", data, geometry, progress, dict(empty_scan=empty_scan, flat=flat, dark=dark), options,
                    settings)


def sart(data, geometry, *, iterations=10, subsets=10, relaxation=1.0, nonnegative=False, start="zero",
         tolerance=0.0, transpose=None, size=None, fov=None, filter="fast", intensity=False, empty_level=None,
         empty_scan=None, flat=None, dark=None, strict=False, repair_nonfinite=False, short_scan=None,
         offset_detector=None, allow_short_range=None, ramp=None, cutoff=None, progress=None):
    settings = dict(iterations=iterations, subsets=subsets, relaxation=relaxation, nonnegative=nonnegative,
                    start=start, tolerance=tolerance, transpose=transpose)
    options = _common(size, fov, filter, intensity, empty_level, strict, repair_nonfinite, short_scan,
                      offset_detector, allow_short_range, ramp, cutoff)
    return _iterate("sart", data, geometry, progress, dict(empty_scan=empty_scan, flat=flat, dark=dark), options,
                    settings)


def cgls(data, geometry, *, iterations=10, nonnegative=False, start="zero", tolerance=0.0, transpose=None,
         size=None, fov=None, filter="fast", intensity=False, empty_level=None, empty_scan=None, flat=None, dark=None,
         strict=False, repair_nonfinite=False, short_scan=None, offset_detector=None, allow_short_range=None,
         ramp=None, cutoff=None, progress=None):
    settings = dict(iterations=iterations, nonnegative=nonnegative, start=start, tolerance=tolerance,
                    transpose=transpose)
    options = _common(size, fov, filter, intensity, empty_level, strict, repair_nonfinite, short_scan,
                      offset_detector, allow_short_range, ramp, cutoff)
    return _iterate("cgls", data, geometry, progress, dict(empty_scan=empty_scan, flat=flat, dark=dark), options,
                    settings)


def tv(data, geometry, *, iterations=10, subsets=10, relaxation=1.0, tv_weight=0.2, nonnegative=False, start="zero",
       tolerance=0.0, transpose=None, size=None, fov=None, filter="fast", intensity=False, empty_level=None,
       empty_scan=None, flat=None, dark=None, strict=False, repair_nonfinite=False, short_scan=None,
       offset_detector=None, allow_short_range=None, ramp=None, cutoff=None, progress=None):
    settings = dict(iterations=iterations, subsets=subsets, relaxation=relaxation, tv_weight=tv_weight,
                    nonnegative=nonnegative, start=start, tolerance=tolerance, transpose=transpose)
    options = _common(size, fov, filter, intensity, empty_level, strict, repair_nonfinite, short_scan,
                      offset_detector, allow_short_range, ramp, cutoff)
    return _iterate("tv", data, geometry, progress, dict(empty_scan=empty_scan, flat=flat, dark=dark), options,
                    settings)


sirt.__doc__ = ("SIRT: simultaneous updates from all projections, normalised by the system's row and column sums;"
                "\n    relaxation: the step's factor, in (0, 2)." + _ITERATIVE_DOC % "sirt")
sart.__doc__ = ("OS-SART: SART updates over ordered subsets of projections, projection p in subset p mod subsets"
                "\n    (1: SART over all at once; as many as projections: ART); relaxation in (0, 2)."
                + _ITERATIVE_DOC % "sart")
cgls.__doc__ = "CGLS: conjugate gradients on the least-squares normal equations." + _ITERATIVE_DOC % "cgls"
tv.__doc__ = ("Total-variation regularised reconstruction (ASD-POCS): an OS-SART pass over ``subsets``, then"
              "\n    steepest-descent steps on the total variation, each ``tv_weight`` times the data step's change"
              "\n    of the volume; relaxation in (0, 2)." + _ITERATIVE_DOC % "tv")
