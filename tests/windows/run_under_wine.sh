#!/usr/bin/env bash
# The Windows leg of ./x test: the Windows programs of build-win/ under Wine, in a Wine prefix of
# their own inside that folder (made on first use), without a display but for the first step.
#   1. dialog_tests.exe: the message boxes, shown on a virtual display of their own;
#   2. unit_tests.exe: the unit tests of common/ and agent/ and the shell's Windows helpers as
#      Windows runs them;
#   3. maintenance_tests.exe: the maker's-service client, self-update and remote support, with
#      sim/maker_service.py started on this side by sim_launcher.py;
#   4. the Linux integration tests that drive Windows programs under Wine: brisko-device-service.exe
#      over HTTP (the HTTP service, printing through Wine's spooler into the test's own cupsd, the
#      payment terminal link, the printer list and a COM port through a dosdevices link), and
#      language_probe.exe and error_text_probe.exe under one locale after another.
# Usage: run_under_wine.sh BUILD_WIN_DIR LINUX_BUILD_DIR
set -euo pipefail
BUILD_WIN=$(realpath "$1")
BUILD=$(realpath "$2")

export WINEPREFIX="$BUILD_WIN/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no display: the programs are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver

# A temporary folder of the leg's own, removed at the end: Wine keeps its server's folder there,
# and the tests their files.
LEG_TMPDIR=$(mktemp -d)
export TMPDIR="$LEG_TMPDIR"
DISPLAY_PIDS=()
stop_wineserver() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ ${#DISPLAY_PIDS[@]} -gt 0 ]; then kill "${DISPLAY_PIDS[@]}" 2>/dev/null || true; fi
  rm -rf "$LEG_TMPDIR"
}
trap stop_wineserver EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Wine prefix: creating $WINEPREFIX"
  "$WINE" wineboot --init >/dev/null 2>&1
  "$WINESERVER" -w
fi

status=0
echo "== Windows dialog tests (dialog_tests.exe under Wine, on a virtual display of their own)"
# Wine shows windows only in a session whose desktop began on a display, so these run in a Wine
# session of their own before the display-less one of the rest. The window manager spares Wine
# its wait for each window's state, which only a window manager answers.
DISPLAY_FILE=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$DISPLAY_FILE" 2>/dev/null &
DISPLAY_PIDS+=($!)
for _ in $(seq 100); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.1; done
DIALOG_DISPLAY=":$(head -n 1 "$DISPLAY_FILE")"
rm -f "$DISPLAY_FILE"
if [ "$DIALOG_DISPLAY" = ":" ]; then
  echo "no virtual display for the dialog tests: Xvfb (package xvfb) did not start" >&2
  status=1
else
  DISPLAY="$DIALOG_DISPLAY" openbox >/dev/null 2>&1 &
  DISPLAY_PIDS+=($!)
  (cd "$BUILD_WIN" && DISPLAY="$DIALOG_DISPLAY" "$WINE" bin/dialog_tests.exe --gtest_brief=1) ||
    status=1
fi
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w
kill "${DISPLAY_PIDS[@]}" 2>/dev/null || true
wait "${DISPLAY_PIDS[@]}" 2>/dev/null || true
DISPLAY_PIDS=()

# One server for the rest of the leg, started here so that its own messages (an object dump when
# a program is killed) stay out of the test output.
"$WINESERVER" -p 2>/dev/null

echo "== Windows unit tests (unit_tests.exe under Wine)"
(cd "$BUILD_WIN" && "$WINE" bin/unit_tests.exe --gtest_brief=1) || status=1

echo "== Windows maintenance tests (maintenance_tests.exe under Wine)"
# A Windows program cannot start the Linux simulators: the launcher does it on its behalf.
LAUNCHER_OUT=$(mktemp)
python3 "$(dirname "$0")/sim_launcher.py" >"$LAUNCHER_OUT" &
LAUNCHER_PID=$!
for _ in $(seq 100); do grep -q '^ready ' "$LAUNCHER_OUT" && break; sleep 0.1; done
(cd "$BUILD_WIN" && BRISKO_TEST_SIM_LAUNCHER=$(sed -n 's/^ready //p' "$LAUNCHER_OUT") \
  "$WINE" bin/maintenance_tests.exe --gtest_brief=1) || status=1
kill "$LAUNCHER_PID" 2>/dev/null || true
wait "$LAUNCHER_PID" 2>/dev/null || true
rm -f "$LAUNCHER_OUT"

echo "== Integration tests against brisko-device-service.exe and the language probes under Wine"
# The Linux program's own behaviour of its spooler (CUPS queues added while it runs, stopped
# queues) is left out: Wine's spooler takes the queues present when the program starts.
BRISKO_TEST_WINE="$WINE" BRISKO_TEST_WINDOWS_SERVICE="$BUILD_WIN/bin/brisko-device-service.exe" \
  "$BUILD/bin/integration_tests" --gtest_brief=1 \
  --gtest_filter='HttpService*:Opi*:CupsPrint.JobReachesThePrinterByteForByte:CupsPrint.ParallelRequestsBecomeSeparateJobs:WineDevices.*:WineLanguage.*' \
  || status=1
exit $status
