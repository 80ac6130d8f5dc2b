"""The README's Python set-up and example work as written."""

import os
import pathlib
import re
import subprocess
import sys

from conftest import BUILD_DIR, SOURCE_DIR

EXAMPLE = SOURCE_DIR / "python" / "examples" / "slice_picture.py"


def test_the_readme_shows_the_example_file_as_it_is():
    readme = (SOURCE_DIR / "README.md").read_text()
    blocks = re.findall(r"<!-- python/examples/slice_picture.py -->\n```python\n(.*?)```", readme, re.S)
    assert blocks == [EXAMPLE.read_text()]


def test_the_example_saves_its_picture(tmp_path):
    result = subprocess.run([sys.executable, str(EXAMPLE)], cwd=tmp_path, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert "mean absolute error" in result.stdout and "wrote slice.png" in result.stdout
    picture = (tmp_path / "slice.png").read_bytes()
    assert picture.startswith(b"\x89PNG\r\n\x1a\n") and len(picture) > 10_000
    assert "100 %" in result.stderr  # the progress bar


def test_the_install_script_makes_the_package_importable_from_any_folder(tmp_path):
    venv = tmp_path / "venv"
    environment = dict(os.environ, TOMO_BUILD_DIR=str(BUILD_DIR))
    environment.pop("PYTHONPATH", None)
    install = subprocess.run(["bash", str(SOURCE_DIR / "scripts" / "install-python.sh"), str(venv)],
                             capture_output=True, text=True, env=environment)
    assert install.returncode == 0, install.stderr
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    check = ("import tomorecon; print(tomorecon.__file__); "
             "s = tomorecon.phantom(columns=32, projections=30, shape='disk'); "
             "print(float(tomorecon.fbp(s.projections, s.geometry).mean()))")
    result = subprocess.run([str(venv / "bin" / "python3"), "-c", check], cwd=elsewhere, capture_output=True,
                            text=True, env=environment)
    assert result.returncode == 0, result.stderr
    location, mean = result.stdout.split()
    assert pathlib.Path(location).is_relative_to(venv)
    assert 0.0 < float(mean) < 1.0
