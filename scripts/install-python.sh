#!/usr/bin/env bash
# Installs the Python package tomorecon into a virtual environment made from
# Debian's Python (/usr/bin/python3) with its system site packages, so that
# Debian's numpy, tqdm and matplotlib serve it.  With the environment active,
# `python3 -c "import tomorecon"` works from any folder:
#
#   bash scripts/install-python.sh [VENV]     # default VENV: .venv here
#   source .venv/bin/activate
#
# Builds first when needed.  Installing again replaces the package; nothing
# is fetched from the network.  With pip (Debian's, seen through the system
# site packages) it installs as `pip install --no-build-isolation .` does.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TOMO_BUILD_DIR:-$here/build}
venv=${1:-$here/.venv}
python=${TOMO_PYTHON:-/usr/bin/python3}

if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j "$(nproc)" --target tomoreconPython
else
  bash "$here/scripts/build.sh"
fi
if [ ! -x "$venv/bin/python3" ]; then
  "$python" -m venv --system-site-packages --without-pip "$venv"
fi
if "$venv/bin/python3" -m pip --version >/dev/null 2>&1; then
  # Through the build backend of pyproject.toml, so that pip knows the
  # package (pip list, pip uninstall).
  TOMO_BUILD_DIR="$build" "$venv/bin/python3" -m pip install -q --no-build-isolation --no-index --no-cache-dir \
    --disable-pip-version-check --force-reinstall --no-deps "$here"
else
  site=$("$venv/bin/python3" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
  rm -rf "$site/tomorecon"
  cmake --install "$build" --component python --prefix "$site" >/dev/null
fi
echo "install-python: tomorecon is in $venv; activate it with: source $venv/bin/activate" >&2
