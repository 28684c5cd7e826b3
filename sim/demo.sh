#!/usr/bin/env bash
# The demo: the device service in the foreground, with a simulated counter scale on COM3 and a
# simulated card-payment terminal on 127.0.0.1:4101.
# Usage: sim/demo.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: sim/demo.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
ORIGIN=${BRISKO_DEMO_ORIGIN:-http://127.0.0.1:8765}
PORT=${BRISKO_DEMO_PORT:-58741}
PYTHON=$(command -v /usr/bin/python3 || command -v python3)
export BRISKO_DATA_DIR=${BRISKO_DATA_DIR:-$(mktemp -d /tmp/brisko-demo-XXXXXX)}
mkdir -p "$BRISKO_DATA_DIR/com"

"$PYTHON" "$HERE/scale.py" "$BRISKO_DATA_DIR/com/COM3" --weight 1234 >/dev/null &
SCALE=$!
"$PYTHON" "$HERE/terminal.py" --port 4101 --device-port 4103 --delay 2 \
  --question "Handtekening akkoord?" --result from-question >/dev/null 2>"$BRISKO_DATA_DIR/terminal.log" &
TERMINAL=$!
trap 'kill $SCALE $TERMINAL 2>/dev/null || true' EXIT

H="-H 'Origin: $ORIGIN'"
cat <<TXT
Demo data folder: $BRISKO_DATA_DIR (log: $BRISKO_DATA_DIR/log.txt)
Scale simulator on COM3 (answers 1234 g); payment terminal simulator on 127.0.0.1:4101, which
asks the cashier "Handtekening akkoord?" during a payment. Try, in another terminal:
  curl -s http://127.0.0.1:$PORT/printers
  curl -s $H 'http://127.0.0.1:$PORT/scale/weight?port=COM3'
  curl -s $H -d '{"terminalIp":"127.0.0.1"}' http://127.0.0.1:$PORT/opi/instellen
  curl -s $H -d '{"terminalIp":"127.0.0.1","bedrag":"12,50","referentie":"bon 1"}' http://127.0.0.1:$PORT/opi/betaal
  curl -s $H http://127.0.0.1:$PORT/opi/status        # repeat: texts, receipt, the open question
  curl -s $H -d '{"akkoord":true}' http://127.0.0.1:$PORT/opi/invoer
  curl -s $H -d '' http://127.0.0.1:$PORT/opi/afbreken  # instead of answering: abort
Stop with Ctrl+C.
TXT
"$BIN/brisko-device-service" --origin "$ORIGIN" --port "$PORT"
