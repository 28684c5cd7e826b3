#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (or $BRISKO_FUZZ_BUILD_DIR) and, with
# "run SECONDS", runs each for that long on its own corpus folder:
#   fuzz/build.sh            build only
#   fuzz/build.sh run 30     build, then fuzz each target for 30 s
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BRISKO_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}

cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD"

if [ "${1:-}" = run ]; then
  seconds=${2:-30}
  for target in frame_reader_fuzz parse_xml_fuzz request_readers_fuzz; do
    corpus="$BUILD/corpus/$target"
    mkdir -p "$corpus"
    cp -n "$ROOT/fuzz/seeds/$target"/* "$corpus/" 2>/dev/null || true
    echo "== $target, $seconds s"
    "$BUILD/bin/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -artifact_prefix="$BUILD/" "$corpus"
  done
fi
