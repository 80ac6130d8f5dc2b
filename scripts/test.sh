#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds, and runs every test twice, once
# on each kind of OpenGL context the GPU classes can have:
#   1. under a virtual X display that it starts itself: a GLUT window;
#   2. with no X display at all: EGL without a window;
# then the GPU tests once more on a second driver (Mesa's softpipe, EGL), so
# that what the library asks of a driver is checked on two.
# The X server must not reset when its last client leaves: parallel tests
# connect and disconnect all the time, and a connection made during a reset
# fails.  Tests that need both kinds in one run start an X server of their own.
# Then the fuzz targets of the file readers run for a short fixed time
# (scripts/fuzz.sh; TOMO_FUZZ_SECONDS=0 skips them).
set -euo pipefail
# The distributed tests start mpirun, which refuses root unless told twice
# (containers and CI run as root).
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TOMO_BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
# One style over the tree: an unformatted file fails the run before the tests.
bash "$here/scripts/format.sh" --check
cd "$build"
# The library chooses the kind by itself in both runs.
unset TOMO_GL_CONTEXT
echo "test: every test with an X display (GLUT windows)" >&2
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  ctest --output-on-failure -j "$(nproc)" "$@"
echo "test: every test without an X display (EGL)" >&2
env -u DISPLAY -u XAUTHORITY ctest --output-on-failure -j "$(nproc)" "$@"
# softpipe draws on one thread: the cone-beam accuracy runs (one to two
# minutes each there) are left to the passes above, and so is the refusal of
# 2^21-wide textures, which softpipe's own texture allocation does not survive
# (a stack overflow detected inside the driver).  The processor engine's
# comparisons with the layered engine are held to llvmpipe's sampling: with
# nearest sampling on a shifted fan-beam detector softpipe's layered volume
# was measured 1.6e-4 of the peak from the processor's, beyond the 1e-5
# those tests hold; and two fan-beam slices drawn by the tiled engine there
# came 1.16e-5 and 1.18e-5 of the peak from the layered engine's at the
# corners past the detector (the tiled engine's placement test does run).
# The resident-memory check of 50 runs is left to the passes above too: on
# softpipe beside the other tests it failed once in three full passes here
# and passed alone every time.
echo "test: the GPU tests on a second driver (softpipe, EGL)" >&2
env -u DISPLAY -u XAUTHORITY GALLIUM_DRIVER=softpipe ctest --output-on-failure -j "$(nproc)" \
  -R '^(cg|gpu|fanbeam|conebeam)[.]|^apps[.](Engines|EngineChoice)[.]' \
  -E 'Accuracy[.]|FailureAfterTheGpuSetUpReleasesEverything|Native|FanBeamTiled[.]|RepeatedRuns[.]' "$@"
bash "$here/scripts/fuzz.sh"
