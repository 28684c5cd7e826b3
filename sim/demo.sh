#!/usr/bin/env bash
# The demo: the shell (brisko-pos) against the maker's-service simulator, with a simulated scale
# on COM3 and a simulated card-payment terminal on 127.0.0.1:4101. Without a display it runs on
# Xvfb. Usage: sim/demo.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: sim/demo.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
MAKER_PORT=28780  # the demo build's API and till base URLs point here
PYTHON=$(command -v /usr/bin/python3 || command -v python3)
export BRISKO_DATA_DIR=${BRISKO_DATA_DIR:-$(mktemp -d /tmp/brisko-demo-XXXXXX)}
mkdir -p "$BRISKO_DATA_DIR/com"
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  PIDS+=($!)
  sleep 1
  openbox >/dev/null 2>&1 &
  PIDS+=($!)
  echo "No display: the shell runs on Xvfb $DISPLAY (e.g. x11vnc -display $DISPLAY to look at it)."
fi

"$PYTHON" "$HERE/maker_service.py" --port "$MAKER_PORT" --quiet \
  --request-log "$BRISKO_DATA_DIR/maker-requests.jsonl" >/dev/null &
PIDS+=($!)
"$PYTHON" "$HERE/scale.py" "$BRISKO_DATA_DIR/com/COM3" --weight 1234 >/dev/null &
PIDS+=($!)
"$PYTHON" "$HERE/terminal.py" --port 4101 --device-port 4103 --delay 2 \
  --question "Handtekening akkoord?" --result from-question >/dev/null 2>"$BRISKO_DATA_DIR/terminal.log" &
PIDS+=($!)

cat <<TXT
Demo data folder: $BRISKO_DATA_DIR (log: $BRISKO_DATA_DIR/log.txt)
The pairing window asks for a setup code: type 123456.
The demo till page then lists printers, prints, reads the scale (COM3, 1234 g) and makes card
payments against the terminal simulator on 127.0.0.1:4101 (it asks "Handtekening akkoord?").
The device service also answers curl on 127.0.0.1:58741 (see README.md). Stop with Ctrl+C.
TXT
"$BIN/brisko-pos"
