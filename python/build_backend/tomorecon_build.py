"""The package's build backend (PEP 517), named by pyproject.toml.

It builds the Python module through the project's own CMake build and packs
what `cmake --install --component python` puts in place into a wheel: the
package's Python files, the compiled module and the project's shared
libraries it needs, which find each other by their RUNPATH of $ORIGIN.
Nothing is downloaded: pip runs it with --no-build-isolation.

The build folder is `--config-settings build-dir=FOLDER`, else
$TOMO_BUILD_DIR, else ./build; a folder not yet configured is configured
for the Python that runs pip.
"""

import base64
import hashlib
import os
import pathlib
import re
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PACKAGE = "tomorecon"
# A fixed time stamp: the same build gives the same wheel.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def _project():
    """The [project] table of pyproject.toml."""
    text = (SOURCE / "pyproject.toml").read_text()
    try:
        import tomllib
    except ImportError:  # before 3.11: the table's simple lines, as written there
        table = text.split("[project]", 1)[1].split("\n[", 1)[0]
        project = {}
        for key, value in re.findall(r'^([\w-]+)\s*=\s*(".*?"|\[.*?\])', table, re.M):
            items = re.findall(r'"(.*?)"', value)
            project[key] = items if value.startswith("[") else items[0]
        return project
    return tomllib.loads(text)["project"]


def _version():
    match = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text())
    if not match:
        raise RuntimeError("tomorecon_build: no VERSION in the project() line of CMakeLists.txt")
    return match.group(1)


def _dist_name():
    return "%s-%s" % (_project()["name"], _version())


def _tag():
    """The wheel's tag: this interpreter and ABI, this machine's platform."""
    version = "%d%d" % sys.version_info[:2]
    interpreter = ("cp" if sys.implementation.name == "cpython" else sys.implementation.name[:2]) + version
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return "%s-%s-%s" % (interpreter, interpreter, platform)


def _metadata():
    project = _project()
    lines = ["Metadata-Version: 2.1", "Name: " + project["name"], "Version: " + _version()]
    if "description" in project:
        lines.append("Summary: " + project["description"])
    if "requires-python" in project:
        lines.append("Requires-Python: " + project["requires-python"])
    lines += ["Requires-Dist: " + requirement for requirement in project.get("dependencies", [])]
    return "\n".join(lines) + "\n"


def _wheel_file():
    return "Wheel-Version: 1.0\nGenerator: tomorecon_build\nRoot-Is-Purelib: false\nTag: %s\n" % _tag()


def _build_folder(config_settings):
    folder = (config_settings or {}).get("build-dir") or os.environ.get("TOMO_BUILD_DIR") or str(SOURCE / "build")
    return pathlib.Path(folder).resolve()


def _run(*command):
    # pip shows the build's output with --verbose and when it fails.
    subprocess.run([str(part) for part in command], check=True, stdout=sys.stderr)


def _compile_and_stage(build, stage):
    """Builds the module in `build` and installs the package into `stage`;
    the package folder."""
    if not (build / "CMakeCache.txt").exists():
        # The interpreter behind a virtual environment: it has the headers.
        python = getattr(sys, "_base_executable", None) or sys.executable
        _run("cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DPython3_EXECUTABLE=" + python)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
    _run("cmake", "--build", build, "-j", jobs, "--target", "tomoreconPython")
    _run("cmake", "--install", build, "--component", "python", "--prefix", stage)
    package = pathlib.Path(stage) / PACKAGE
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    modules = sorted(path.name for path in package.glob("_core.*"))
    if modules != ["_core" + suffix]:
        raise RuntimeError("tomorecon_build: the build folder %s holds the module %s, not _core%s for this Python "
                           "(%s): build with a folder of its own (TOMO_BUILD_DIR=FOLDER or --config-settings "
                           "build-dir=FOLDER)" % (build, ", ".join(modules) or "(none)", suffix, sys.executable))
    return package


def _package_files(package):
    """(name in the wheel, file to read) for the package folder.  A library
    is stored once, under the name of the link to it (its soname, which the
    module and the other libraries ask the loader for)."""
    linked = {os.path.realpath(path) for path in package.iterdir() if path.is_symlink()}
    files = []
    for path in sorted(package.iterdir()):
        if path.is_dir() or (not path.is_symlink() and os.path.realpath(path) in linked):
            continue
        files.append(("%s/%s" % (PACKAGE, path.name), os.path.realpath(path)))
    return files


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def _write_wheel(path, files, dist_info):
    records = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        def add(name, data, mode=0o644):
            entry = zipfile.ZipInfo(name, ZIP_TIME)
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
            records.append(_record_line(name, data))

        for name, source in files:
            with open(source, "rb") as f:
                add(name, f.read(), os.stat(source).st_mode & 0o777)
        for name, text in (("METADATA", _metadata()), ("WHEEL", _wheel_file()), ("top_level.txt", PACKAGE + "\n")):
            add("%s/%s" % (dist_info, name), text.encode())
        record = "%s/RECORD" % dist_info
        records.append(record + ",,")
        entry = zipfile.ZipInfo(record, ZIP_TIME)
        entry.external_attr = 0o100644 << 16
        wheel.writestr(entry, "\n".join(records) + "\n", zipfile.ZIP_DEFLATED)


# The hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = _dist_name() + ".dist-info"
    folder = pathlib.Path(metadata_directory) / dist_info
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(_metadata())
    (folder / "WHEEL").write_text(_wheel_file())
    return dist_info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    name = "%s-%s.whl" % (_dist_name(), _tag())
    with tempfile.TemporaryDirectory(prefix="tomorecon-wheel-") as stage:
        package = _compile_and_stage(_build_folder(config_settings), stage)
        _write_wheel(pathlib.Path(wheel_directory) / name, _package_files(package), _dist_name() + ".dist-info")
    return name


def build_sdist(sdist_directory, config_settings=None):
    """The files git tracks, with PKG-INFO, as <name>-<version>.tar.gz."""
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z"], check=True, capture_output=True).stdout
    root = _dist_name()
    name = root + ".tar.gz"
    with tarfile.open(pathlib.Path(sdist_directory) / name, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for relative in sorted(filter(None, listed.decode().split("\0"))):
            path = SOURCE / relative
            if path.is_file():
                sdist.add(str(path), arcname="%s/%s" % (root, relative), recursive=False)
        info = tempfile.NamedTemporaryFile("w", suffix=".PKG-INFO", delete=False)
        try:
            info.write(_metadata())
            info.close()
            sdist.add(info.name, arcname="%s/PKG-INFO" % root)
        finally:
            os.unlink(info.name)
    return name
