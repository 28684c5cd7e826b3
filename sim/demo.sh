#!/usr/bin/env bash
# The demo: the shell (brisko-pos) against the maker's-service simulator, with a simulated scale
# on COM3 and a simulated card-payment terminal on 127.0.0.1:4101. Without a display it runs on
# Xvfb. Usage: sim/demo.sh BIN_DIR
# The data folder is BRISKO_DATA_DIR when it is set: name one to keep the pairing between runs.
# Else each run makes a new one in TMPDIR (else /tmp); the demo never removes it.
set -Eeuo pipefail
# Every step that fails says so: the demo never ends with a failure status and no word.
trap 'echo "Demo stopped: \"$BASH_COMMAND\" failed (sim/demo.sh line $LINENO)." >&2' ERR
fail() {
  echo "Demo stopped: $*" >&2
  exit 1
}
BIN=${1:?usage: sim/demo.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
MAKER_PORT=28780  # the demo build's API and till base URLs point here
PYTHON=$(command -v /usr/bin/python3 || command -v python3)
export BRISKO_DATA_DIR=${BRISKO_DATA_DIR:-$(mktemp -d --tmpdir brisko-demo-XXXXXX)}
mkdir -p "$BRISKO_DATA_DIR/com"
# What the demo's helpers say (the terminal simulator's messages go to terminal.log).
LOGS="$BRISKO_DATA_DIR/demo-logs"
mkdir -p "$LOGS"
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

# A busy machine is slow, not broken: each helper gets this long to come up.
READY_SECONDS=120
# Waits until the command after NAME, PID and LOG succeeds. When the helper NAME (process PID)
# ends first or the bound passes, the demo stops with a message and the end of the helper's LOG.
wait_up() {
  local name=$1 pid=$2 log=$3 deadline=$((SECONDS + READY_SECONDS))
  shift 3
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "$name ended at its start. It said:"$'\n'"$(tail -n 5 "$log")"
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "$name did not come up within $READY_SECONDS s. It said:"$'\n'"$(tail -n 5 "$log")"
    sleep 0.1
  done
}
# True once the simulator has said it listens ("ready ...", its first line).
said_ready() { grep -q '^ready ' "$1" 2>/dev/null; }
# Starts a simulator (sim/NAME ARG...) that logs to LOG and waits until it listens.
start_simulator() {
  local log=$1 script=$2
  shift 2
  "$PYTHON" "$HERE/$script" "$@" >"$log" 2>&1 &
  PIDS+=($!)
  wait_up "the simulator sim/$script" "$!" "$log" said_ready "$log"
}

if [ -z "${DISPLAY:-}" ]; then
  # A free display of its own, which Xvfb names once it takes connections.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$LOGS/xvfb.display" >"$LOGS/xvfb.log" 2>&1 &
  PIDS+=($!)
  wait_up "Xvfb" "$!" "$LOGS/xvfb.log" grep -qx '[0-9][0-9]*' "$LOGS/xvfb.display"
  DISPLAY=":$(cat "$LOGS/xvfb.display")"
  export DISPLAY
  openbox >/dev/null 2>&1 &
  PIDS+=($!)
  echo "No display: the shell runs on Xvfb $DISPLAY (to look at it: x11vnc -display $DISPLAY, from the Debian package x11vnc)."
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
# The scheduler and its admin tool live in /usr/sbin, which a user's PATH may lack.
CUPSD=$(PATH="$PATH:/usr/sbin" command -v cupsd) || fail "cupsd is missing: ./x setup installs it."
LPADMIN=$(PATH="$PATH:/usr/sbin" command -v lpadmin) || fail "lpadmin is missing: ./x setup installs it."
"$CUPSD" -f -c "$CUPS_DIR/cupsd.conf" -s "$CUPS_DIR/cups-files.conf" >"$CUPS_DIR/log/cupsd.out" 2>&1 &
CUPSD_PID=$!
PIDS+=("$CUPSD_PID")
export CUPS_SERVER="$CUPS_DIR/cups.sock"
# lpstat -r says whether the scheduler answers; its status is 0 either way.
scheduler_answers() { [ "$(LC_ALL=C lpstat -h "$CUPS_SERVER" -r 2>/dev/null)" = "scheduler is running" ]; }
wait_up "the demo's print system (cupsd)" "$CUPSD_PID" "$CUPS_DIR/log/cupsd.out" scheduler_answers
# A raw queue whose device is the receipt printer on PORT. lpadmin notes that raw queues are
# deprecated: said only when it fails.
add_printer() {
  local said
  said=$("$LPADMIN" -h "$CUPS_SERVER" -p "$1" -v "socket://127.0.0.1:$2" -E 2>&1) ||
    fail "the demo's print system did not take the printer $1: $said"
}
start_simulator "$LOGS/receipt-printer-Bonprinter.log" receipt_printer.py 9100 "$BRISKO_DATA_DIR/printed/Bonprinter"
start_simulator "$LOGS/receipt-printer-Kantoor.log" receipt_printer.py 9101 "$BRISKO_DATA_DIR/printed/Kantoor"
add_printer Bonprinter 9100
add_printer Kantoor 9101
export HOME="$BRISKO_DATA_DIR/home"
mkdir -p "$HOME"
# The shell switches the screen keyboard on at start: in the demo's own settings file.
export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$HOME/.config"
said=$(lpoptions -h "$CUPS_SERVER" -d Kantoor 2>&1 >/dev/null) ||
  fail "the demo's print system did not make Kantoor the default printer: $said"

# The update server offers a newer demo version whose installer is sim/demo_installer.sh.
start_simulator "$LOGS/maker-service.log" maker_service.py --port "$MAKER_PORT" --quiet \
  --request-log "$BRISKO_DATA_DIR/maker-requests.jsonl" \
  --update-version 2.1.0 --update-installer "$HERE/demo_installer.sh" \
  --update-notes "Demo-update: snellere bonnen en een nieuwe klantdisplay."
start_simulator "$LOGS/scale.log" scale.py "$BRISKO_DATA_DIR/com/COM3" --weight 1234
start_simulator "$BRISKO_DATA_DIR/terminal.log" terminal.py --port 4101 --device-port 4103 --delay 2 \
  --question "Handtekening akkoord?" --result from-question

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
