#!/usr/bin/env bash
# Loopback HTTP benchmark of the device service, side by side with two reference servers that give
# the same replies: nginx (the practical limit on this machine) and a minimal Node.js server (a
# typical peer). Each is loaded by wrk with keep-alive connections on the CORS preflight
# (OPTIONS /print) and on an unknown path (GET /nope).
#
# Usage: bench/run.sh BIN_DIR      (BIN_DIR holds brisko-device-service)
# Settings: BENCH_SECONDS (per measured run, default 4), BENCH_ROUNDS (default 3),
# BENCH_CONNECTIONS (default 64).
#
# The targets it prints are informational: it exits 0 unless something failed to run or a
# reference server does not answer like ours.
set -euo pipefail

BIN=${1:?usage: bench/run.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
SERVICE=$BIN/brisko-device-service
SECONDS_PER_RUN=${BENCH_SECONDS:-4}
ROUNDS=${BENCH_ROUNDS:-3}
WARMUP_SECONDS=1
CONNECTIONS=${BENCH_CONNECTIONS:-64}
ORIGIN=https://kassa.bench

die() { echo "bench: $*" >&2; exit 1; }

[ -x "$SERVICE" ] || die "$SERVICE not found; build first (./x build)"
for tool in wrk nginx node curl taskset awk; do
  command -v "$tool" >/dev/null || die "'$tool' is missing (./x bench installs wrk and nginx)"
done

# --- processes and files, all released on exit ---------------------------------------------------
WORK=$(mktemp -d -t brisko-bench.XXXXXX)
STARTED=()
cleanup() {
  local pid
  for pid in "${STARTED[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${STARTED[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- cores: the servers on one half, wrk on the other --------------------------------------------
expand_cpu_list() {
  local part parts out=()
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then
      for ((c = ${part%-*}; c <= ${part#*-}; c++)); do out+=("$c"); done
    else
      out+=("$part")
    fi
  done
  echo "${out[@]}"
}
read -ra CPUS <<<"$(expand_cpu_list "$(awk '/^Cpus_allowed_list:/ {print $2}' /proc/self/status)")"
if [ "${#CPUS[@]}" -ge 2 ]; then
  HALF=$((${#CPUS[@]} / 2))
  SERVER_CPUS=("${CPUS[@]:0:HALF}")
  WRK_CPUS=("${CPUS[@]:HALF}")
else
  SERVER_CPUS=("${CPUS[@]}")
  WRK_CPUS=("${CPUS[@]}")
fi
join_commas() { local IFS=,; echo "$*"; }
SERVER_SET=$(join_commas "${SERVER_CPUS[@]}")
WRK_SET=$(join_commas "${WRK_CPUS[@]}")
WRK_THREADS=${#WRK_CPUS[@]}
[ "$WRK_THREADS" -le "$CONNECTIONS" ] || WRK_THREADS=$CONNECTIONS

# --- ports ----------------------------------------------------------------------------------------
# Ports below the kernel's ephemeral range, so that no outgoing connection can hold them.
read -r EPHEMERAL_LOW _ </proc/sys/net/ipv4/ip_local_port_range
PORT_LOW=10000
[ "$EPHEMERAL_LOW" -gt $((PORT_LOW + 1000)) ] || PORT_LOW=1024
USED_PORTS=" "
# Sets PICKED to a port on which nobody listens yet (a connection attempt has to fail).
pick_port() {
  local port
  for _ in $(seq 100); do
    port=$((PORT_LOW + RANDOM % (EPHEMERAL_LOW - PORT_LOW)))
    [[ $USED_PORTS == *" $port "* ]] && continue
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      USED_PORTS+="$port "
      PICKED=$port
      return
    fi
  done
  die "no free port found on 127.0.0.1"
}

# Waits until the server behind PID answers on PORT; shows its log when it died.
wait_ready() {
  local name=$1 pid=$2 port=$3 log=$4
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$log" >&2 || true
      die "$name exited at start"
    fi
    curl -s -o /dev/null --max-time 1 -X OPTIONS "http://127.0.0.1:$port/print" && return 0
    sleep 0.1
  done
  die "$name did not answer on port $port"
}

# --- start the three servers on the same cores ----------------------------------------------------
NAMES=(ours nginx node)
declare -A PORT PID

pick_port
PORT[ours]=$PICKED
mkdir "$WORK/data"
BRISKO_DATA_DIR=$WORK/data taskset -c "$SERVER_SET" \
  "$SERVICE" --origin "$ORIGIN" --port "${PORT[ours]}" >"$WORK/ours.log" 2>&1 &
PID[ours]=$!
STARTED+=("${PID[ours]}")

pick_port
PORT[nginx]=$PICKED
mkdir "$WORK/nginx"
sed -e "s|@DIR@|$WORK/nginx|g" -e "s|@PORT@|${PORT[nginx]}|g" \
  -e "s|@WORKERS@|${#SERVER_CPUS[@]}|g" "$HERE/nginx.conf.in" >"$WORK/nginx/nginx.conf"
taskset -c "$SERVER_SET" nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" \
  -e "$WORK/nginx/error.log" >"$WORK/nginx.log" 2>&1 &
PID[nginx]=$!
STARTED+=("${PID[nginx]}")

pick_port
PORT[node]=$PICKED
taskset -c "$SERVER_SET" node "$HERE/node_server.js" "${PORT[node]}" >"$WORK/node.log" 2>&1 &
PID[node]=$!
STARTED+=("${PID[node]}")

for name in "${NAMES[@]}"; do
  log=$WORK/$name.log
  [ "$name" = nginx ] && log=$WORK/nginx/error.log
  wait_ready "$name" "${PID[$name]}" "${PORT[$name]}" "$log"
done

echo "Loopback HTTP benchmark: device service vs nginx $(nginx -v 2>&1 | sed 's|.*/||') (${#SERVER_CPUS[@]} workers) vs node $(node --version) (one process)"
echo "servers on CPUs $SERVER_SET, wrk on CPUs $WRK_SET ($WRK_THREADS threads, $CONNECTIONS keep-alive connections, ${SECONDS_PER_RUN} s per run, $ROUNDS rounds after ${WARMUP_SECONDS} s warm-up)"
echo

# --- the replies must be the same before any load --------------------------------------------------
REQUESTS=("OPTIONS /print" "GET /nope")
req_key() { echo "${1// /_}" | tr -d /; }
# Headers a server writes by itself and cannot leave out; they are listed, not compared.
OWN_HEADERS='^(server|date|connection|keep-alive):'

capture() {
  local name=$1 request=$2 file=$3
  curl -si --max-time 5 -X "${request%% *}" "http://127.0.0.1:${PORT[$name]}${request#* }" >"$file" ||
    die "$name did not answer $request"
  sed -n '1s/\r$//p' "$file" >"$file.status"
  sed -n '2,/^\r$/p' "$file" | tr -d '\r' | sed '/^$/d' >"$file.all"
  grep -viE "$OWN_HEADERS" "$file.all" >"$file.headers" || true
  grep -iE "$OWN_HEADERS" "$file.all" | cut -d: -f1 | tr '\n' ' ' | sed 's/ $//' >"$file.extra" || true
  sed '1,/^\r$/d' "$file" >"$file.body"
}

MISMATCH=0
echo "Replies compared with ours (status, headers, body):"
for request in "${REQUESTS[@]}"; do
  key=$(req_key "$request")
  for name in "${NAMES[@]}"; do capture "$name" "$request" "$WORK/reply-$name-$key"; done
  ref=$WORK/reply-ours-$key
  printf '  %-15s ours:  %s, %d headers, %d-byte body\n' "$request" "$(cat "$ref.status")" \
    "$(wc -l <"$ref.headers")" "$(wc -c <"$ref.body")"
  for name in nginx node; do
    got=$WORK/reply-$name-$key
    verdict=""
    cmp -s "$ref.status" "$got.status" || verdict+=" status differs;"
    cmp -s "$ref.body" "$got.body" || verdict+=" body differs;"
    if cmp -s "$ref.headers" "$got.headers"; then
      order="same headers, same order"
    elif cmp -s <(sort "$ref.headers") <(sort "$got.headers"); then
      order="same headers, other order"
    else
      order=""
      verdict+=" headers differ;"
    fi
    if [ -n "$verdict" ]; then
      MISMATCH=1
      printf '  %-15s %-6s MISMATCH:%s\n' "" "$name:" "$verdict"
      diff <(cat "$ref.status" "$ref.headers" "$ref.body") \
        <(cat "$got.status" "$got.headers" "$got.body") | sed 's/^/      /' || true
    else
      printf '  %-15s %-6s same status and body, %s (adds: %s)\n' "" "$name:" "$order" \
        "$(cat "$got.extra")"
    fi
  done
done
[ "$MISMATCH" -eq 0 ] || die "a reference server answers differently from ours; no load run"
echo

# --- load -------------------------------------------------------------------------------------------
CLK_TCK=$(getconf CLK_TCK)
children() { cat "/proc/$1/task/"*/children 2>/dev/null || true; }
# CPU time (clock ticks) used so far by a server: the process and, for nginx, its workers.
cpu_ticks() {
  local pid total=0 ticks
  for pid in "$1" $(children "$1"); do
    ticks=$(awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$pid/stat" 2>/dev/null) || continue
    total=$((total + ticks))
  done
  echo "$total"
}

# Latency as wrk prints it (e.g. 812.00us, 1.23ms, 2.01s) in milliseconds.
to_ms() {
  awk -v v="$1" 'BEGIN {
    n = v + 0; u = v; sub(/^[0-9.]+/, "", u)
    if (u == "us") n /= 1000; else if (u == "s") n *= 1000; else if (u == "m") n *= 60000
    printf "%.3f", n }'
}

# One measured wrk run of a server on a request; appends its figures to the lists of that pair.
declare -A RPS P99 CPU_US SPREAD RATIO
measure() {
  local name=$1 request=$2 key=$3 round=$4
  local method=${request%% *} path=${request#* } script=()
  [ "$method" = OPTIONS ] && script=(-s "$HERE/options.lua")
  local url="http://127.0.0.1:${PORT[$name]}$path" out=$WORK/wrk-$name-$key-$round.txt
  local before after rps p99 total non2xx errors expected_non2xx
  before=$(cpu_ticks "${PID[$name]}")
  taskset -c "$WRK_SET" wrk -t "$WRK_THREADS" -c "$CONNECTIONS" -d "${SECONDS_PER_RUN}s" \
    --latency "${script[@]}" "$url" >"$out" 2>&1 || { cat "$out" >&2; die "wrk failed against $name"; }
  after=$(cpu_ticks "${PID[$name]}")
  kill -0 "${PID[$name]}" 2>/dev/null || die "$name died under load"

  rps=$(awk '/^Requests\/sec:/ {print $2}' "$out")
  p99=$(awk '$1 == "99%" {print $2}' "$out")
  total=$(awk '/ requests in / {print $1}' "$out")
  [ -n "$rps" ] && [ -n "$p99" ] && [ -n "$total" ] && [ "$total" -gt 0 ] ||
    { cat "$out" >&2; die "no usable wrk result for $name $request"; }
  RPS[$name,$key]+="$rps "
  P99[$name,$key]+="$(to_ms "$p99") "
  CPU_US[$name,$key]+="$(awk -v t=$((after - before)) -v hz="$CLK_TCK" -v n="$total" \
    'BEGIN {printf "%.1f", t / hz * 1e6 / n}') "

  # Every reply must have had the expected status, and no connection may have failed.
  non2xx=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' "$out")
  errors=$(grep -E '^ *Socket errors:' "$out" || true)
  expected_non2xx=0
  [ "$method" = GET ] && expected_non2xx=$total
  if [ "${non2xx:-0}" != "$expected_non2xx" ] || [ -n "$errors" ]; then
    echo "  warning: $name $request: ${non2xx:-0} non-2xx of $total replies" \
      "(expected $expected_non2xx)${errors:+;$errors}"
  fi
}

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk 'NR == 1 {lo = $1} {hi = $1}
  END {printf "%.0f-%.0f", lo, hi}'; }

# The servers take turns within each round, so that a slow spell of the machine does not fall on
# one server alone; the median of the rounds is reported.
for request in "${REQUESTS[@]}"; do
  key=$(req_key "$request")
  script=()
  [ "${request%% *}" = OPTIONS ] && script=(-s "$HERE/options.lua")
  for name in "${NAMES[@]}"; do
    taskset -c "$WRK_SET" wrk -t "$WRK_THREADS" -c "$CONNECTIONS" -d "${WARMUP_SECONDS}s" \
      "${script[@]}" "http://127.0.0.1:${PORT[$name]}${request#* }" >/dev/null 2>&1 ||
      die "wrk warm-up failed against $name"
  done
  for round in $(seq "$ROUNDS"); do
    for name in "${NAMES[@]}"; do measure "$name" "$request" "$key" "$round"; done
  done
  # Ratios within each round (neighbouring runs), then their median.
  for ref in nginx node; do
    RATIO[$ref,$key]=$(median "$(paste -d' ' <(tr ' ' '\n' <<<"${RPS[ours,$key]}") \
      <(tr ' ' '\n' <<<"${RPS[$ref,$key]}") | awk 'NF == 2 {printf "%.4f ", $1 / $2}')")
  done
  for name in "${NAMES[@]}"; do
    SPREAD[$name,$key]=$(spread "${RPS[$name,$key]}")
    RPS[$name,$key]=$(median "${RPS[$name,$key]}")
    P99[$name,$key]=$(median "${P99[$name,$key]}")
    CPU_US[$name,$key]=$(median "${CPU_US[$name,$key]}")
  done
done

# Peak resident memory of ours over the whole run, in MB (10^6 bytes).
hwm_mb() { awk '/^VmHWM:/ {printf "%.1f", $2 * 1024 / 1e6}' "/proc/$1/status"; }
OURS_HWM=$(hwm_mb "${PID[ours]}")
OURS_THREADS=$(awk '/^Threads:/ {print $2}' "/proc/${PID[ours]}/status")
NODE_HWM=$(hwm_mb "${PID[node]}")
NGINX_HWM=$(for pid in "${PID[nginx]}" $(children "${PID[nginx]}"); do
  awk '/^VmHWM:/ {print $2}' "/proc/$pid/status"; done | awk '{s += $1} END {printf "%.1f", s * 1024 / 1e6}')

# --- report -------------------------------------------------------------------------------------------
echo "Results (median of $ROUNDS runs each; CPU = server CPU time, user + system, per request):"
printf '  %-15s %-6s %12s %17s %10s %9s\n' request server requests/s "(min-max)" "p99 (ms)" "CPU (us)"
for request in "${REQUESTS[@]}"; do
  key=$(req_key "$request")
  label=$request
  for name in "${NAMES[@]}"; do
    printf '  %-15s %-6s %12.0f %17s %10.2f %9.1f\n' "$label" "$name" "${RPS[$name,$key]}" \
      "(${SPREAD[$name,$key]})" "${P99[$name,$key]}" "${CPU_US[$name,$key]}"
    label=""
  done
done
echo
echo "Requests/s ratios (median of the per-round ratios):"
for request in "${REQUESTS[@]}"; do
  key=$(req_key "$request")
  printf '  %-15s ours/nginx %.2f   ours/node %.2f\n' "$request" "${RATIO[nginx,$key]}" \
    "${RATIO[node,$key]}"
done
echo
echo "Peak RSS (VmHWM): ours $OURS_HWM MB (threads at the end: $OURS_THREADS);" \
  "for comparison nginx master+workers $NGINX_HWM MB, node $NODE_HWM MB"
echo
echo "Targets (informational):"
verdict() { if awk "BEGIN {exit !($1)}"; then echo PASS; else echo MISS; fi; }
for request in "${REQUESTS[@]}"; do
  key=$(req_key "$request")
  x=${RATIO[nginx,$key]} n=${RATIO[node,$key]}
  printf '  %-15s ours >= 0.6 x nginx  %-5.2f %s\n' "$request" "$x" "$(verdict "$x >= 0.6")"
  printf '  %-15s ours ahead of node   %-5.2f %s\n' "$request" "$n" "$(verdict "$n > 1")"
done
printf '  %-15s ours RSS < 20 MB     %-5s %s\n' "" "$OURS_HWM" "$(verdict "$OURS_HWM < 20")"
