#!/usr/bin/env bash
# Silent printing, timed (bench/silent_print_bench.cpp): the demo till page in the till window
# asks for a receipt through __briskoPrint; from that call to the promise's resolution (the print
# system has the job) and to the whole job at a raw capture queue of a private cupsd, median and
# p95 over the prints, and the job's size.
#
# Usage: bench/silent_print.sh BIN_DIR      (BIN_DIR holds silent_print_bench)
# Settings: BENCH_PRINTS (timed prints, default 20).
set -euo pipefail

BIN=${1:?usage: bench/silent_print.sh BIN_DIR}
BENCH=$BIN/silent_print_bench
[ -x "$BENCH" ] || { echo "bench: $BENCH not found; build first (./x build)" >&2; exit 1; }
# The browser engine refuses to run as root with its sandbox on; only the scripts switch it off.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

LOG=$(mktemp -t brisko-bench-print.XXXXXX)
trap 'rm -f "$LOG"' EXIT
# Other work on the machine skews the figures; the load before the run tells.
read -r LOAD1 LOAD5 LOAD15 _ </proc/loadavg
echo
echo "load average before the silent-print run: $LOAD1 $LOAD5 $LOAD15 (1, 5, 15 min) on $(nproc) CPUs"
# The engine's own chatter goes to the log, shown only when the run fails.
"$BENCH" "${BENCH_PRINTS:-20}" 2>"$LOG" || { cat "$LOG" >&2; exit 1; }
