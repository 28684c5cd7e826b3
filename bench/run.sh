#!/usr/bin/env bash
# Loopback benchmark of the device service, in three parts:
#
#  1. HTTP, side by side with two reference servers that give the same replies: nginx (the
#     practical limit on this machine) and a minimal Node.js server (a typical peer). Each is
#     loaded by wrk with keep-alive connections on the CORS preflight (OPTIONS /print) and on an
#     unknown path (GET /nope).
#  2. Card-payment round trip: payments one after another through POST /opi/betaal and GET
#     /opi/status against the terminal simulator (sim/terminal.py, answering at once), timed by
#     payment_client.py next to the simulator's own exchange time and the client's floor.
#  3. The protected /opi/ reads (GET /opi/info, GET /opi/status of the finished payment) under
#     wrk with the Origin header, against nginx returning the same status, headers and body.
#  4. The terminal's device-port answer time while pages poll a payment whose receipts reached
#     their bound (device_answer_client.py: 32 wrk connections on GET /opi/status).
#
# Usage: bench/run.sh BIN_DIR      (BIN_DIR holds brisko-device-service)
# Settings: BENCH_SECONDS (per measured run, default 4), BENCH_ROUNDS (default 3),
# BENCH_CONNECTIONS (default 64), BENCH_PAYMENTS (timed payments, default 300),
# BENCH_OPI_SECONDS (per measured run of the /opi/ reads, default 3: keeps the whole run near
# 2.5 minutes), BENCH_POLL_SECONDS (device answers timed under polling, default 5).
#
# The targets it prints are informational: it exits 0 unless something failed to run or a
# reference server does not answer like ours.
set -euo pipefail

BIN=${1:?usage: bench/run.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
SERVICE=$BIN/brisko-device-service
SIMULATOR=$HERE/../sim/terminal.py
PYTHON=/usr/bin/python3
SECONDS_PER_RUN=${BENCH_SECONDS:-4}
ROUNDS=${BENCH_ROUNDS:-3}
WARMUP_SECONDS=1
CONNECTIONS=${BENCH_CONNECTIONS:-64}
PAYMENTS=${BENCH_PAYMENTS:-300}
OPI_SECONDS_PER_RUN=${BENCH_OPI_SECONDS:-3}
POLL_SECONDS=${BENCH_POLL_SECONDS:-5}
ORIGIN=https://kassa.bench

die() { echo "bench: $*" >&2; exit 1; }

[ -x "$SERVICE" ] || die "$SERVICE not found; build first (./x build)"
for tool in wrk nginx node curl taskset awk; do
  command -v "$tool" >/dev/null || die "'$tool' is missing (./x bench installs wrk and nginx)"
done
[ -x "$PYTHON" ] || die "$PYTHON is missing (./x setup installs python3)"
[ -f "$SIMULATOR" ] || die "$SIMULATOR not found"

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
: >"$WORK/nginx/opi.conf"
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
# Other work on the machine skews every figure below; the load before the run tells.
read -r LOAD1 LOAD5 LOAD15 _ </proc/loadavg
echo "load average before the run: $LOAD1 $LOAD5 $LOAD15 (1, 5, 15 min) on $(nproc) CPUs$(
  awk -v l="$LOAD1" -v n="$(nproc)" 'BEGIN {if (l > n / 4) printf " -- other work is running; expect skewed figures"}')"
echo

# --- the replies must be the same before any load --------------------------------------------------
REQUESTS=("OPTIONS /print" "GET /nope")
req_key() { echo "${1// /_}" | tr -d /; }
# Headers a server writes by itself and cannot leave out; they are listed, not compared.
OWN_HEADERS='^(server|date|connection|keep-alive):'

# Extra arguments go to curl (the Origin header of the /opi/ requests).
capture() {
  local name=$1 request=$2 file=$3
  shift 3
  curl -si --max-time 5 "$@" -X "${request%% *}" "http://127.0.0.1:${PORT[$name]}${request#* }" \
    >"$file" || die "$name did not answer $request"
  sed -n '1s/\r$//p' "$file" >"$file.status"
  sed -n '2,/^\r$/p' "$file" | tr -d '\r' | sed '/^$/d' >"$file.all"
  grep -viE "$OWN_HEADERS" "$file.all" >"$file.headers" || true
  grep -iE "$OWN_HEADERS" "$file.all" | cut -d: -f1 | tr '\n' ' ' | sed 's/ $//' >"$file.extra" || true
  sed '1,/^\r$/d' "$file" >"$file.body"
}

# The label of a request in the tables: without its query.
label_of() { echo "${1%%\?*}"; }
# Arguments a request needs: for wrk, OPTIONS its script; for wrk and curl, the /opi/ paths the
# Origin header.
request_args() {
  REQUEST_ARGS=()
  CURL_ARGS=()
  [ "${1%% *}" = OPTIONS ] && REQUEST_ARGS+=(-s "$HERE/options.lua")
  if [[ ${1#* } == /opi/* ]]; then
    REQUEST_ARGS+=(-H "Origin: $ORIGIN")
    CURL_ARGS+=(-H "Origin: $ORIGIN")
  fi
  return 0
}

# Captures the replies of the servers in CMP_NAMES (ours first) to the requests in CMP_REQUESTS
# and compares them with ours; stops the run on any difference.
compare_replies() {
  local request key name ref got verdict order
  MISMATCH=0
  echo "Replies compared with ours (status, headers, body):"
  for request in "${CMP_REQUESTS[@]}"; do
    key=$(req_key "$request")
    request_args "$request"
    for name in "${CMP_NAMES[@]}"; do
      capture "$name" "$request" "$WORK/reply-$name-$key" "${CURL_ARGS[@]}"
    done
    ref=$WORK/reply-ours-$key
    printf '  %-15s ours:  %s, %d headers, %d-byte body\n' "$(label_of "$request")" \
      "$(cat "$ref.status")" "$(wc -l <"$ref.headers")" "$(wc -c <"$ref.body")"
    for name in "${CMP_NAMES[@]:1}"; do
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
}
CMP_NAMES=("${NAMES[@]}")
CMP_REQUESTS=("${REQUESTS[@]}")
compare_replies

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
  local path=${request#* }
  local url="http://127.0.0.1:${PORT[$name]}$path" out=$WORK/wrk-$name-$key-$round.txt
  local before after rps p99 total non2xx errors expected_non2xx code
  request_args "$request"
  before=$(cpu_ticks "${PID[$name]}")
  taskset -c "$WRK_SET" wrk -t "$WRK_THREADS" -c "$CONNECTIONS" -d "${LOAD_SECONDS}s" \
    --latency "${REQUEST_ARGS[@]}" "$url" >"$out" 2>&1 ||
    { cat "$out" >&2; die "wrk failed against $name"; }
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

  # Every reply must have had the status ours gave before the load (all 2xx, or none), and no
  # connection may have failed.
  non2xx=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' "$out")
  errors=$(grep -E '^ *Socket errors:' "$out" || true)
  code=$(awk '{print $2}' "$WORK/reply-ours-$key.status")
  expected_non2xx=0
  [[ $code == 2?? ]] || expected_non2xx=$total
  if [ "${non2xx:-0}" != "$expected_non2xx" ] || [ -n "$errors" ]; then
    echo "  warning: $name $request: ${non2xx:-0} non-2xx of $total replies" \
      "(expected $expected_non2xx)${errors:+;$errors}"
  fi
}

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk 'NR == 1 {lo = $1} {hi = $1}
  END {printf "%.0f-%.0f", lo, hi}'; }

# Loads the servers in LOAD_NAMES (ours first) with each request in LOAD_REQUESTS. The servers
# take turns within each round, so that a slow spell of the machine does not fall on one server
# alone; the median of the rounds is reported.
run_load() {
  local request key name ref round
  for request in "${LOAD_REQUESTS[@]}"; do
    key=$(req_key "$request")
    request_args "$request"
    for name in "${LOAD_NAMES[@]}"; do
      taskset -c "$WRK_SET" wrk -t "$WRK_THREADS" -c "$CONNECTIONS" -d "${WARMUP_SECONDS}s" \
        "${REQUEST_ARGS[@]}" "http://127.0.0.1:${PORT[$name]}${request#* }" >/dev/null 2>&1 ||
        die "wrk warm-up failed against $name"
    done
    for round in $(seq "$ROUNDS"); do
      for name in "${LOAD_NAMES[@]}"; do measure "$name" "$request" "$key" "$round"; done
    done
    # Ratios within each round (neighbouring runs), then their median.
    for ref in "${LOAD_NAMES[@]:1}"; do
      RATIO[$ref,$key]=$(median "$(paste -d' ' <(tr ' ' '\n' <<<"${RPS[ours,$key]}") \
        <(tr ' ' '\n' <<<"${RPS[$ref,$key]}") | awk 'NF == 2 {printf "%.4f ", $1 / $2}')")
    done
    for name in "${LOAD_NAMES[@]}"; do
      SPREAD[$name,$key]=$(spread "${RPS[$name,$key]}")
      RPS[$name,$key]=$(median "${RPS[$name,$key]}")
      P99[$name,$key]=$(median "${P99[$name,$key]}")
      CPU_US[$name,$key]=$(median "${CPU_US[$name,$key]}")
    done
  done
}

print_results() {
  local request key label name ref line
  echo "Results (median of $ROUNDS runs of ${LOAD_SECONDS} s each; CPU = server CPU time, user + system, per request):"
  printf '  %-15s %-6s %12s %17s %10s %9s\n' request server requests/s "(min-max)" "p99 (ms)" "CPU (us)"
  for request in "${LOAD_REQUESTS[@]}"; do
    key=$(req_key "$request")
    label=$(label_of "$request")
    for name in "${LOAD_NAMES[@]}"; do
      printf '  %-15s %-6s %12.0f %17s %10.2f %9.1f\n' "$label" "$name" "${RPS[$name,$key]}" \
        "(${SPREAD[$name,$key]})" "${P99[$name,$key]}" "${CPU_US[$name,$key]}"
      label=""
    done
  done
  echo
  echo "Requests/s ratios (median of the per-round ratios):"
  for request in "${LOAD_REQUESTS[@]}"; do
    key=$(req_key "$request")
    line=$(printf '  %-15s' "$(label_of "$request")")
    for ref in "${LOAD_NAMES[@]:1}"; do
      line+=$(printf ' ours/%s %.2f  ' "$ref" "${RATIO[$ref,$key]}")
    done
    echo "${line%"${line##*[! ]}"}"
  done
  echo
}

LOAD_NAMES=("${NAMES[@]}")
LOAD_REQUESTS=("${REQUESTS[@]}")
LOAD_SECONDS=$SECONDS_PER_RUN
run_load
print_results

# --- payment round trip -------------------------------------------------------------------------
# The terminal simulator answers every CardPayment at once, without the device-port dialogue.
taskset -c "$SERVER_SET" "$PYTHON" "$SIMULATOR" --port 0 --no-device --result Success \
  >"$WORK/sim.out" 2>"$WORK/sim.log" &
SIM_PID=$!
STARTED+=("$SIM_PID")
SIM_PORT=""
for _ in $(seq 100); do
  SIM_PORT=$(awk '$1 == "ready" {print $2}' "$WORK/sim.out")
  [ -n "$SIM_PORT" ] && break
  if ! kill -0 "$SIM_PID" 2>/dev/null; then
    cat "$WORK/sim.log" >&2
    die "the terminal simulator exited at start"
  fi
  sleep 0.1
done
[ -n "$SIM_PORT" ] || die "the terminal simulator did not get ready"
pick_port
DEVICE_PORT=$PICKED

echo "Terminal simulator on 127.0.0.1:$SIM_PORT (CPUs $SERVER_SET, answers at once, no device" \
  "dialogue); device port $DEVICE_PORT; payment client on CPUs $WRK_SET"
taskset -c "$WRK_SET" "$PYTHON" "$HERE/payment_client.py" --service-port "${PORT[ours]}" \
  --origin "$ORIGIN" --sim-port "$SIM_PORT" --device-port "$DEVICE_PORT" --count "$PAYMENTS" \
  --figures "$WORK/payment.figures" || die "the payment run failed"
figure() { awk -v n="$1" '$1 == n {print $2}' "$WORK/payment.figures"; }
PAYMENT_ID=$(figure last_id)
SERVICE_ADDS=$(figure service_adds)
SERVICE_ADDS_STRICT=$(figure service_adds_strict)
cat <<'READ_ME'
  How to read it: "payment" = the client's POST round trip + the service's exchange with the
  simulator (new TCP connection, frame out, reply in, XML parsed, status set; the service also
  logs both frames to its log file) + status polls until one sent after the status turned
  final comes back. "terminal simulator alone" = the same CardPayment frame sent straight to
  the simulator by this client over a new connection: the part the service cannot help. It
  also holds this Python client's own socket work, which the service's exchange does not pay,
  so it runs a little high and "service adds" a little low by as much.
  "client floor" = one HTTP round trip of this client; for /opi/info the service lists the
  machine's addresses, so that floor holds service time too and the stricter figure uses
  GET /nope instead. "service adds" therefore also holds one HTTP round trip the client
  cannot avoid (POST, then a status poll) and the polling granularity (about half a poll).
READ_ME
echo

# --- the /opi/ reads under load, against nginx --------------------------------------------------
OPI_REQUESTS=("GET /opi/info" "GET /opi/status?id=$PAYMENT_ID")
# nginx locations that answer like ours, written from our captured replies.
for request in "${OPI_REQUESTS[@]}"; do
  key=$(req_key "$request")
  ref=$WORK/reply-ours-$key
  capture ours "$request" "$ref" -H "Origin: $ORIGIN"
  body=$(cat "$ref.body" && echo x) # byte for byte: ours ends its JSON with a newline
  body=${body%x}
  [[ $body == *[\'\\\$]* ]] && die "our reply to $request holds a quote, backslash or dollar"
  path=${request#* }
  echo "location = ${path%%\?*} {"
  echo "    default_type \"$(awk -F': ' 'tolower($1) == "content-type" {print $2}' "$ref.headers")\";"
  while IFS= read -r header; do
    case ${header%%:*} in [Cc]ontent-[Tt]ype | [Cc]ontent-[Ll]ength) continue ;; esac
    [[ $header == *[\"\\\$]* ]] && die "our header '$header' holds a quote, backslash or dollar"
    echo "    add_header ${header%%:*} \"${header#*: }\" always;"
  done <"$ref.headers"
  echo "    return $(awk '{print $2}' "$ref.status") '$body';" # a quoted string may span lines
  echo "}"
done >"$WORK/nginx/opi.conf.new"
mv "$WORK/nginx/opi.conf.new" "$WORK/nginx/opi.conf"
kill -HUP "${PID[nginx]}"
# The reload is done once nginx answers /opi/info with our body.
RELOADED=0
for _ in $(seq 100); do
  if curl -s --max-time 1 -H "Origin: $ORIGIN" "http://127.0.0.1:${PORT[nginx]}/opi/info" |
    cmp -s - "$WORK/reply-ours-$(req_key "${OPI_REQUESTS[0]}").body"; then
    RELOADED=1
    break
  fi
  sleep 0.1
done
if [ "$RELOADED" -ne 1 ]; then
  cat "$WORK/nginx/opi.conf" "$WORK/nginx/error.log" >&2
  curl -si --max-time 1 -H "Origin: $ORIGIN" "http://127.0.0.1:${PORT[nginx]}/opi/info" >&2 || true
  die "nginx did not take the /opi/ locations"
fi

echo "The /opi/ reads with the Origin header, ours vs nginx (the status is payment $PAYMENT_ID's;" \
  "${OPI_SECONDS_PER_RUN} s per run, $ROUNDS rounds after ${WARMUP_SECONDS} s warm-up):"
CMP_NAMES=(ours nginx)
CMP_REQUESTS=("${OPI_REQUESTS[@]}")
compare_replies
LOAD_NAMES=(ours nginx)
LOAD_REQUESTS=("${OPI_REQUESTS[@]}")
LOAD_SECONDS=$OPI_SECONDS_PER_RUN
run_load
print_results

# Peak resident memory of ours over the whole run, in MB (10^6 bytes).
hwm_mb() { awk '/^VmHWM:/ {printf "%.1f", $2 * 1024 / 1e6}' "/proc/$1/status"; }
OURS_HWM=$(hwm_mb "${PID[ours]}")
OURS_THREADS=$(awk '/^Threads:/ {print $2}' "/proc/${PID[ours]}/status")
NODE_HWM=$(hwm_mb "${PID[node]}")
NGINX_HWM=$(for pid in "${PID[nginx]}" $(children "${PID[nginx]}"); do
  awk '/^VmHWM:/ {print $2}' "/proc/$pid/status"; done | awk '{s += $1} END {printf "%.1f", s * 1024 / 1e6}')

# --- device answers under status polling ------------------------------------------------------------
# Last: it leaves a payment running, and the pollers' large replies would count in the peak
# memory above.
pick_port
POLL_DEVICE_PORT=$PICKED
echo
taskset -c "$WRK_SET" "$PYTHON" "$HERE/device_answer_client.py" --service-port "${PORT[ours]}" \
  --origin "$ORIGIN" --device-port "$POLL_DEVICE_PORT" --wrk-cpus "$WRK_SET" \
  --seconds "$POLL_SECONDS" --figures "$WORK/device.figures" || die "the device-answer run failed"
device_figure() { awk -v n="$1" '$1 == n {print $2}' "$WORK/device.figures"; }
DEVICE_P99=$(device_figure polled_p99)

# --- summary ------------------------------------------------------------------------------------------
echo "Peak RSS (VmHWM) over parts 1-3: ours $OURS_HWM MB (threads at the end: $OURS_THREADS);" \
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
printf '  %-15s the service adds under 2 ms to a payment on loopback: %.3f ms %s' "payment" \
  "$SERVICE_ADDS" "$(verdict "$SERVICE_ADDS < 2")"
printf ' (with the stricter floor %.3f ms %s)\n' "$SERVICE_ADDS_STRICT" \
  "$(verdict "$SERVICE_ADDS_STRICT < 2")"
printf '  %-15s device answer p99 under 10 ms with 32 pollers of a full status: %.3f ms %s\n' \
  "device port" "$DEVICE_P99" "$(verdict "$DEVICE_P99 < 10")"
