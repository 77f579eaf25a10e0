#!/usr/bin/env bash
# The Windows setup.exe killed under wine64 at points spread over an unattended installation,
# a change and an uninstallation of the sample medium, chosen by the log's progress rather
# than by time, and the power cut at a few of them. After each, exactly what an administrator
# runs: the same answer file again for an installation or a change, the uninstall string with
# its answer file for an uninstallation; the machine must then be what an undisturbed run
# leaves (files, registry records, Path entries, shortcuts), or clean.
#
#   scripts/win32-kill.sh [WINDOWS_BUILD]   (default build-win64; about two minutes)
#
# A kill is `wineserver -k`: every process of the prefix ends at once, as a deployment
# tool's time-out or a logoff ends them, and the registry keeps what they wrote. A power loss
# stops every process where it is and kills the server with SIGKILL (`wineserver -k9`), which
# dies with the registry's unsaved state, as Windows loses what its lazy writer had not
# written; then the programs die too. Wine keeps the registry in memory until it saves it
# (every 30 seconds and when its server ends) and does nothing for RegFlushKey, where Windows
# writes the hive at once: setup's flushes at the end of an action cannot be seen here. So
# before a run that loses its power the server is ended once, saving what the runs before it
# had flushed, and the power goes just after the run has left its mark (kept in a file as
# well as in the registry) and begun its changes, where every write of the run is lost but
# its files.
set -euo pipefail
cd "$(dirname "$0")/.."
win_build=${1:-build-win64}
[[ $win_build == /* ]] || win_build=$PWD/$win_build
budget=${VLM_KILL_SECONDS:-120}
points=${VLM_KILL_POINTS:-7}  # per run kind

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=${wine%64}server
work=$win_build/kill
export WINEPREFIX=$work/wine-prefix
# A server left running from an earlier run of this script holds the prefix.
[[ -d $WINEPREFIX ]] && "$server" -k 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work"
trap '"$server" -k 2>/dev/null || true' EXIT
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
drive=$WINEPREFIX/drive_c
medium=$win_build/medium

"$wine" wineboot --init >/dev/null 2>&1
"$server" -w
# A server that stays between the runs spares each of them its start.
"$server" -p

printf '[Wizard]\r\nLicenceAccepted=1\r\nType=full\r\n' >"$work/full.txt"
printf '[Wizard]\r\nAction=change\r\nComponents=2,3\r\n' >"$work/change.txt"
printf '[Wizard]\r\nAction=uninstall\r\n' >"$work/uninstall.txt"

# A host path as Wine's drive Z: names it.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

fail() {
  echo "win32-kill: $*" >&2
  exit 1
}

# The Wine processes of this prefix, all of them started by this script: their ids.
prefix_pids() {
  local pid
  for pid in $(find /proc -maxdepth 2 -name exe -lname '/usr/lib/wine/*' 2>/dev/null | cut -d/ -f3); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
    fi
  done
}

# Ends every process of the prefix, then starts a server for the runs that follow. A kill
# (`wineserver -k`): the processes end at once, the registry keeps what they wrote. A power
# loss: every process stops where it is, the server dies with the registry's unsaved state
# (`wineserver -k9`), then the programs die too (they would wait for the dead server for
# ever, and none may write a byte after the moment the power went).
end_server() {
  local how=$1 pids pid
  if [[ $how == power ]]; then
    pids=$(prefix_pids)
    for pid in $pids; do kill -STOP "$pid" 2>/dev/null || true; done
    "$server" -k9 2>/dev/null || true
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
  else
    "$server" -k 2>/dev/null || true
  fi
  "$server" -w 2>/dev/null || true
  "$server" -p
}

# The setup log, wherever the prefix keeps the account's temporary directory, and its
# length in lines (`log_count`), read as it grows without starting a process: the loops that
# wait for a line look often, and some steps take a few milliseconds. (A line caught half
# written is counted when its end comes.)
log_file=
log_fd=
log_count=0
count_log() {
  if [[ -z $log_fd ]]; then
    log_file=$(find "$drive/users" -iname vlminst.log 2>/dev/null | head -n 1)
    [[ -n $log_file ]] || return 0
    exec {log_fd}<"$log_file"
  fi
  local line
  while IFS= read -r -u "$log_fd" line; do log_count=$((log_count + 1)); done
}

# The machine as sorted text: the installation directory, the records (32-bit view), the
# mark, the Path entries of the installation, the shortcuts.
state() {
  local out=$work/state
  rm -rf "$out"
  mkdir -p "$out"
  "$wine" cmd /c "reg export \"HKLM\\Software\\Velmora\" $(winpath "$out/velmora.reg") /reg:32 /y & \
reg export \"HKLM\\Software\\Velmora Setup\" $(winpath "$out/pending.reg") /reg:32 /y & \
reg export \"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora\" $(winpath "$out/entry.reg") /reg:32 /y & \
reg query \"HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment\" /v Path > $(winpath "$out/path.txt")" \
    >/dev/null 2>&1 || true
  echo "# files"
  if [[ -d $drive/Velmora ]]; then (cd "$drive/Velmora" && find . -mindepth 1 | LC_ALL=C sort); fi
  [[ -e $drive/windows/vlmpend.idf ]] && echo "windows/vlmpend.idf"
  echo "# registry"
  local file
  for file in velmora pending entry; do
    [[ -s $out/$file.reg ]] || continue
    iconv -f UTF-16 -t UTF-8 "$out/$file.reg" | tr -d '\r' |
      awk '/^\[/ { key = $0; next } /^"/ { print key " " $0 }' | LC_ALL=C sort
  done
  echo "# path"
  tr -d '\r' <"$out/path.txt" 2>/dev/null | awk '$1 == "Path" { print $3 }' | tr ';' '\n' |
    grep -i 'velmora' || true
  echo "# shortcuts"
  find "$drive" -iname '*.lnk' | sed -E 's#.*/Start Menu/Programs/#programs/#; s#.*/Desktop/#desktop/#' |
    LC_ALL=C sort
}

# Starts a run in the background: install or change from the medium, or the registered
# uninstall string. Sets `pid`.
start() {
  local kind=$1
  case $kind in
    install) (cd "$medium" && exec "$wine" ./setup.exe "/answers=$(winpath "$work/full.txt")") \
               >>"$work/runs.out" 2>&1 & ;;
    change) (cd "$medium" && exec "$wine" ./setup.exe "/answers=$(winpath "$work/change.txt")") \
              >>"$work/runs.out" 2>&1 & ;;
    uninstall)
      local command
      command=$("$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora' \
        /v UnInstallString /reg:32 2>/dev/null |
        awk '$1 == "UnInstallString" { $1 = $2 = ""; sub(/^ +/, ""); print }' | tr -d '\r')
      [[ -n $command ]] || fail "no uninstall entry to run"
      # shellcheck disable=SC2086  # the string is a command line of paths without blanks
      VLM_ANSWERS=$(winpath "$work/uninstall.txt") "$wine" $command >>"$work/runs.out" 2>&1 & ;;
  esac
  pid=$!
}

# A run to its end, as an administrator runs it; its status.
run() {
  start "$1"
  local status=0
  wait "$pid" || status=$?
  return $status
}

# An undisturbed run of `kind`: the lines the log grows by (n_KIND), and the line at which
# the run has left its mark and begins to change the machine (mark_KIND).
measure() {
  local kind=$1 before i lines
  count_log
  before=$log_count
  run "$kind" || fail "the undisturbed $kind ended with status $?"
  count_log
  printf -v "n_$kind" '%d' $((log_count - before))
  mapfile -t lines <"$log_file"
  for ((i = before; i < ${#lines[@]}; ++i)); do
    if [[ ${lines[i]} == *"]: action in progress: "* ]]; then break; fi
  done
  printf -v "mark_$kind" '%d' $((i - before + 1))
}

# Runs `kind`, ends it (kill or power) once the log has grown by `lines`, then mends the
# machine the way an administrator does and compares it with `expected`.
kill_point() {
  local kind=$1 lines=$2 how=$3 expected=$4 first target status=0 hit=no stopped= p
  # What the runs before this one flushed is on disk (see above).
  if [[ $how == power ]]; then end_server kill; fi
  count_log
  first=$log_count
  target=$((first + lines))
  start "$kind"
  while kill -0 "$pid" 2>/dev/null && ((log_count < target)); do
    # The uninstall string's setup copy, which a power loss stops first, found before it
    # comes: finding it takes longer than some steps do. Setup from the medium is $pid.
    if [[ $how == power && $kind == uninstall && -z $stopped ]] && ((log_count >= first + 3)); then
      stopped="$pid $(prefix_pids)"
    fi
    sleep 0.002
    count_log
  done
  if kill -0 "$pid" 2>/dev/null; then
    hit=yes
    if [[ $how == power ]]; then
      for p in ${stopped:-$pid}; do kill -STOP "$p" 2>/dev/null || true; done
    fi
    end_server "$how"
  fi
  { wait "$pid"; } 2>/dev/null || true
  if [[ $kind == uninstall ]]; then
    # Anything left of the installation: the uninstall string again.
    if [[ -d $drive/Velmora || -e $drive/windows/vlmpend.idf ]] || ! state | diff -q "$work/clean.txt" - >/dev/null; then
      run uninstall || status=$?
    fi
  else
    run "$kind" || status=$?
  fi
  state >"$work/after.txt"
  [[ $status == 0 ]] || fail "$kind ended by $how at log line $lines: the run again ended with status $status"
  if ! diff -u "$expected" "$work/after.txt"; then
    fail "$kind ended by $how at log line $lines: the machine is not what an undisturbed run leaves"
  fi
  echo "$kind: $how at log line $lines (inside the run: $hit), mended"
}

state >"$work/clean.txt"
measure install
state >"$work/installed.txt"
measure change
state >"$work/changed.txt"
measure uninstall
state >"$work/after.txt"
diff -u "$work/clean.txt" "$work/after.txt" || fail "the undisturbed uninstallation leaves the machine unclean"
echo "undisturbed runs: $n_install, $n_change and $n_uninstall log lines, the mark at lines" \
  "$mark_install, $mark_change and $mark_uninstall"

power_kinds=(install change uninstall)
started=$SECONDS
done_points=0
for ((i = 0; i < points; ++i)); do
  if ((SECONDS - started > budget)); then break; fi
  # Spread over each run's log, visited in a scattered order; a few points lose the power
  # instead, inside the run (see above).
  step=$(((i * 5) % points))
  for kind in install change uninstall; do
    case $kind in
      install) n=$n_install mark=$mark_install expected=$work/installed.txt ;;
      change) n=$n_change mark=$mark_change expected=$work/changed.txt ;;
      uninstall) n=$n_uninstall mark=$mark_uninstall expected=$work/clean.txt ;;
    esac
    how=kill
    # The power goes just after the run has left its mark and begun its changes (a change
    # is over within a tenth of a second): see above why not later.
    if ((i % 3 == 0)) && [[ $kind == "${power_kinds[i / 3 % 3]}" ]]; then
      how=power
      lines=$((mark + 2))
    else
      lines=$((1 + (n - 1) * step / points))
    fi
    kill_point "$kind" "$lines" "$how" "$expected"
    done_points=$((done_points + 1))
  done
done
((done_points >= 20)) || fail "only $done_points points within the time budget"
echo "Windows kill loop: $done_points points mended, each by the command an administrator runs"
