#!/usr/bin/env bash
# The demo: the shell (brisko-pos) against the maker's-service simulator, with a simulated scale
# on COM3 and a simulated card-payment terminal on 127.0.0.1:4101. Without a display it runs on
# Xvfb. Usage: sim/demo.sh BIN_DIR
# The data folder is BRISKO_DATA_DIR when it is set: name one to keep the pairing between runs.
# Else each run makes a new one in TMPDIR (else /tmp); the demo never removes it.
set -euo pipefail
BIN=${1:?usage: sim/demo.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
MAKER_PORT=28780  # the demo build's API and till base URLs point here
PYTHON=$(command -v /usr/bin/python3 || command -v python3)
export BRISKO_DATA_DIR=${BRISKO_DATA_DIR:-$(mktemp -d --tmpdir brisko-demo-XXXXXX)}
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
SHELL_PROGRAM="$BIN/brisko-pos"
# The shells of this demo, however they were started (see demo_shells.py).
demo_shells() { "$PYTHON" "$HERE/demo_shells.py" "$SHELL_PROGRAM" "$BRISKO_DATA_DIR"; }
# The demo installer notes its process here; it becomes the new shell after a moment.
INSTALLER_PID="$BRISKO_DATA_DIR/demo-installer.pid"
rm -f "$INSTALLER_PID"
PIDS=()
CUPS_DIR=
CUPSD_PID=
stop_demo() {
  local installer=
  if [ -s "$INSTALLER_PID" ]; then installer=$(cat "$INSTALLER_PID"); fi
  # shellcheck disable=SC2046,SC2086  # process ids, one a word, none when empty
  kill $installer $(demo_shells) "${PIDS[@]}" 2>/dev/null || true
  if [ -n "$CUPSD_PID" ]; then wait "$CUPSD_PID" 2>/dev/null || true; fi
  if [ -n "$CUPS_DIR" ]; then rm -rf "$CUPS_DIR"; fi
}
trap stop_demo EXIT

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
# the demo user's default printer (lpoptions) and Documents (PDF files). Every file the scheduler
# writes stays in a folder of its own, removed at the end: in the shared /tmp, not in TMPDIR,
# since its backends and filters run as lp, which a private TMPDIR (mode 0700) keeps out.
CUPS_DIR=$(mktemp -d /tmp/brisko-demo-cups-XXXXXX)
mkdir -p "$CUPS_DIR"/{root,spool/tmp,cache,state,log}
chmod 755 "$CUPS_DIR"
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
TempDir $CUPS_DIR/spool/tmp
CacheDir $CUPS_DIR/cache
StateDir $CUPS_DIR/state
ServerKeychain $CUPS_DIR/ssl
Printcap $CUPS_DIR/printcap
ErrorLog $CUPS_DIR/log/error_log
AccessLog $CUPS_DIR/log/access_log
PageLog $CUPS_DIR/log/page_log
SystemGroup root
User lp
Group lp
CONF
/usr/sbin/cupsd -f -c "$CUPS_DIR/cupsd.conf" -s "$CUPS_DIR/cups-files.conf" >/dev/null 2>&1 &
CUPSD_PID=$!
PIDS+=("$CUPSD_PID")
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
ORIGIN="http://127.0.0.1:$MAKER_PORT"  # the till's origin: the one /opi/ and /scale/ admit
DEVICE=http://127.0.0.1:58741
cat <<TXT
The demo till page lists printers, prints, reads the scale (COM3, 1234 g) and makes card
payments against the terminal simulator on 127.0.0.1:4101 (it asks "Handtekening akkoord?").
Printers "Bonprinter" and "Kantoor" (the default) keep their jobs in $BRISKO_DATA_DIR/printed/;
"Printen via de app" on the till page prints silently to the printer it names. PDF files go to
$BRISKO_DATA_DIR/home/Documents/Brisko PDF. The tray menu is in the system tray when there is one;
a new print mode there asks for a restart, after which the demo goes on with the new shell.
A card payment through the device service with curl, as the till page makes it (the terminal
simulator logs the messages in $BRISKO_DATA_DIR/terminal.log):
  curl -H 'Origin: $ORIGIN' -d '{"terminalIp":"127.0.0.1","poort":4101,"toestelPoort":4103,"framing":"len4","bedrag":"12.50","referentie":"demo-1"}' $DEVICE/opi/betaal
  curl -H 'Origin: $ORIGIN' $DEVICE/opi/status
  curl -H 'Origin: $ORIGIN' -d '{"akkoord":true}' $DEVICE/opi/invoer
  curl -H 'Origin: $ORIGIN' $DEVICE/opi/status
The first starts it, the status shows the question once the terminal asks it (after about 2 s),
the third answers Yes, and the last shows the result ("geslaagd") with the card receipt.
Tray "Controleren op updates" offers version 2.1.0; Yes runs the demo installer, which notes its
arguments in $BRISKO_DATA_DIR/demo-installer.log and starts the shell again. Stop with Ctrl+C.
TXT
export BRISKO_DEMO_SHELL="$SHELL_PROGRAM"
status=0
"$SHELL_PROGRAM" || status=$?
# The shell may go on in a new process: a restart (after a new print mode) starts it again
# detached from this script, and after an accepted update the demo installer starts it again a
# moment later. The demo goes on until no shell of its own is left.
for _ in $(seq 20); do [ -s "$INSTALLER_PID" ] && break; sleep 0.1; done
while :; do
  pids=$(demo_shells)
  if [ -s "$INSTALLER_PID" ]; then
    pids+=" $(cat "$INSTALLER_PID")"
    rm -f "$INSTALLER_PID"
  fi
  [ -n "${pids//[[:space:]]/}" ] || break
  for pid in $pids; do
    while kill -0 "$pid" 2>/dev/null; do sleep 1; done
  done
done
exit "$status"
