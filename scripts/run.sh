#!/usr/bin/env bash
# The main job: sets up a fresh machine if needed, builds, then runs the
# embedded default (tomorecon demo), which scans the 3-D Shepp-Logan head,
# reconstructs it with all four filters and writes volumes and pictures into
# ./out.  The GPU filters render in a GLUT window where an X display is set
# and through EGL without one.  It also installs the Python package tomorecon
# into .venv (scripts/install-python.sh).  Extra arguments go to the demo
# (e.g. --size 256).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TOMO_BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
bash "$here/scripts/install-python.sh"
cd "$here"
"$build/apps/tomorecon/tomorecon" demo --out "$here/out" "$@"
