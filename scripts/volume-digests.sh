#!/usr/bin/env bash
# Prints one line per reconstruction of a fixed table of runs: the case and
# the MD5 of the voxels it wrote.  Run it with a build before and after a
# change that must not alter any volume, and compare the two listings:
#   bash scripts/volume-digests.sh BUILD_DIR > before.txt
# The runs cover all four filters, both engines, detector offsets, short
# scans, ramp windows, nearest sampling, blocks, several renderers,
# intensities and distributed ranks.
set -euo pipefail
build=$(cd "${1:?usage: volume-digests.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
tool=$build/apps/tomorecon/tomorecon
[ -x "$tool" ] || tool=$(find "$build" -name tomorecon -type f -perm -u+x | head -1)
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
cd "$work"

# The voxels only: headers may carry names and times.
digest() {
  local name=$1
  local bytes
  bytes=$(python3 - "$name" <<'PY'
import sys, re, os
path = sys.argv[1]
with open(path, 'rb') as f:
    data = f.read()
m = re.search(rb'ElementDataFile = LOCAL\n', data)
print(len(data) - m.end() if m else len(data))
PY
)
  tail -c "$bytes" "$name" | md5sum | cut -d' ' -f1
}

run() {
  local label=$1
  shift
  rm -f out.mha
  "$tool" "$@" -q -o out.mha >/dev/null 2>err.txt || { echo "$label FAILED: $(head -c 300 err.txt)"; return; }
  echo "$label $(digest out.mha)"
}

"$tool" phantom --beam cone --shape shepp-logan-3d --columns 64 --rows 48 --projections 90 -q \
  -o cone.mha --geometry-out cone.json
"$tool" phantom --beam cone --shape shepp-logan-3d --columns 64 --rows 48 --projections 90 -q \
  --column-offset 9.5 --row-offset -3.25 -o cone-off.mha --geometry-out cone-off.json
"$tool" phantom --beam cone --shape shepp-logan-3d --columns 64 --rows 48 --projections 70 -q \
  --start-angle 20 --end-angle 260 -o cone-short.mha --geometry-out cone-short.json
"$tool" phantom --beam cone --shape shepp-logan-3d --columns 48 --projections 60 -q \
  --intensity 40000 -o cone-counts.mha --geometry-out cone-counts.json
"$tool" phantom --beam fan --shape shepp-logan-3d --channels 96 --projections 120 --slices 5 -q \
  -o fan.mha --geometry-out fan.json
"$tool" phantom --beam fan --shape shepp-logan-3d --channels 96 --projections 120 --slices 3 -q \
  --column-offset 7.5 -o fan-off.mha --geometry-out fan-off.json 2>/dev/null ||
  "$tool" phantom --beam fan --shape shepp-logan-3d --channels 96 --projections 120 --slices 3 -q \
    --channel-offset 7 -o fan-off.mha --geometry-out fan-off.json
"$tool" phantom --beam fan --shape shepp-logan --channels 96 --projections 100 -q \
  --start-angle 10 --end-angle 250 -o fan-short.mha --geometry-out fan-short.json

for filter in fast ct; do
  for engine in layered per-slice; do
    common=(--filter "$filter" --engine "$engine")
    run "fdk-$filter-$engine" fdk cone.mha --geometry cone.json "${common[@]}"
    run "fdk-$filter-$engine-offsets" fdk cone-off.mha --geometry cone-off.json "${common[@]}"
    run "fdk-$filter-$engine-short" fdk cone-short.mha --geometry cone-short.json "${common[@]}"
    run "fdk-$filter-$engine-hann-nearest" fdk cone.mha --geometry cone.json "${common[@]}" \
      --ramp hann --cutoff 0.7 --interpolation nearest --size 40,36,30
    run "fdk-$filter-$engine-blocks" fdk cone.mha --geometry cone.json "${common[@]}" --blocks 3
    run "fdk-$filter-$engine-blocks-memory0" fdk cone.mha --geometry cone.json "${common[@]}" \
      --blocks 4 --memory 0
    run "fdk-$filter-$engine-counts" fdk cone-counts.mha --geometry cone-counts.json \
      "${common[@]}" --intensity --empty-level 40000
    run "fbp-$filter-$engine" fbp fan.mha --geometry fan.json "${common[@]}"
    run "fbp-$filter-$engine-offset" fbp fan-off.mha --geometry fan-off.json "${common[@]}"
    run "fbp-$filter-$engine-short" fbp fan-short.mha --geometry fan-short.json "${common[@]}" \
      --ramp shepp-logan
    run "fbp-$filter-$engine-size" fbp fan.mha --geometry fan.json "${common[@]}" --size 70,50 \
      --interpolation nearest
  done
  run "fdk-$filter-renderers-3" fdk cone.mha --geometry cone.json --filter "$filter" --engine layered --renderers 3
  if command -v mpirun >/dev/null; then
    for ranks in 2 3; do
      rm -f out.mha
      if mpirun --oversubscribe -n "$ranks" "$tool" fdk cone.mha --geometry cone.json \
        --filter "$filter" --engine layered -q -o out.mha >/dev/null 2>err.txt; then
        echo "fdk-$filter-mpi-$ranks $(digest out.mha)"
      else
        echo "fdk-$filter-mpi-$ranks FAILED: $(head -c 300 err.txt)"
      fi
      rm -f out.mha
      if mpirun --oversubscribe -n "$ranks" "$tool" fbp fan.mha --geometry fan.json \
        --filter "$filter" --engine layered -q -o out.mha >/dev/null 2>err.txt; then
        echo "fbp-$filter-mpi-$ranks $(digest out.mha)"
      else
        echo "fbp-$filter-mpi-$ranks FAILED: $(head -c 300 err.txt)"
      fi
    done
  fi
done
