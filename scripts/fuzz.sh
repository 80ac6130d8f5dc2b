#!/usr/bin/env bash
# Builds the fuzz targets of tomorecon's file readers and geometry parser with
# clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into
# ./build-fuzz (or $TOMO_FUZZ_BUILD_DIR) and runs each of them, side by side,
# for TOMO_FUZZ_SECONDS seconds (default 25; 0 skips) starting from a copy of
# the committed corpus.  Any crash, sanitizer report, leak or timeout fails the
# run; the input that caused it is kept beside the fuzzer's log in the build
# folder.  Prints each fuzzer's coverage (edges) at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TOMO_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${TOMO_FUZZ_SECONDS:-25}
if [ "$seconds" = 0 ]; then exit 0; fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTOMO_BUILD_FUZZERS=ON -DTOMO_BUILD_TESTS=OFF >/dev/null
mkdir -p "$build"
if ! cmake --build "$build" -j "$(nproc)" --target tomoreconFuzzers >"$build/fuzz-build.log" 2>&1; then
  cat "$build/fuzz-build.log" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readers=(MetaImage Tiff Raw Geometry RtkGeometry CompressedStream)
pids=()
for reader in "${readers[@]}"; do
  corpus=$(echo "$reader" | tr '[:upper:]' '[:lower:]')
  # libFuzzer adds what it finds to its first corpus folder: a copy keeps the tree clean.
  cp -r "$here/apps/tomorecon/fuzz/corpus/$corpus" "$work/$corpus"
  "$build/apps/tomorecon/tomorecon${reader}Fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-$corpus-" "$work/$corpus" >"$build/fuzz-$corpus.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!readers[@]}"; do
  corpus=$(echo "${readers[$i]}" | tr '[:upper:]' '[:lower:]')
  if ! wait "${pids[$i]}"; then
    echo "fuzz: ${readers[$i]} failed (log: $build/fuzz-$corpus.log):" >&2
    tail -n 40 "$build/fuzz-$corpus.log" >&2
    status=1
  fi
  edges=$(grep -o 'cov: [0-9]*' "$build/fuzz-$corpus.log" | tail -n 1 | cut -d' ' -f2)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$corpus.log" | grep -o '[0-9]*$' || true)
  echo "fuzz: ${readers[$i]}: ${edges:-?} edges covered in ${runs:-?} runs of ${seconds} s"
done
exit $status
