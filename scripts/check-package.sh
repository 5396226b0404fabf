#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: its layout once
# unpacked, an unattended run of the unpacked program through the link in
# usr/bin against the portal simulator (it must find its language files and
# deliver, exit code 1), lintian (no error), the desktop entry, the systemd
# units, the manual page, and the purge of the maintainer scripts, which
# keeps a queue that still holds files.
#   bash scripts/check-package.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${1:-build/release}" && pwd)
mapfile -t debs < <(ls "$build"/package/tessar_*.deb 2>/dev/null)
[ ${#debs[@]} -eq 1 ] || { echo "check-package: expected one package in $build/package, found ${#debs[@]}" >&2; exit 2; }
deb=${debs[0]}
sim_exe="$build/tools/portal-sim/tessar-portal-sim"
[ -x "$sim_exe" ] || cmake --build "$build" --target tessar-portal-sim >/dev/null

tmp=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
export LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$tmp/control"
echo "== $(basename "$deb")"

# -- Layout: the link, the program and everything under lng/ beside its folder.
link="$root/usr/bin/tessar"
if [ -L "$link" ] && [ "$(readlink "$link")" = "../lib/tessar/bin/tessar" ] && [ -x "$root/usr/lib/tessar/bin/tessar" ]; then
  pass "usr/bin/tessar is a relative link to usr/lib/tessar/bin/tessar"
else
  fail "usr/bin/tessar is not a relative link to the program: $(ls -l "$link" 2>&1)"
fi
lng="$root/usr/lib/tessar/lng"
missing=0
for f in "$src"/lng/*.ini "$src"/lng/*.html; do
  cmp -s "$f" "$lng/$(basename "$f")" || { fail "lng/$(basename "$f") is not in the package as in the tree"; missing=1; }
done
[ $missing -eq 0 ] && pass "every lng/*.ini and lng/*.html is packaged ($(ls "$lng" | tr '\n' ' '))"

# -- Unattended runs of the unpacked program against the simulator.
run="$tmp/run"
mkdir -p "$run/store" "$run/data" "$run/input" "$run/home"
"$sim_exe" --port 0 --store "$run/store" >"$run/sim.log" 2>&1 &
sim=$!
for _ in $(seq 50); do
  grep -q '^listening' "$run/sim.log" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$run/sim.log" | head -n1)
[ -n "$port" ] || { cat "$run/sim.log" >&2; fail "the portal simulator did not start"; exit 1; }

# The language: a packaged one other than the built-in Italian when there is
# one, else a copy of Italiano.ini with one text changed. Either way the
# expected text exists only in a file under lng/: the program shows it only
# when it looked for its languages beside its real folder, not the link's.
success_italian="chiamata eseguita con successo."
language=""
expected=""
for f in "$lng"/*.ini; do
  name=$(basename "$f" .ini)
  [ "$name" = Italiano ] && continue
  text=$(sed -n 's/^TESSARfmMain\.msg08=//p' "$f" | tr -d '\r' | sed 's/^"\(.*\)"$/\1/' | head -n1)
  case "$text" in "" | "$success_italian" | *'\n'*) continue ;; esac
  language=$name
  expected=$text
  break
done
if [ -z "$language" ]; then
  language=Collaudo
  expected="COLLAUDO: consegna riuscita."
  sed "s/^TESSARfmMain\.msg08=.*/TESSARfmMain.msg08=$expected\r/" "$lng/Italiano.ini" >"$lng/$language.ini"
fi
key="$run/home/config/vestrando-registry/SOFTWARE/Vestrando/TESSAR/{default}/localization"
mkdir -p "$key"
printf 'language=%s\n' "$language" >"$key/.values"

cat >"$run/tessar.ini" <<INI
[programma]
nome=TESSAR

[parameters]
url=127.0.0.1:$port/WOLDERAN
username=package-check
password=secret
backup_path=$run/data/
filename=$run/input/timbrature.txt
INI
# One unattended run per front: the console (no display, as under the
# timer) and the window on Qt's offscreen platform, which runs by itself and
# closes. Each must deliver its file and show the language's text in the run log.
packaged_run() {
  local front=$1 display_env=$2 code delivered
  delivered=$(ls "$run/store" | wc -l)
  printf '%s\r\n' 0001000120250101080000E 0001000220250101090000U >"$run/input/timbrature.txt"
  rm -f "$run/data/lastlog.txt"
  set +e
  # shellcheck disable=SC2086 # display_env is a list of assignments
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $display_env \
    HOME="$run/home" XDG_CONFIG_HOME="$run/home/config" XDG_DATA_HOME="$run/home/data" \
    XDG_RUNTIME_DIR="$run/runtime" TESSAR_COMMON_APPDATA="$run/common" TESSAR_LOCK_DIR="$run" \
    timeout 120 "$link" /batch /nowait /nosplash "/ini=$run/tessar.ini" </dev/null >"$run/out-$front.txt" 2>&1
  code=$?
  set -e
  if [ $code -eq 1 ] && [ "$(ls "$run/store" | wc -l)" -gt "$delivered" ]; then
    pass "$front: the unpacked program, started through the link, delivered (exit code 1)"
  else
    fail "$front: the unpacked program ended with exit code $code (1 expected), portal store: $(ls "$run/store" | wc -l) file(s)"
    sed 's/^/  | /' "$run/out-$front.txt" >&2
  fi
  # The console echoes the run log on standard output; the window does not.
  if [ "$front" = console ] && ! grep -qF "$expected" "$run/out-$front.txt"; then
    fail "$front: the run log was not echoed on standard output"
  elif [ "$front" = window ] && grep -qF "$expected" "$run/out-$front.txt"; then
    fail "$front: the run went to the console, not the window"
  fi
  if [ -f "$run/data/lastlog.txt" ] && grep -qF "$expected" <(tr -d '\r' <"$run/data/lastlog.txt"); then
    pass "$front: language $language found under lib/tessar/lng: \"$expected\" in the run log"
  else
    fail "$front: the text \"$expected\" of language $language is not in the run log: language files not found"
  fi
}
mkdir -m 0700 "$run/runtime"
packaged_run console ""
packaged_run window "QT_QPA_PLATFORM=offscreen"
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
sim=""

# -- lintian: no error; what it still says is printed.
if lintian --fail-on error --display-info "$deb" >"$tmp/lintian.txt" 2>&1; then
  pass "lintian: no error"
else
  fail "lintian found errors"
fi
grep -v 'running with root privileges' "$tmp/lintian.txt" | sed 's/^/  lintian: /' || true

# -- The desktop entry.
if desktop-file-validate "$root/usr/share/applications/tessar.desktop" >"$tmp/desktop.txt" 2>&1 && [ ! -s "$tmp/desktop.txt" ]; then
  pass "desktop-file-validate: tessar.desktop"
else
  fail "desktop-file-validate: $(cat "$tmp/desktop.txt")"
fi

# -- The systemd units, in a root that holds the system's units and the
#    package's files, so that verify finds sysinit.target and the program.
if ! command -v systemd-analyze >/dev/null; then
  echo "skip: systemd-analyze verify (systemd-analyze is not installed here)"
elif [ ! -d /usr/lib/systemd/system ]; then
  echo "skip: systemd-analyze verify (no system units in /usr/lib/systemd/system to verify against)"
else
  vroot="$tmp/verify-root"
  mkdir -p "$vroot/usr/lib/systemd"
  cp -a /usr/lib/systemd/system "$vroot/usr/lib/systemd/"
  cp -a "$root/." "$vroot/"
  ln -s usr/lib "$vroot/lib"
  ln -s usr/bin "$vroot/bin"
  if systemd-analyze verify --man=no --root="$vroot" tessar.service tessar.timer >"$tmp/verify.txt" 2>&1 &&
    [ ! -s "$tmp/verify.txt" ]; then
    pass "systemd-analyze verify: tessar.service, tessar.timer"
  else
    fail "systemd-analyze verify: $(cat "$tmp/verify.txt")"
  fi
fi

# -- The manual page renders without a warning.
if MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/tessar.1.gz" 2>"$tmp/man.txt" >/dev/null &&
  [ ! -s "$tmp/man.txt" ]; then
  pass "man --warnings -l tessar.1.gz"
else
  fail "man --warnings: $(cat "$tmp/man.txt")"
fi

# -- Removal and purge (maintainer scripts under DPKG_ROOT): case, files
#    before, files that must remain, files that must be gone.
purge_case() {
  local name=$1 action=$2 before=$3 kept=$4 gone=$5
  local proot="$tmp/purge-$((++purge_cases))" f before_failures=$failures
  mkdir -p "$proot"
  for f in $before; do
    case "$f" in
    */) mkdir -p "$proot/$f" ;;
    *)
      mkdir -p "$(dirname "$proot/$f")"
      : >"$proot/$f"
      ;;
    esac
  done
  if ! DPKG_ROOT="$proot" sh "$tmp/control/postrm" "$action" 2>"$proot.err"; then
    fail "postrm $action ($name) failed: $(cat "$proot.err")"
    return
  fi
  for f in $kept; do [ -e "$proot/$f" ] || fail "postrm $action ($name) removed $f"; done
  for f in $gone; do [ ! -e "$proot/$f" ] || fail "postrm $action ($name) left $f"; done
  [ $failures -eq $before_failures ] && pass "postrm $action: $name"
  last_purge_err="$proot.err"
}
purge_cases=0
q=var/lib/tessar/Vestrando/queue
purge_case "removal keeps data and configuration" remove \
  "var/lib/tessar/lastrun.json $q/f1 etc/tessar/tessar.ini" \
  "var/lib/tessar/lastrun.json $q/f1 etc/tessar/tessar.ini" ""
purge_case "purge with an empty queue removes data and configuration" purge \
  "var/lib/tessar/lastrun.json var/lib/tessar/logs/x-log.txt var/lib/tessar/queue/ etc/tessar/tessar.ini" \
  "" "var/lib/tessar etc/tessar/tessar.ini"
purge_case "purge keeps a queue with files and the configuration" purge \
  "var/lib/tessar/lastrun.json var/lib/tessar/backup/b1 var/lib/tessar/.config/x/.values $q/f1 $q/f2 etc/tessar/tessar.ini" \
  "$q/f1 $q/f2 etc/tessar/tessar.ini" "var/lib/tessar/lastrun.json var/lib/tessar/backup var/lib/tessar/.config"
grep -q "queue files still wait" "$last_purge_err" ||
  fail "purge did not say why it kept the queue"

if [ $failures -gt 0 ]; then
  echo "check-package: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package: all checks passed"
