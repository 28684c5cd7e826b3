#!/usr/bin/env bash
# The demo: the device service in the foreground, with a simulated counter scale on COM3.
# Usage: sim/demo.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: sim/demo.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
ORIGIN=${BRISKO_DEMO_ORIGIN:-http://127.0.0.1:8765}
PORT=${BRISKO_DEMO_PORT:-58741}
export BRISKO_DATA_DIR=${BRISKO_DATA_DIR:-$(mktemp -d /tmp/brisko-demo-XXXXXX)}
mkdir -p "$BRISKO_DATA_DIR/com"

python3 "$HERE/scale.py" "$BRISKO_DATA_DIR/com/COM3" --weight 1234 >/dev/null &
SCALE=$!
trap 'kill $SCALE 2>/dev/null || true' EXIT

cat <<TXT
Demo data folder: $BRISKO_DATA_DIR (log: $BRISKO_DATA_DIR/log.txt)
Scale simulator on COM3 (answers 1234 g). Try, in another terminal:
  curl -s http://127.0.0.1:$PORT/printers
  curl -s -H 'Origin: $ORIGIN' http://127.0.0.1:$PORT/scale/ports
  curl -s -H 'Origin: $ORIGIN' 'http://127.0.0.1:$PORT/scale/weight?port=COM3'
  curl -s -X POST -d '{"printer":"NAAM","data":"Hallo\\n"}' http://127.0.0.1:$PORT/print
Stop with Ctrl+C.
TXT
"$BIN/brisko-device-service" --origin "$ORIGIN" --port "$PORT"
