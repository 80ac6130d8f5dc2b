"""`pip install --no-build-isolation .` and `pip wheel --no-build-isolation .`
through the build backend in the tree: into fresh virtual environments, with
no package index, importable from another folder."""

import os
import pathlib
import re
import subprocess
import sys
import zipfile

import pytest

from conftest import BUILD_DIR, SOURCE_DIR

# A tiny reconstruction of a disk of density 1: the inside near 1, the corner near 0.
CHECK = ("import tomorecon; print(tomorecon.__file__); "
         "s = tomorecon.phantom(columns=32, projections=30, shape='disk', radius=0.5); "
         "v = tomorecon.fbp(s.projections, s.geometry); print(float(v[16, 16]), float(v[1, 1]))")


def environment():
    # The package of the build folder stays out of sight; pip asks no index and keeps no cache.
    env = dict(os.environ, TOMO_BUILD_DIR=str(BUILD_DIR), PIP_NO_INDEX="1", PIP_NO_CACHE_DIR="1",
               PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.pop("PYTHONPATH", None)
    return env


def run(*command, cwd=None):
    result = subprocess.run([str(part) for part in command], cwd=cwd, capture_output=True, text=True,
                            env=environment())
    assert result.returncode == 0, "%s failed:\n%s\n%s" % (" ".join(map(str, command)), result.stdout, result.stderr)
    return result


def fresh_environment(folder):
    """A new virtual environment of this Python with pip of its own; the
    system's site packages give it numpy (there is no index to fetch it from)."""
    run(sys.executable, "-m", "venv", "--system-site-packages", folder)
    return pathlib.Path(folder) / "bin" / "python"


def check_import_elsewhere(python, venv, folder):
    folder.mkdir()
    location, inside, corner = run(python, "-c", CHECK, cwd=folder).stdout.split()
    assert pathlib.Path(location).is_relative_to(venv)
    assert abs(float(inside) - 1.0) < 0.1 and abs(float(corner)) < 0.1
    return pathlib.Path(location).parent


def project_libraries(module):
    """What the loader makes of the module's project libraries: {name: path}."""
    listing = run("ldd", module).stdout
    assert "not found" not in listing, listing
    return dict(re.findall(r"^\s*(lib(?:tomo\w*)\.so[.\d]*) => (\S+)", listing, re.M))


def test_pip_install_builds_through_cmake_into_a_fresh_environment(tmp_path):
    venv = tmp_path / "venv"
    python = fresh_environment(venv)
    run(python, "-m", "pip", "install", "--no-build-isolation", SOURCE_DIR, cwd=SOURCE_DIR)
    package = check_import_elsewhere(python, venv, tmp_path / "elsewhere")
    (module,) = package.glob("_core.*.so")
    libraries = project_libraries(module)
    assert {"libtomoReconstructionCG", "libtomoCgRuntime"} <= {name.split(".")[0] for name in libraries}
    # Every project library comes from the installed package, none from the build folder.
    assert all(pathlib.Path(path).parent == package for path in libraries.values()), libraries
    # pip knows what it installed and takes it away again.
    assert "tomorecon" in run(python, "-m", "pip", "list").stdout
    run(python, "-m", "pip", "uninstall", "-y", "tomorecon")
    assert not package.exists()


def test_the_wheel_carries_its_libraries_and_installs_elsewhere(tmp_path):
    wheels = tmp_path / "wheels"
    run(sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", wheels, SOURCE_DIR,
        cwd=SOURCE_DIR)
    (wheel,) = wheels.glob("tomorecon-*.whl")
    tag = "cp%d%d" % sys.version_info[:2]
    assert wheel.name.endswith("-%s-%s-linux_x86_64.whl" % (tag, tag))
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        assert archive.testzip() is None
        record = archive.read(next(n for n in names if n.endswith(".dist-info/RECORD"))).decode()
        metadata = archive.read(next(n for n in names if n.endswith(".dist-info/METADATA"))).decode()
    assert "Requires-Dist: numpy" in metadata and re.search(r"^Version: \d+\.\d+\.\d+$", metadata, re.M)
    # The module, the Python files and each project library once, under its soname.
    package_files = sorted(n.split("/", 1)[1] for n in names if n.startswith("tomorecon/"))
    assert {"__init__.py", "_image.py", "_progress.py"} <= set(package_files)
    assert any(re.fullmatch(r"_core\..*\.so", n) for n in package_files)
    libraries = [n for n in package_files if n.startswith("lib")]
    assert len(libraries) == len({n.split(".so")[0] for n in libraries}) >= 2
    assert all(re.fullmatch(r"lib\w+\.so\.\d+\.\d+", n) for n in libraries), libraries
    assert all(line.split(",")[0] in names for line in record.splitlines())

    # Unpacked anywhere, the module finds the libraries beside it ($ORIGIN).
    unpacked = tmp_path / "unpacked"
    with zipfile.ZipFile(wheel) as archive:
        archive.extractall(unpacked)
    (module,) = (unpacked / "tomorecon").glob("_core.*.so")
    assert "$ORIGIN" in run("readelf", "-d", module).stdout
    found = project_libraries(module)
    assert sorted(found) == sorted(libraries)
    assert all(pathlib.Path(path).parent == unpacked / "tomorecon" for path in found.values()), found

    # Installed from the wheel alone into another new environment.
    venv = tmp_path / "other-venv"
    python = fresh_environment(venv)
    run(python, "-m", "pip", "install", wheel)
    check_import_elsewhere(python, venv, tmp_path / "elsewhere")


def test_a_build_folder_for_another_python_is_refused_by_name(tmp_path):
    # The backend's own check, without pip: a module of another interpreter's suffix.
    sys.path.insert(0, str(SOURCE_DIR / "python" / "build_backend"))
    try:
        import tomorecon_build
    finally:
        sys.path.pop(0)
    stage = tmp_path / "stage" / "tomorecon"
    stage.mkdir(parents=True)
    (stage / "_core.cpython-39-x86_64-linux-gnu.so").write_bytes(b"")
    calls = []
    original = tomorecon_build._run
    tomorecon_build._run = lambda *command: calls.append(command)
    try:
        with pytest.raises(RuntimeError, match=r"holds the module _core\.cpython-39.*TOMO_BUILD_DIR"):
            tomorecon_build._compile_and_stage(BUILD_DIR, tmp_path / "stage")
    finally:
        tomorecon_build._run = original
    assert [c[1] for c in calls] == ["--build", "--install"]
