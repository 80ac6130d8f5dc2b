"""Progress, Ctrl-C and other threads while a reconstruction runs."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import tomorecon

RUNS = {
    "fbp-fast": (tomorecon.fbp, "fan", dict(filter="fast")),
    "fbp-ct": (tomorecon.fbp, "fan", dict(filter="ct")),
    "fdk-fast-blocks": (tomorecon.fdk, "cone", dict(filter="fast", blocks=3)),
    "fdk-ct": (tomorecon.fdk, "cone", dict(filter="ct")),
}


@pytest.fixture
def scans(fan_scan, cone_scan):
    return {"fan": fan_scan, "cone": cone_scan}


@pytest.mark.parametrize("run", RUNS.values(), ids=RUNS.keys())
def test_progress_climbs_and_ends_at_one_hundred_once(scans, run):
    reconstruct, beam, options = run
    scan = scans[beam]
    seen = []
    reconstruct(scan.projections, scan.geometry, progress=seen.append, **options)
    assert len(seen) >= 2
    assert all(isinstance(v, float) and 0.0 <= v <= 100.0 for v in seen)
    assert seen == sorted(seen)
    assert seen[-1] == 100.0 and seen.count(100.0) == 1


def test_progress_true_draws_a_bar_on_standard_error(cone_scan, capsys):
    tomorecon.fdk(cone_scan.projections, cone_scan.geometry, progress=True)
    out, err = capsys.readouterr()
    assert out == ""
    assert "fdk fast" in err and "100 %" in err


def test_a_progress_that_is_neither_is_a_type_error(cone_scan):
    with pytest.raises(TypeError, match="progress must be None, True or a callable"):
        tomorecon.fdk(cone_scan.projections, cone_scan.geometry, progress="yes")


class Stop(Exception):
    pass


@pytest.mark.parametrize("run", RUNS.values(), ids=RUNS.keys())
def test_an_exception_in_the_progress_callable_stops_the_run_there(scans, run):
    reconstruct, beam, options = run
    scan = scans[beam]
    whole = reconstruct(scan.projections, scan.geometry, **options)
    calls = []

    def stop_at_first(percent):
        calls.append(percent)
        raise Stop(percent)

    with pytest.raises(Stop):
        reconstruct(scan.projections, scan.geometry, progress=stop_at_first, **options)
    assert len(calls) == 1
    assert np.array_equal(reconstruct(scan.projections, scan.geometry, **options), whole)


@pytest.mark.parametrize("run", RUNS.values(), ids=RUNS.keys())
def test_ctrl_c_stops_the_run_after_the_current_group(scans, run):
    reconstruct, beam, options = run
    scan = scans[beam]
    whole = reconstruct(scan.projections, scan.geometry, **options)
    seen = []

    def interrupt_once(percent):
        seen.append(percent)
        if len(seen) == 1:
            # As a terminal's Ctrl-C does: the handler runs when Python next checks for signals.
            os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        reconstruct(scan.projections, scan.geometry, progress=interrupt_once, **options)
    assert len(seen) == 1
    # Everything was released: the next run is whole and the same.
    assert np.array_equal(reconstruct(scan.projections, scan.geometry, **options), whole)


def test_another_thread_runs_while_the_filter_works():
    scan = tomorecon.phantom(beam="cone", columns=128, projections=192, shape="disk", truth=False)
    ticks = 0
    done = threading.Event()

    def tick():
        nonlocal ticks
        # Each tick needs the GIL once, then gives it up for a millisecond.
        while not done.wait(0.001):
            ticks += 1

    worker = threading.Thread(target=tick)
    worker.start()
    try:
        before = ticks
        start = time.perf_counter()
        tomorecon.fdk(scan.projections, scan.geometry, filter="ct")
        seconds = time.perf_counter() - start
        during = ticks - before
    finally:
        done.set()
        worker.join()
    # Were the GIL held while the filter works, the worker could not tick
    # until the call returned.
    assert seconds > 0.1, "the run is too short to show anything"
    assert during >= 0.05 * seconds / 0.001


def test_runs_from_several_threads_give_the_single_threaded_volumes(cone_scan, fan_scan):
    expected_cone = tomorecon.fdk(cone_scan.projections, cone_scan.geometry)
    expected_fan = tomorecon.fbp(fan_scan.projections, fan_scan.geometry, filter="ct")
    results, errors = {}, []

    def run(name, call):
        try:
            results[name] = call()
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=("cone%d" % i, lambda: tomorecon.fdk(cone_scan.projections,
                                                                                       cone_scan.geometry)))
               for i in range(2)]
    threads += [threading.Thread(target=run, args=("fan%d" % i, lambda: tomorecon.fbp(fan_scan.projections,
                                                                                     fan_scan.geometry, filter="ct")))
                for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for name, volume in results.items():
        assert np.array_equal(volume, expected_cone if name.startswith("cone") else expected_fan), name
