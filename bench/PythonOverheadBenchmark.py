"""What the Python package adds to a reconstruction, against the tomorecon
program on the same scan.  Prints, for each filter:

- in the process: the wall time of fbp()/fdk() and the time the program's
  driver reports for the same call (filter set-up, filtering, backprojection,
  read-back); their difference is what the Python layer adds;
- whole processes: `tomorecon fbp|fdk FILE -o OUT` against a python3 process
  that reads the same file, reconstructs it and writes the volume.

Medians of --runs runs (default 5).  Run it with Debian's Python and the
package on the path, from the build folder's tree:

    PYTHONPATH=build/python /usr/bin/python3 bench/PythonOverheadBenchmark.py
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import tomorecon

HERE = pathlib.Path(__file__).resolve().parents[1]


def median_seconds(call, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--tool", default=str(HERE / "build" / "apps" / "tomorecon" / "tomorecon"))
    args = parser.parse_args()

    scans = {
        "fbp": tomorecon.phantom(beam="fan", columns=512, projections=720, slices=8, truth=False),
        "fdk": tomorecon.phantom(beam="cone", columns=128, projections=360, truth=False),
    }
    folder = pathlib.Path(tempfile.mkdtemp(prefix="tomorecon-bench-"))
    print("%-9s %-22s %10s %10s %9s   %12s %12s %9s" % ("filter", "scan", "python s", "driver s", "added",
                                                       "program s", "python3 s", "added"))
    for name, scan in scans.items():
        reconstruct = tomorecon.fbp if name == "fbp" else tomorecon.fdk
        scan_file, geometry_file = folder / (name + ".mha"), folder / (name + ".json")
        tomorecon.write(scan_file, scan.projections)
        scan.geometry.save(geometry_file)
        for kind in ("fast", "ct"):
            reconstruct(scan.projections, scan.geometry, filter=kind)  # warm the caches
            driver = []

            def in_process():
                driver.append(reconstruct(scan.projections, scan.geometry, filter=kind).reconstruction.seconds)

            wall = median_seconds(in_process, args.runs)
            inner = statistics.median(driver)

            out = folder / "volume.mha"
            program = [args.tool, name, str(scan_file), "--geometry", str(geometry_file), "--filter", kind,
                       "-o", str(out), "-q"]
            script = ("import tomorecon as t; t.write(%r, t.%s(t.read(%r), %r, filter=%r))"
                      % (str(out), name, str(scan_file), str(geometry_file), kind))
            python = [sys.executable, "-c", script]
            program_times, python_times = [], []
            for _ in range(args.runs):  # interleaved, so that the machine's load falls on both alike
                program_times.append(median_seconds(lambda: subprocess.run(program, check=True), 1))
                python_times.append(median_seconds(lambda: subprocess.run(python, check=True, env=os.environ), 1))
            whole_program, whole_python = statistics.median(program_times), statistics.median(python_times)
            shape = "x".join(str(n) for n in scan.projections.shape)
            print("%-9s %-22s %10.3f %10.3f %8.2f%%   %12.3f %12.3f %8.2f%%" % (
                "%s %s" % (name, kind), shape, wall, inner, 100.0 * (wall - inner) / inner, whole_program,
                whole_python, 100.0 * (whole_python - whole_program) / whole_program))


if __name__ == "__main__":
    main()
