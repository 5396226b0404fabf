#!/usr/bin/env bash
# The main job: a transmission to the bundled portal simulator.
# Installs what is missing, builds, starts the simulator on a free loopback
# port, writes a demo configuration and a transactions file in a terminal's
# fixed layout (conversion on), runs `tessar /batch /nowait /ini=...`, shows
# the run log and where the delivered files are, and stops the simulator.
# With --window it opens the main window on the same configuration instead
# (a desktop session is needed); the simulator runs until the window closes.
set -euo pipefail
mode=${1:-}
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh

build="$root/build/release"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAR_BUILD_PORTAL_SIM=ON >/dev/null
cmake --build "$build" --target tessar tessar-portal-sim -j"$(nproc)"

demo="$root/demo"
rm -rf "$demo"
mkdir -p "$demo/portal-store" "$demo/input" "$demo/data"

"$build/tools/portal-sim/tessar-portal-sim" --port 0 --store "$demo/portal-store" >"$demo/portal-sim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q '^listening' "$demo/portal-sim.log" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$demo/portal-sim.log" | head -n1)
[ -n "$port" ] || { echo "the portal simulator did not start:"; cat "$demo/portal-sim.log"; exit 1; }

# 300 clockings: badge(8) blank yymmddhhnn direction reason(2) terminal(3).
transactions="$demo/input/timbrature.txt"
for i in $(seq 1 300); do
  badge=$(printf '%08d' $((10000 + i % 37)))
  day=$(printf '%02d' $((1 + i % 28)))
  hour=$(printf '%02d' $((7 + i % 11)))
  minute=$(printf '%02d' $((i % 60)))
  case $((i % 3)) in 0) dir=E ;; 1) dir=U ;; *) dir=M ;; esac
  printf '%s 2503%s%s%s%s%02d%03d\r\n' "$badge" "$day" "$hour" "$minute" "$dir" $((i % 7)) $((i % 4 + 1))
done >"$transactions"

config="$demo/tessar-demo.ini"
cat >"$config" <<INI
[programma]
nome=TESSAR
versione=$(sed -n 's/^project(tessar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

[parameters]
url=127.0.0.1:$port/WOLDERAN
username=demo
IDCPAZI=000001
IDPROCED=KPX
IDTRACK=0000000000
IDSYSTEM=01
LOCATION=DEMO
backup_path=$demo/data/
filename=$transactions

[system]
proxy-enabled=0
max-segment-size-kilobytes=4

[conversion]
enabled=1
badge-pos=1
badge-len=8
date-year-pos=10
date-month-pos=12
date-day-pos=14
time-hour-pos=16
time-min-pos=18
direction-pos=20
direction-entry=E
direction-exit=U
canteen-pos=20
canteen-sequence=M
reason-pos=21
reason-len=2
terminal-pos=23
terminal-len=3
INI

# Keep the demo's per-user and shared folders inside the demo folder.
export XDG_CONFIG_HOME="$demo/home/config" XDG_DATA_HOME="$demo/home/data" TESSAR_COMMON_APPDATA="$demo/common"
if [ "$mode" = "--window" ]; then
  echo "== main window on $config (portal simulator on port $port); press TRASMISSIONE"
  "$build/src/app/tessar" /nosplash "/ini=$config"
  exit $?
fi
set +e
"$build/src/app/tessar" /batch /nowait "/ini=$config" >"$demo/console.txt" 2>&1
code=$?
set -e

echo "== run log ($demo/data/lastlog.txt)"
if [ -f "$demo/data/lastlog.txt" ]; then tr -d '\r' <"$demo/data/lastlog.txt"; else cat "$demo/console.txt"; fi
echo
echo "== exit code: $code (0 nothing sent, 1 all accepted, 2 refusal or error)"
echo "== portal simulator: $(grep -c '^call' "$demo/portal-sim.log") calls"
echo "   delivered files as the portal stored them: $demo/portal-store/"
ls "$demo/portal-store" | sed 's/^/     /'
echo "   first records received:"
head -n 3 "$(ls -d "$demo"/portal-store/* | head -n1)" | tr -d '\r' | sed 's/^/     /'
echo "   accepted queue files: $demo/data/backup/; transactions file kept in $demo/data/backup-orig/"
[ "$code" -eq 1 ]
