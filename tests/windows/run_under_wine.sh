#!/usr/bin/env bash
# The Windows leg of ./x test: the Windows programs of build-win/ under Wine, in a Wine prefix of
# their own inside that folder (made on first use), without a display.
#   1. unit_tests.exe: the unit tests of common/ and agent/ as Windows runs them;
#   2. the Linux integration tests that drive brisko-device-service.exe under Wine over HTTP:
#      the HTTP service, printing through Wine's spooler into the test's own cupsd, the payment
#      terminal link, and the Windows-only cases (printer list, COM port through a dosdevices link).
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

stop_wineserver() { "$WINESERVER" -k >/dev/null 2>&1 || true; }
trap stop_wineserver EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Wine prefix: creating $WINEPREFIX"
  "$WINE" wineboot --init >/dev/null 2>&1
  "$WINESERVER" -w
fi

# One server for the whole leg, started here so that its own messages (an object dump when a
# program is killed) stay out of the test output.
"$WINESERVER" -p 2>/dev/null

status=0
echo "== Windows unit tests (unit_tests.exe under Wine)"
(cd "$BUILD_WIN" && "$WINE" bin/unit_tests.exe --gtest_brief=1) || status=1

echo "== Integration tests against brisko-device-service.exe under Wine"
# The Linux program's own behaviour of its spooler (CUPS queues added while it runs, stopped
# queues) is left out: Wine's spooler takes the queues present when the program starts.
BRISKO_TEST_WINE="$WINE" BRISKO_TEST_WINDOWS_SERVICE="$BUILD_WIN/bin/brisko-device-service.exe" \
  "$BUILD/bin/integration_tests" --gtest_brief=1 \
  --gtest_filter='HttpService*:Opi*:CupsPrint.JobReachesThePrinterByteForByte:CupsPrint.ParallelRequestsBecomeSeparateJobs:WineDevices.*' \
  || status=1
exit $status
