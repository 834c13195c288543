#!/usr/bin/env bash
# How often a headless run wakes up: the voluntary context switches of all
# its threads over a few seconds, against the shop simulator, once with a
# long pause (idle) and once with none (probing).
#   bench/idle_wakeups.sh [BUILD_DIR] [SECONDS]     (default build/release, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-5}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 20000))
"$build/tools/shopsim/shopsim_server" --port "$port" --jd 100:out --tmall 200:0 >/dev/null 2>&1 &
sleep 0.5
base=http://127.0.0.1:$port
printf '%s = "%s"\n' JdItemHost "$base" JdChatHost "$base" JdStockHost "$base" \
  TmallMobileItemHost "$base" TmallItemHost "$base" PushServiceHost "$base" >"$work/s.toml"
switches() {
  local total=0 n
  for f in /proc/"$1"/task/*/status; do
    n=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$f" 2>/dev/null || echo 0)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}
for interval in 60000 0; do
  "$build/veltrane" --headless --settings "$work/s.toml" --jd 100 --tmall 200 \
    --interval "$interval" --threads 2 --no-sound --no-push --no-browser \
    --run-for $((seconds + 5)) >/dev/null 2>&1 &
  pid=$!
  sleep 2
  a=$(switches "$pid"); sleep "$seconds"; b=$(switches "$pid")
  echo "pause $interval ms: $(((b - a) / seconds)) wake-ups a second"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
