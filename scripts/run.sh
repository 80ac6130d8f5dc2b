#!/usr/bin/env bash
# The main job: sets up a fresh machine if needed, builds, then runs the
# embedded default (tomorecon demo), which scans the 3-D Shepp-Logan head,
# reconstructs it with all four filters and writes volumes and pictures into
# ./out.  The GPU filters need an X display; without one a virtual display is
# started with xvfb-run.  Extra arguments go to the demo (e.g. --size 256).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TOMO_BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
cd "$here"
if [ -n "${DISPLAY:-}" ]; then
  "$build/apps/tomorecon/tomorecon" demo --out "$here/out" "$@"
else
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$build/apps/tomorecon/tomorecon" demo --out "$here/out" "$@"
fi
