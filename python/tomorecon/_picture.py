"""Pictures of a volume's orthogonal planes, as ``tomorecon view`` makes them."""

import math

import numpy as np

from . import _core
from ._core import ArgumentError

PLANES = ("axial", "coronal", "sagittal")


def _nearest_index(value):
    # Halves away from zero, as the program rounds a point to its voxel.
    return int(math.copysign(math.floor(abs(value) + 0.5), value))


def _voxel(shape, spacing, origin, voxel, point):
    """(x, y, z) indices of the voxel the planes pass through."""
    size = (shape[2], shape[1], shape[0])
    if voxel is not None and point is not None:
        raise ArgumentError("picture: give voxel or point, not both")
    if point is not None:
        if len(point) != 3:
            raise ArgumentError("picture: point takes (x, y, z)")
        voxel = []
        for axis, (p, o, s, n) in enumerate(zip(point, origin, spacing, size)):
            index = (float(p) - o) / s
            if not (math.isfinite(index) and 0 <= _nearest_index(index) < n):
                raise ArgumentError("picture: point %r along %s lies outside the volume (%r to %r)"
                                    % (p, "xyz"[axis], o, o + (n - 1) * s))
            voxel.append(_nearest_index(index))
    if voxel is None:
        return [n // 2 for n in size]
    if len(voxel) != 3:
        raise ArgumentError("picture: voxel takes (i, j, k), the x, y and z indices")
    for axis, (v, n) in enumerate(zip(voxel, size)):
        if not (isinstance(v, (int, np.integer)) and 0 <= v < n):
            raise ArgumentError("picture: voxel %r along %s is not an index in 0..%d" % (v, "xyz"[axis], n - 1))
    return [int(v) for v in voxel]


def _plane(volume, plane, voxel):
    """A plane's samples with row 0 at the bottom (y or z min)."""
    i, j, k = voxel
    return {"axial": volume[k, :, :], "coronal": volume[:, j, :], "sagittal": volume[:, :, i]}[plane]


def picture(volume, *, voxel=None, point=None, planes=PLANES, window=None, path=None, figure=None):
    """The axial, coronal and sagittal planes of a ``(z, y, x)`` volume
    through one voxel, side by side in one grey window, as a matplotlib
    Figure, each plane in its true proportions (the volume's spacing) and the
    window written beside them.

    voxel: ``(i, j, k)`` indices in x, y, z order, or point: ``(x, y, z)`` in
        the volume's coordinates (its spacing and origin), the nearest voxel;
        default the centre voxel.
    planes: any of ``"axial"`` (x right, y up), ``"coronal"`` (x right, z
        up), ``"sagittal"`` (y right, z up), left to right.
    window: ``(lo, hi)`` from black to white (default: the planes' main
        tissue level +-10 %, as the program chooses it).
    path: also write the picture of ``tomorecon view`` there, as PNG.
    figure: a matplotlib Figure to draw into (default a new one).
    """
    image = np.asarray(volume)
    if image.ndim == 2:
        image = image[np.newaxis]
    if image.ndim != 3:
        raise ArgumentError("picture: the volume must have 2 or 3 axes, not %d" % image.ndim)
    spacing = tuple(getattr(volume, "spacing", (1.0, 1.0, 1.0)))
    origin = tuple(getattr(volume, "origin", (0.0, 0.0, 0.0)))
    samples = np.ascontiguousarray(image, dtype=np.float32)
    if isinstance(planes, str):
        planes = planes.split(",")
    planes = list(planes)
    where = _voxel(samples.shape, spacing, origin, voxel, point)
    _, (lo, hi), captions, _, _ = _core.plane_picture(
        samples, where, planes, window=None if window is None else tuple(float(v) for v in window),
        path=None if path is None else str(path))

    import matplotlib.pyplot as plt

    if figure is None:
        figure = plt.figure(figsize=(3.2 * len(planes) + 2.0, 3.6))
    # (horizontal, vertical) axis of each plane: x, y or z.
    axes_of = {"axial": (0, 1), "coronal": (0, 2), "sagittal": (1, 2)}
    for n, (plane, caption) in enumerate(zip(planes, captions)):
        axes = figure.add_subplot(1, len(planes), n + 1)
        across, up = axes_of[plane]
        size = samples.shape[::-1]
        extent = [origin[across] - spacing[across] / 2, origin[across] + (size[across] - 0.5) * spacing[across],
                  origin[up] - spacing[up] / 2, origin[up] + (size[up] - 0.5) * spacing[up]]
        axes.imshow(_plane(samples, plane, where), cmap="gray", vmin=lo, vmax=hi, origin="lower", extent=extent,
                    interpolation="nearest")
        axes.set_title(caption)
        axes.set_xlabel("xyz"[across])
        axes.set_ylabel("xyz"[up])
    figure.text(0.99, 0.5, captions[-1], rotation=90, ha="right", va="center")
    figure.window = (lo, hi)
    return figure
