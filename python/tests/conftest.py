"""Shared pieces of the package's tests: the tomorecon program beside the
package, and small scans it and the package make alike."""

import os
import pathlib
import subprocess
import sys

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("TOMORECON_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD_DIR = pathlib.Path(os.environ.get("TOMORECON_BUILD_DIR", SOURCE_DIR / "build"))
TOOL = pathlib.Path(os.environ.get("TOMORECON_BINARY", BUILD_DIR / "apps" / "tomorecon" / "tomorecon"))

# By hand (without ctest's environment) the tests take the package of the build folder.
if "PYTHONPATH" not in os.environ:
    sys.path.insert(0, str(BUILD_DIR / "python"))

import tomorecon  # noqa: E402


class Tool:
    """Runs the tomorecon program in one folder."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)

    def __call__(self, *arguments):
        result = subprocess.run([str(TOOL), *map(str, arguments)], cwd=self.folder, capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("tomorecon %s failed (%d): %s" % (" ".join(map(str, arguments)), result.returncode,
                                                                    result.stderr))
        return result

    def path(self, name):
        return self.folder / name


@pytest.fixture
def tool(tmp_path):
    return Tool(tmp_path)


# Small scans, each as the keyword arguments of tomorecon.phantom() and the
# options of `tomorecon phantom` that make the same one.
FAN_SCAN = dict(beam="fan", columns=64, projections=90, slices=2, shape="shepp-logan-3d",
                fov=(-0.9, 0.9, -0.9, 0.9, -0.3, 0.3))
CONE_SCAN = dict(beam="cone", columns=32, rows=24, projections=40)


def phantom_options(scan):
    """The command line's spelling of a phantom() call."""
    options = []
    for key, value in scan.items():
        if isinstance(value, (tuple, list)):
            value = ",".join(repr(float(v)) for v in value)
        options += ["--" + key.replace("_", "-"), str(value)]
    return options


@pytest.fixture(scope="module")
def fan_scan():
    return tomorecon.phantom(**FAN_SCAN)


@pytest.fixture(scope="module")
def cone_scan():
    return tomorecon.phantom(**CONE_SCAN)
