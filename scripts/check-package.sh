#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh built, tessar-nox (the
# program without a desktop) and tessar (its window):
# - their control fields (the window needs the same tessar-nox; tessar-nox
#   takes over the files of an older tessar) and layouts, with no file in both;
# - that the headless program links no Qt or X library (NEEDED, ldd);
# - lintian on each (no error, no hardening-* note);
# - tessar-nox unpacked alone: an unattended run through the link in usr/bin
#   delivers to the portal simulator (exit code 1) and finds its language
#   files, with and without a display named; a start without batch says
#   that the window is not installed (exit code 3);
# - the README's installation steps (copy the sample, /test, /batch /dryrun,
#   then the service's own command line) against the unpacked tessar-nox;
# - with tessar unpacked beside it, the same command runs in the window;
# - the desktop entry, the systemd units, the tmpfiles entry, the manual page;
# - the purge of the maintainer scripts, which keeps what waits for delivery.
#   bash scripts/check-package.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${1:-build/release}" && pwd)
one_package() {
  local found
  mapfile -t found < <(ls "$build"/package/"$1"_*.deb 2>/dev/null)
  [ ${#found[@]} -eq 1 ] || { echo "check-package: expected one $1 package in $build/package, found ${#found[@]}" >&2; exit 2; }
  echo "${found[0]}"
}
nox_deb=$(one_package tessar-nox)
window_deb=$(one_package tessar)
bash scripts/install-deps.sh check-package
sim_exe="$build/tools/portal-sim/tessar-portal-sim"
if [ ! -x "$sim_exe" ]; then
  # A folder that package.sh made for the packages alone has no simulator yet.
  cmake -S . -B "$build" -DTESSAR_BUILD_PORTAL_SIM=ON >/dev/null
  cmake --build "$build" --target tessar-portal-sim >/dev/null
fi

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

version=$(dpkg-deb -f "$nox_deb" Version)
root="$tmp/root"
dpkg-deb -x "$nox_deb" "$root"
dpkg-deb -e "$nox_deb" "$tmp/control"
dpkg-deb -e "$window_deb" "$tmp/control-window"
echo "== $(basename "$nox_deb"), $(basename "$window_deb")"

# -- Control fields.
field() { dpkg-deb -f "$1" "$2" 2>/dev/null || true; }
window_libraries='libqt|libx11|libxcb|libxkb|libwayland|libgl|libegl|libopengl'
if [ "$(field "$nox_deb" Package)" = tessar-nox ] && ! field "$nox_deb" Depends | grep -qiE "$window_libraries"; then
  pass "tessar-nox depends on no Qt or X library: $(field "$nox_deb" Depends)"
else
  fail "tessar-nox: Package $(field "$nox_deb" Package), Depends $(field "$nox_deb" Depends)"
fi
for f in Replaces Breaks; do
  if field "$nox_deb" "$f" | grep -qF "tessar (<< $version)"; then
    pass "tessar-nox $f: tessar (<< $version) (the files that moved from tessar)"
  else
    fail "tessar-nox $f is \"$(field "$nox_deb" "$f")\", not tessar (<< $version)"
  fi
done
if [ "$(field "$window_deb" Package)" = tessar ] && [ "$(field "$window_deb" Version)" = "$version" ] &&
  field "$window_deb" Depends | grep -qF "tessar-nox (= $version)"; then
  pass "tessar depends on tessar-nox (= $version)"
else
  fail "tessar: Package $(field "$window_deb" Package), Version $(field "$window_deb" Version), Depends $(field "$window_deb" Depends)"
fi
if [ "$(cat "$tmp/control/conffiles" 2>/dev/null)" = /etc/tessar/tessar.ini.example ] &&
  [ ! -e "$tmp/control-window/conffiles" ] && [ -x "$tmp/control/postinst" ] && [ -x "$tmp/control/postrm" ] &&
  [ -x "$tmp/control/prerm" ]; then
  pass "tessar-nox holds the conffile and the maintainer scripts, tessar none"
else
  fail "conffiles or maintainer scripts in the wrong package: tessar-nox $(ls "$tmp/control" | tr '\n' ' '), tessar $(ls "$tmp/control-window" | tr '\n' ' ')"
fi
files_of() { dpkg-deb -c "$1" | grep -v '^d' | sed 's/^.* \.\//\//; s/ -> .*//' | sort; }
both=$(comm -12 <(files_of "$nox_deb") <(files_of "$window_deb"))
[ -z "$both" ] && pass "no file is in both packages" || fail "files in both packages: $both"

# -- Layout of tessar-nox: the link, the program and everything under lng/
#    beside its folder; nothing of the window.
link="$root/usr/bin/tessar"
if [ -L "$link" ] && [ "$(readlink "$link")" = "../lib/tessar/bin/tessar" ] && [ -x "$root/usr/lib/tessar/bin/tessar" ]; then
  pass "usr/bin/tessar is a relative link to usr/lib/tessar/bin/tessar"
else
  fail "usr/bin/tessar is not a relative link to the program: $(ls -l "$link" 2>&1)"
fi
lng="$root/usr/lib/tessar/lng"
missing=0
for f in "$src"/lng/*.ini "$src"/lng/*.html; do
  cmp -s "$f" "$lng/$(basename "$f")" || { fail "lng/$(basename "$f") is not in tessar-nox as in the tree"; missing=1; }
done
[ $missing -eq 0 ] && pass "every lng/*.ini and lng/*.html is in tessar-nox ($(ls "$lng" | tr '\n' ' '))"
missing=""
for f in usr/share/man/man1/tessar.1.gz usr/lib/systemd/system/tessar.service usr/lib/systemd/system/tessar.timer \
  usr/lib/tmpfiles.d/tessar.conf etc/tessar/tessar.ini.example usr/share/doc/tessar-nox/copyright; do
  [ -f "$root/$f" ] || missing+=" $f"
done
for f in usr/lib/tessar/window usr/share/applications usr/share/icons usr/share/doc/tessar; do
  [ ! -e "$root/$f" ] || missing+=" (not: $f)"
done
[ -z "$missing" ] && pass "tessar-nox: manual page, units, tmpfiles entry, sample, copyright; no window part" ||
  fail "tessar-nox layout:$missing"
missing=""
window_files=$(files_of "$window_deb")
for f in usr/lib/tessar/window/tessar usr/share/applications/tessar.desktop usr/share/icons/hicolor/scalable/apps/tessar.svg \
  usr/share/icons/hicolor/48x48/apps/tessar.png usr/share/doc/tessar/copyright; do
  grep -qx "/$f" <<<"$window_files" || missing+=" $f"
done
[ -z "$missing" ] && pass "tessar: the window program, the desktop entry, the icons, copyright" ||
  fail "tessar lacks:$missing"

# -- The headless program needs no Qt or X library; the same check sees
#    Qt Widgets in the window program.
if cmake -DPROGRAM="$root/usr/lib/tessar/bin/tessar" -P "$src/cmake/CheckNoWindowLibraries.cmake" >"$tmp/needed.txt" 2>&1; then
  pass "usr/lib/tessar/bin/tessar links no Qt or X library (objdump -p NEEDED, ldd)"
else
  fail "the headless program links window libraries: $(cat "$tmp/needed.txt")"
fi
dpkg-deb -x "$window_deb" "$tmp/window-only"
cmake -DPROGRAM="$tmp/window-only/usr/lib/tessar/window/tessar" -DEXPECT_WINDOW=ON \
  -P "$src/cmake/CheckNoWindowLibraries.cmake" >"$tmp/needed.txt" 2>&1 ||
  fail "the library check does not see Qt Widgets in the window program: $(cat "$tmp/needed.txt")"

# -- lintian: no error and no hardening note; what it still says is printed.
for deb in "$nox_deb" "$window_deb"; do
  name=$(field "$deb" Package)
  if lintian --fail-on error --display-info "$deb" >"$tmp/lintian.txt" 2>&1; then
    pass "lintian $name: no error"
  else
    fail "lintian $name found errors"
  fi
  if grep -q ' hardening-' "$tmp/lintian.txt"; then
    fail "lintian $name: the program is not built with the hardening flags"
  else
    pass "lintian $name: no hardening-* note"
  fi
  grep -v 'running with root privileges' "$tmp/lintian.txt" | sed "s/^/  lintian: /" || true
done

# -- Unattended runs of the unpacked program against the simulator.
run="$tmp/run"
mkdir -p "$run/store" "$run/data" "$run/input" "$run/home" "$run/lock"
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
# Runs the unpacked program through the link, in a clean environment with
# the assignments given (a display, or none as under the timer).
unpacked() {
  local display_env=$1
  shift
  # shellcheck disable=SC2086 # display_env is a list of assignments
  env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 $display_env \
    HOME="$run/home" XDG_CONFIG_HOME="$run/home/config" XDG_DATA_HOME="$run/home/data" \
    XDG_RUNTIME_DIR="$run/runtime" TESSAR_COMMON_APPDATA="$run/common" TESSAR_LOCK_DIR="$run/lock" \
    timeout 120 "$link" "$@" </dev/null
}
# One unattended run: it must deliver its file, in the front expected (the
# console echoes the run log on standard output, the window does not), and
# show the language's text in the run log.
packaged_run() {
  local label=$1 front=$2 display_env=$3 code delivered
  delivered=$(ls "$run/store" | wc -l)
  printf '%s\r\n' 0001000120250101080000E 0001000220250101090000U >"$run/input/timbrature.txt"
  rm -f "$run/data/lastlog.txt"
  set +e
  unpacked "$display_env" /batch /nowait /nosplash "/ini=$run/tessar.ini" >"$run/out-$label.txt" 2>&1
  code=$?
  set -e
  if [ $code -eq 1 ] && [ "$(ls "$run/store" | wc -l)" -gt "$delivered" ]; then
    pass "$label: the unpacked program, started through the link, delivered (exit code 1)"
  else
    fail "$label: the unpacked program ended with exit code $code (1 expected), portal store: $(ls "$run/store" | wc -l) file(s)"
    sed 's/^/  | /' "$run/out-$label.txt" >&2
  fi
  if [ "$front" = console ] && ! grep -qF "$expected" "$run/out-$label.txt"; then
    fail "$label: the run log was not echoed on standard output: not the console"
  elif [ "$front" = window ] && grep -qF "$expected" "$run/out-$label.txt"; then
    fail "$label: the run went to the console, not the window"
  else
    pass "$label: the run went to the $front"
  fi
  if [ -f "$run/data/lastlog.txt" ] && grep -qF "$expected" <(tr -d '\r' <"$run/data/lastlog.txt"); then
    pass "$label: language $language found under lib/tessar/lng: \"$expected\" in the run log"
  else
    fail "$label: the text \"$expected\" of language $language is not in the run log: language files not found"
  fi
}
mkdir -m 0700 "$run/runtime"
# tessar-nox alone: the console, whether a display is named or not.
packaged_run "tessar-nox, no display" console ""
packaged_run "tessar-nox, a display named" console "QT_QPA_PLATFORM=offscreen"
set +e
unpacked "QT_QPA_PLATFORM=offscreen" /nosplash "/ini=$run/tessar.ini" >"$run/out-nobatch.txt" 2>&1
code=$?
set -e
# The reason is told in the user's language, the one chosen above.
not_installed=$(sed -n 's/^avvio\.finestra03=//p' "$lng/$language.ini" | tr -d '\r' | head -n1)
if [ $code -eq 3 ] && [ -n "$not_installed" ] && grep -qF "$not_installed" "$run/out-nobatch.txt"; then
  pass "tessar-nox, without batch: exit code 3, the window is not installed"
else
  fail "tessar-nox, without batch: exit code $code (3 expected): $(cat "$run/out-nobatch.txt")"
fi

# -- The README's installation steps on the unpacked tessar-nox: its lines
#    from "apt install" to "systemctl enable", each turned into the same step
#    on the unpacked tree. A step this check does not know fails it, so the
#    README and the check change together.
readme_steps="$tmp/readme-steps.txt"
awk '/^    apt install \.\/build\/release\/package\/tessar-nox_/ { on = 1 } on { print } on && /^    systemctl enable --now tessar\.timer/ { exit }' \
  "$src/README.md" >"$readme_steps"
inst="$tmp/install"
mkdir -p "$inst/home" "$inst/lock" "$inst/store"
mkdir -m 0700 "$inst/runtime"
into_root() { sed "s#/etc/tessar#$root/etc/tessar#g; s#/var/lib/tessar#$root/var/lib/tessar#g; s#/usr/bin/tessar#$root/usr/bin/tessar#g"; }
as_installed() {
  env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 HOME="$inst/home" XDG_RUNTIME_DIR="$inst/runtime" \
    TESSAR_LOCK_DIR="$inst/lock" "$@" </dev/null
}
# What postinst makes, which an unpacked tree lacks.
mkdir -p "$root/var/lib/tessar"
chmod 0750 "$root/var/lib/tessar"
mkdir -m 2770 "$root/var/lib/tessar/input"
printf '%s\r\n' 0001000120250101080000E 0001000220250101090000U >"$root/var/lib/tessar/input/timbrature.txt"
readme_step() {
  local line=$1 words
  read -r -a words <<<"$line"
  case "$line" in
  "apt install ./build/release/package/tessar-nox_"*)
    # shellcheck disable=SC2053 # the README's name is a pattern
    [[ $(basename "$nox_deb") == ${words[2]##*/} ]] || { echo "the README installs ${words[2]}, not $(basename "$nox_deb")"; return 1; }
    ;;
  "cd /etc/tessar") cd "$root/etc/tessar" || return 1 ;;
  "install -o tessar -g tessar -m 0600 tessar.ini.example tessar.ini")
    # The account tessar, which postinst makes, may not be on this machine.
    install -m 0600 tessar.ini.example tessar.ini || return 1
    [ "$(stat -c %a tessar.ini)" = 600 ] || { echo "tessar.ini is not 0600"; return 1; }
    ;;
  "editor tessar.ini"*)
    # What the site writes: the portal (the simulator), the account and the
    # password in clear; the paths are the sample's, under the unpacked tree.
    sed -i "s#^url=.*#url=127.0.0.1:$port/WOLDERAN#; s#^username=.*#username=package-check#;
            s#^password=.*#password=secret#; s#=/var/lib/tessar#=$root/var/lib/tessar#" tessar.ini || return 1
    ;;
  "runuser -u tessar -- tessar "*)
    # shellcheck disable=SC2046 # the step's arguments, one word each
    as_installed "$root/usr/bin/tessar" $(echo "${line#runuser -u tessar -- tessar }" | into_root) \
      >"$inst/step.txt" 2>&1 || { cat "$inst/step.txt"; return 1; }
    ;;
  "systemctl enable --now tessar.timer")
    # The service's run, as the unit starts it: its command line, its
    # environment and folder, on the unpacked tree.
    local unit="$root/usr/lib/systemd/system/tessar.service" exec_start environment code
    exec_start=$(sed -n 's/^ExecStart=//p' "$unit" | into_root)
    mapfile -t environment < <(sed -n 's/^Environment=//p' "$unit" | into_root)
    set +e
    # shellcheck disable=SC2086 # the unit's command line, one word each
    (cd "$(sed -n 's/^WorkingDirectory=//p' "$unit" | into_root)" &&
      as_installed "${environment[@]}" $exec_start) >"$inst/step.txt" 2>&1
    code=$?
    set -e
    [ $code -eq 1 ] && [ -n "$(ls "$root/var/lib/tessar/backup" 2>/dev/null)" ] ||
      { echo "exit code $code (1 expected, files delivered to the backup folder)"; cat "$inst/step.txt"; return 1; }
    ;;
  *)
    echo "a step this check does not know"
    return 1
    ;;
  esac
}
steps=0
failures_before_steps=$failures
while IFS= read -r line; do
  line=${line#    }
  line=${line%%  #*}
  line=${line%"${line##*[! ]}"}
  steps=$((steps + 1))
  # In this shell, not a subshell: "cd" holds for the next steps.
  if ! readme_step "$line" >"$inst/out.txt" 2>&1 </dev/null; then
    fail "README installation step \"$line\": $(cat "$inst/out.txt")"
    break
  fi
done <"$readme_steps"
cd "$src"
if ! tail -n 1 "$readme_steps" | grep -q 'systemctl enable --now tessar\.timer' ||
  ! grep -q ' /test ' "$readme_steps" || ! grep -q ' /batch /dryrun ' "$readme_steps"; then
  fail "README installation steps not found (apt install ./build/release/package/tessar-nox_... to systemctl enable, with /test and /batch /dryrun)"
elif [ $failures -eq $failures_before_steps ]; then
  pass "README installation steps on the unpacked tessar-nox ($steps steps): /test, /batch /dryrun and the service's run delivered"
fi

# -- tessar unpacked beside it: the same command opens the window, which
#    runs by itself and closes (Qt's offscreen platform).
dpkg-deb -x "$window_deb" "$root"
packaged_run "tessar and tessar-nox, a display named" window "QT_QPA_PLATFORM=offscreen"
packaged_run "tessar and tessar-nox, no display" console ""
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
sim=""

# -- The desktop entry, which starts the window program of its package.
desktop="$root/usr/share/applications/tessar.desktop"
if desktop-file-validate "$desktop" >"$tmp/desktop.txt" 2>&1 && [ ! -s "$tmp/desktop.txt" ]; then
  pass "desktop-file-validate: tessar.desktop"
else
  fail "desktop-file-validate: $(cat "$tmp/desktop.txt")"
fi
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = /usr/lib/tessar/window/tessar ] && [ -x "$root$exec_line" ] &&
  pass "tessar.desktop starts /usr/lib/tessar/window/tessar" || fail "tessar.desktop: Exec=$exec_line"

# -- The systemd units and the tmpfiles entry, in a root that holds the
#    system's units and the package's files, so that verify finds
#    sysinit.target and the program.
if ! command -v systemd-analyze >/dev/null; then
  echo "skip: systemd-analyze verify (systemd-analyze is not installed here)"
elif [ ! -d /usr/lib/systemd/system ]; then
  echo "skip: systemd-analyze verify (no system units in /usr/lib/systemd/system to verify against)"
else
  vroot="$tmp/verify-root"
  mkdir -p "$vroot/usr/lib/systemd"
  cp -a /usr/lib/systemd/system "$vroot/usr/lib/systemd/"
  dpkg-deb -x "$nox_deb" "$vroot"
  ln -s usr/lib "$vroot/lib"
  ln -s usr/bin "$vroot/bin"
  if systemd-analyze verify --man=no --root="$vroot" tessar.service tessar.timer >"$tmp/verify.txt" 2>&1 &&
    [ ! -s "$tmp/verify.txt" ]; then
    pass "systemd-analyze verify: tessar.service, tessar.timer"
  else
    fail "systemd-analyze verify: $(cat "$tmp/verify.txt")"
  fi
  # The lock file as the entry makes it at boot, in that root with a group
  # tessar of its own.
  mkdir -p "$vroot/etc" "$vroot/run/lock"
  echo "tessar:x:4242:" >"$vroot/etc/group"
  echo "tessar:x:4242:4242::/var/lib/tessar:/usr/sbin/nologin" >"$vroot/etc/passwd"
  lock="$vroot/run/lock/Global_Vestrando,TESSAR.lock"
  if systemd-tmpfiles --root="$vroot" --create tessar.conf >"$tmp/tmpfiles.txt" 2>&1 &&
    [ "$(stat -c '%F %a %u %g' "$lock" 2>/dev/null)" = "regular empty file 660 0 4242" ]; then
    pass "tmpfiles.d/tessar.conf makes $(basename "$lock"): owner root, group tessar, mode 0660"
  else
    fail "systemd-tmpfiles --create tessar.conf: $(stat -c '%F %a %u %g' "$lock" 2>&1) $(cat "$tmp/tmpfiles.txt")"
  fi
fi
# The lock's name is the one the program takes, in a folder the service may write.
grep -q '"Global\\\\" + name' "$src/src/core/app/single_instance_guard.cpp" &&
  grep -q '"Vestrando", product' "$src/src/core/app/single_instance_guard.cpp" ||
  fail "the lock's name in src/core/app/single_instance_guard.cpp changed: check tmpfiles.d/tessar.conf"
grep -q '^ReadWritePaths=.* -/run/lock' "$root/usr/lib/systemd/system/tessar.service" &&
  pass "tessar.service may write /run/lock" || fail "tessar.service cannot write /run/lock"

# -- The manual page renders without a warning.
if MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/tessar.1.gz" 2>"$tmp/man.txt" >/dev/null &&
  [ ! -s "$tmp/man.txt" ]; then
  pass "man --warnings -l tessar.1.gz"
else
  fail "man --warnings: $(cat "$tmp/man.txt")"
fi

# -- Removal and purge (maintainer scripts under DPKG_ROOT): case, files
#    before, files that must remain, files that must be gone, and the
#    configuration's "filename" when there is one.
purge_case() {
  local name=$1 action=$2 before=$3 kept=$4 gone=$5 filename=${6:-}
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
  if [ -n "$filename" ]; then
    printf '[programma]\r\nnome=TESSAR\r\n[Parameters]\r\nFileName=%s\r\n' "$filename" >"$proot/etc/tessar/tessar.ini"
  fi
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
d=var/lib/tessar
q=$d/Vestrando/queue
purge_case "removal keeps data and configuration" remove \
  "$d/lastrun.json $q/f1 $d/input/timbrature.txt etc/tessar/tessar.ini" \
  "$d/lastrun.json $q/f1 $d/input/timbrature.txt etc/tessar/tessar.ini" ""
purge_case "purge with an empty queue and input folder removes data and configuration" purge \
  "$d/lastrun.json $d/logs/x-log.txt $d/queue/ $d/input/ etc/tessar/tessar.ini" \
  "" "$d etc/tessar/tessar.ini"
purge_case "purge keeps a queue with files and the configuration" purge \
  "$d/lastrun.json $d/backup/b1 $d/.config/x/.values $q/f1 $q/f2 etc/tessar/tessar.ini" \
  "$q/f1 $q/f2 etc/tessar/tessar.ini" "$d/lastrun.json $d/backup $d/.config"
grep -q "still wait for delivery" "$last_purge_err" || fail "purge did not say why it kept the queue"
purge_case "purge keeps the files the operator held" purge \
  "$d/lastrun.json $d/queue/ $d/Vestrando/hold/h1 etc/tessar/tessar.ini" \
  "$d/Vestrando/hold/h1 etc/tessar/tessar.ini" "$d/lastrun.json $d/queue"
purge_case "purge keeps a transactions file that waits in the input folder" purge \
  "$d/lastrun.json $d/logs/x-log.txt $d/input/timbrature.txt etc/tessar/tessar.ini" \
  "$d/input/timbrature.txt etc/tessar/tessar.ini" "$d/lastrun.json $d/logs"
grep -q "$d/input" "$last_purge_err" || fail "purge did not name the input folder it kept"
purge_case "purge keeps a run's working copy of the transactions file" purge \
  "$d/lastrun.json $d/input/.timbrature.txt.run etc/tessar/tessar.ini" \
  "$d/input/.timbrature.txt.run etc/tessar/tessar.ini" "$d/lastrun.json"
purge_case "purge keeps the folder of the configured transactions file" purge \
  "$d/lastrun.json $d/clockings/terminal.dat $d/queue/ etc/tessar/" \
  "$d/clockings/terminal.dat etc/tessar/tessar.ini" "$d/lastrun.json $d/queue" "/$d/clockings/terminal.dat"
purge_case "purge keeps a configured transactions file in the data folder itself" purge \
  "$d/lastrun.json $d/terminal.dat $d/.terminal.dat.run $d/logs/x-log.txt etc/tessar/" \
  "$d/terminal.dat $d/.terminal.dat.run etc/tessar/tessar.ini" "$d/lastrun.json $d/logs" "/$d/terminal.dat"
purge_case "purge with a configured transactions file elsewhere removes the data" purge \
  "$d/lastrun.json $d/input/ srv/clockings/t.txt etc/tessar/" \
  "srv/clockings/t.txt" "$d etc/tessar/tessar.ini" "/srv/clockings/t.txt"

if [ $failures -gt 0 ]; then
  echo "check-package: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package: all checks passed"
