"""Scans whose projections each have a geometry of their own."""

import numpy as np
import pytest

import tomorecon

GRID = dict(size=(24, 24, 24), fov=(-1.05, 1.05, -1.05, 1.05, -1.05, 1.05))


def irregular():
    rng = np.random.default_rng(4)
    angles = np.delete(np.arange(90) * 4.0 + rng.uniform(-0.5, 0.5, 90), [20, 21, 60])
    n = angles.size
    return tomorecon.ConeBeamGeometry(
        source_to_center=4.0, source_to_detector=8.0, detector_width=6.0, detector_height=6.0, angles=angles,
        source_offsets=np.column_stack([np.full(n, 0.05), np.full(n, -0.02)]),
        out_of_plane_angle=np.full(n, 3.0))


def test_lists_are_kept_as_numpy_arrays():
    g = irregular()
    assert g.angles.shape == (87,)
    assert np.all(g.source_offset_x == 0.05) and np.all(g.source_offset_y == -0.02)
    assert np.all(g.out_of_plane_angle == 3.0)
    assert g.matrices is None
    with pytest.raises(tomorecon.ArgumentError, match="'source_offset_x' holds 2 values for 87 angles"):
        tomorecon.ConeBeamGeometry(source_to_center=4.0, source_to_detector=8.0, angles=g.angles,
                                   source_offset_x=[0.1, 0.2])
    with pytest.raises(tomorecon.ArgumentError, match="P x 2"):
        tomorecon.ConeBeamGeometry(angles=g.angles, source_offsets=np.zeros(87))


def test_the_same_scan_as_parameters_and_as_matrices_gives_the_same_volume():
    g = irregular()
    made = tomorecon.phantom(g, shape="shepp-logan-3d", columns=48, rows=48, **GRID)
    volume = tomorecon.fdk(made.projections, g, **GRID)
    assert np.isfinite(volume).all() and np.abs(volume).max() > 0.5
    circle = tomorecon.fdk(made.projections, tomorecon.ConeBeamGeometry(
        source_to_center=4.0, source_to_detector=8.0, detector_width=6.0, detector_height=6.0), **GRID)
    truth = made.truth
    regular_scan = tomorecon.ConeBeamGeometry(source_to_center=4.0, source_to_detector=8.0, detector_width=6.0,
                                              detector_height=6.0)
    regular = tomorecon.phantom(regular_scan, shape="shepp-logan-3d", columns=48, rows=48, projections=87, **GRID)
    regular_error = np.abs(tomorecon.fdk(regular.projections, regular_scan, **GRID) - truth).mean()
    error, circle_error = np.abs(volume - truth).mean(), np.abs(circle - truth).mean()
    # Measured: 0.0430 per voxel at its own geometry, 0.0466 taken for a circle, 0.0401 for a regular scan of as
    # many projections (which misses no projection and has no tilt).
    assert error < 0.97 * circle_error, (error, circle_error)
    assert error < 1.12 * regular_error, (error, regular_error)
    # The matrices worked out here from RTK's definitions, not by the library.
    m = matrices_of(g, 48, 48)
    from_matrices = tomorecon.ConeBeamGeometry.from_matrices(m, 48, 48, detector_width=6.0)
    assert from_matrices.matrices.shape == (87, 3, 4)
    again = tomorecon.fdk(made.projections, from_matrices, **GRID)
    assert np.abs(again - volume).max() <= 1e-6 * np.abs(volume).max()


def matrices_of(g, columns, rows):
    """The projection matrices of the scan, worked out here from RTK's definitions (RTK's frame: X = x, Y = z,
    Z = y; pixel i is column NU - 1 - i)."""
    out = []
    du, dv = g.detector_width / columns, g.detector_height / rows
    for k, angle in enumerate(g.angles):
        ga, oa = np.radians(angle - 90.0), np.radians(g.out_of_plane_angle[k])
        sx, sy = g.source_offset_x[k], g.source_offset_y[k]
        sid, sdd = g.source_to_center, g.source_to_detector
        ry = np.array([[np.cos(-ga), 0, np.sin(-ga)], [0, 1, 0], [-np.sin(-ga), 0, np.cos(-ga)]])
        rx = np.array([[1, 0, 0], [0, np.cos(-oa), -np.sin(-oa)], [0, np.sin(-oa), np.cos(-oa)]])
        rot = rx @ ry
        # RTK's matrix in physical detector coordinates (u, v).
        p = np.array([[1, 0, sx], [0, 1, sy], [0, 0, 1.0]]) @ np.array(
            [[-sdd, 0, 0, 0], [0, -sdd, 0, 0], [0, 0, 1, -sid]]) @ np.vstack(
            [np.hstack([rot, -np.array([[sx], [sy], [0.0]])]), [0, 0, 0, 1]])
        # u = (i - (NU - 1) / 2) du with column c = NU - 1 - i: c = (NU - 1) / 2 - u / du; likewise rows.
        to_pixels = np.array([[-1 / du, 0, (columns - 1) / 2], [0, -1 / dv, (rows - 1) / 2], [0, 0, 1]])
        # Our (x, y, z) is RTK's (x, z, y).
        swap = np.array([[1, 0, 0, 0], [0, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 1.0]])
        out.append(to_pixels @ p @ swap)
    return np.array(out)


def test_project_and_iterate_along_the_orbits_own_rays():
    """project() of the truth against the phantom's exact integrals along each projection's own rays, the same
    as matrices, and an iterative run on a sparse share (every fourth projection) of the irregular scan below
    fdk's error."""
    g = irregular()
    made = tomorecon.phantom(g, shape="shepp-logan-3d", columns=48, rows=48, **GRID)
    simulated = tomorecon.project(made.truth, g, columns=48, rows=48)
    exact = np.asarray(made.projections)
    assert simulated.shape == exact.shape
    # The grid's discretisation of the exact chords at 24 voxels (the program's test bounds 64 voxels).
    assert np.sqrt(np.mean((simulated - exact) ** 2) / np.mean(exact ** 2)) < 0.12
    m = matrices_of(g, 48, 48)
    from_matrices = tomorecon.ConeBeamGeometry.from_matrices(m, 48, 48, detector_width=6.0)
    again = tomorecon.project(made.truth, from_matrices, columns=48, rows=48)
    assert np.abs(again - simulated).max() <= 1e-4 * np.abs(simulated).max()

    n = g.angles[::4].size
    sparse = tomorecon.ConeBeamGeometry(
        source_to_center=4.0, source_to_detector=8.0, detector_width=6.0, detector_height=6.0,
        angles=g.angles[::4], source_offsets=np.column_stack([np.full(n, 0.05), np.full(n, -0.02)]),
        out_of_plane_angle=np.full(n, 3.0))
    scan = tomorecon.phantom(sparse, shape="shepp-logan-3d", columns=48, rows=48, **GRID)
    truth = np.asarray(scan.truth)

    def error(v):
        return np.sqrt(np.mean((v - truth) ** 2) / np.mean(truth ** 2))

    fdk = error(tomorecon.fdk(scan.projections, sparse, **GRID))
    sart = error(tomorecon.sart(scan.projections, sparse, iterations=10, nonnegative=True, **GRID))
    cgls = error(tomorecon.cgls(scan.projections, sparse, iterations=8, **GRID))
    # Measured: fdk 0.251, sart 0.215, cgls 0.181 (at 24 voxels much of every error is the grid's).
    assert sart < 0.95 * fdk, (sart, fdk)
    assert cgls < 0.85 * fdk, (cgls, fdk)
