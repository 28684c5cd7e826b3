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
# A runtime folder of the demo's own: its shell never hands its command line to a Brisko POS, a
# demo or a test run beside it, nor takes theirs. A Wayland display named inside the session's
# runtime folder stays reachable.
SESSION_RUNTIME=${XDG_RUNTIME_DIR:-}
export XDG_RUNTIME_DIR="$BRISKO_DATA_DIR/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "$SESSION_RUNTIME" ]; then
  export WAYLAND_DISPLAY="$SESSION_RUNTIME/$WAYLAND_DISPLAY"
fi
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

# A print system of the demo's own: a private cupsd with two raw queues whose "printers" keep
# their jobs as files. The shell and its device service reach it through CUPS_SERVER; HOME holds
# the demo user's default printer (lpoptions) and Documents (PDF files).
CUPS_DIR="$BRISKO_DATA_DIR/cups"
mkdir -p "$CUPS_DIR"/{root,spool,cache,state,log}
chmod 755 "$BRISKO_DATA_DIR" "$CUPS_DIR"
cat > "$CUPS_DIR/cupsd.conf" <<CONF
Listen $CUPS_DIR/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat > "$CUPS_DIR/cups-files.conf" <<CONF
ServerRoot $CUPS_DIR/root
RequestRoot $CUPS_DIR/spool
CacheDir $CUPS_DIR/cache
StateDir $CUPS_DIR/state
ErrorLog $CUPS_DIR/log/error_log
AccessLog $CUPS_DIR/log/access_log
PageLog $CUPS_DIR/log/page_log
SystemGroup root
User lp
Group lp
CONF
/usr/sbin/cupsd -f -c "$CUPS_DIR/cupsd.conf" -s "$CUPS_DIR/cups-files.conf" >/dev/null 2>&1 &
PIDS+=($!)
export CUPS_SERVER="$CUPS_DIR/cups.sock"
for _ in $(seq 50); do lpstat -h "$CUPS_SERVER" -r >/dev/null 2>&1 && break; sleep 0.1; done
"$PYTHON" "$HERE/receipt_printer.py" 9100 "$BRISKO_DATA_DIR/printed/Bonprinter" >/dev/null &
PIDS+=($!)
"$PYTHON" "$HERE/receipt_printer.py" 9101 "$BRISKO_DATA_DIR/printed/Kantoor" >/dev/null &
PIDS+=($!)
lpadmin -h "$CUPS_SERVER" -p Bonprinter -v socket://127.0.0.1:9100 -E 2>/dev/null
lpadmin -h "$CUPS_SERVER" -p Kantoor -v socket://127.0.0.1:9101 -E 2>/dev/null
export HOME="$BRISKO_DATA_DIR/home"
mkdir -p "$HOME"
# The shell switches the screen keyboard on at start: in the demo's own settings file.
export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$HOME/.config"
lpoptions -h "$CUPS_SERVER" -d Kantoor >/dev/null 2>&1 || true

# The update server offers a newer demo version whose installer is sim/demo_installer.sh.
"$PYTHON" "$HERE/maker_service.py" --port "$MAKER_PORT" --quiet \
  --request-log "$BRISKO_DATA_DIR/maker-requests.jsonl" \
  --update-version 2.1.0 --update-installer "$HERE/demo_installer.sh" \
  --update-notes "Demo-update: snellere bonnen en een nieuwe klantdisplay." >/dev/null &
PIDS+=($!)
"$PYTHON" "$HERE/scale.py" "$BRISKO_DATA_DIR/com/COM3" --weight 1234 >/dev/null &
PIDS+=($!)
"$PYTHON" "$HERE/terminal.py" --port 4101 --device-port 4103 --delay 2 \
  --question "Handtekening akkoord?" --result from-question >/dev/null 2>"$BRISKO_DATA_DIR/terminal.log" &
PIDS+=($!)

echo "Demo data folder: $BRISKO_DATA_DIR (log: $BRISKO_DATA_DIR/log.txt)"
# A PC paired by an earlier run (a pairing record with a token) opens the till at once.
if ! "$PYTHON" -c 'import json, sys
try:
    token = json.load(open(sys.argv[1], encoding="utf-8")).get("token")
except Exception:
    token = None
sys.exit(0 if isinstance(token, str) and token.strip() else 1)' "$BRISKO_DATA_DIR/config.json"; then
  echo "The pairing window asks for a setup code: type 123456."
fi
cat <<TXT
The demo till page lists printers, prints, reads the scale (COM3, 1234 g) and makes card
payments against the terminal simulator on 127.0.0.1:4101 (it asks "Handtekening akkoord?").
Printers "Bonprinter" and "Kantoor" (the default) keep their jobs in $BRISKO_DATA_DIR/printed/;
"Printen via de app" on the till page prints silently to the printer it names. PDF files go to
$BRISKO_DATA_DIR/home/Documents/Brisko PDF. The tray menu is in the system tray when there is one.
The device service also answers curl on 127.0.0.1:58741 (see README.md). Stop with Ctrl+C.
Tray "Controleren op updates" offers version 2.1.0; Yes runs the demo installer, which notes its
arguments in $BRISKO_DATA_DIR/demo-installer.log and starts the shell again.
TXT
export BRISKO_DEMO_SHELL="$BIN/brisko-pos"
status=0
"$BIN/brisko-pos" || status=$?
# After an accepted update the demo installer starts the shell again: the demo goes on until
# that shell ends too.
INSTALLER_PID="$BRISKO_DATA_DIR/demo-installer.pid"
for _ in $(seq 20); do [ -s "$INSTALLER_PID" ] && break; sleep 0.1; done
while [ -s "$INSTALLER_PID" ]; do
  pid=$(cat "$INSTALLER_PID")
  rm -f "$INSTALLER_PID"
  while kill -0 "$pid" 2>/dev/null; do sleep 1; done
done
exit "$status"
