#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds, and runs every test under a
# virtual X display that it starts itself (the GPU tests need one).  The server
# must not reset when its last client leaves: parallel tests connect and
# disconnect all the time, and a connection made during a reset fails.
# Then the fuzz targets of the file readers run for a short fixed time
# (scripts/fuzz.sh; TOMO_FUZZ_SECONDS=0 skips them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TOMO_BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  ctest --output-on-failure -j "$(nproc)" "$@"
bash "$here/scripts/fuzz.sh"
