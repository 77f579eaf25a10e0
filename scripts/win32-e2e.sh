#!/usr/bin/env bash
# The Windows setup.exe end to end under wine64, beside the emulated machine: the sample
# medium installed full from an answer file, changed to two of its subsystems, then removed
# through the uninstall string the installation registered. After each step both machines
# must hold the same files in the installation directory, the same registry records (the
# 32-bit view on Windows), the same installation directories on the system Path and the
# same new shortcuts, and both runs must have ended with status 0. Before them, bad input
# (an unknown switch, a missing or refused answer file) must end with its status and a
# message, and change nothing.
#
#   scripts/win32-e2e.sh [WINDOWS_BUILD] [LINUX_BUILD]   (default build-win64 build)
#
# Wine's reg query prints through the console's code page, which turns the Cyrillic names
# into question marks; the records are therefore compared through reg export, whose file
# is UTF-16 on both machines.
set -euo pipefail
cd "$(dirname "$0")/.."
win_build=${1:-build-win64}
linux_build=${2:-build}
[[ $win_build == /* ]] || win_build=$PWD/$win_build
[[ $linux_build == /* ]] || linux_build=$PWD/$linux_build

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$win_build/e2e
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/wine-prefix
export WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY WAYLAND_DISPLAY
export VLM_MACHINE=$work/machine
drive_w=$WINEPREFIX/drive_c
drive_e=$VLM_MACHINE/drive_c

# A host path as Wine's drive Z: names it.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

"$wine" wineboot --init >/dev/null 2>&1
"$linux_build/bin/machine" init >/dev/null

printf '[Wizard]\r\nLicenceAccepted=1\r\nType=full\r\n' >"$work/full.txt"
printf '[Wizard]\r\nAction=change\r\nComponents=2,3\r\n' >"$work/change.txt"
printf '[Wizard]\r\nAction=uninstall\r\n' >"$work/uninstall.txt"

# One side's view of the installation, as sorted text:
#   side DRIVE_C REG_EXPORT_COMMAND PATH_QUERY_COMMAND
snapshot() {
  local drive=$1 export_cmd=$2 path_cmd=$3 key file
  echo "# files"
  if [[ -d $drive/Velmora ]]; then (cd "$drive/Velmora" && find . -mindepth 1 | LC_ALL=C sort); fi
  [[ -e $drive/windows/vlmuinst.exe || -e $drive/WINDOWS/vlmuinst.exe ]] && echo "windows/vlmuinst.exe"
  echo "# registry"
  for key in 'HKLM\Software\Velmora' 'HKLM\Software\Velmora Reports' 'HKLM\Software\Velmora Setup' \
             'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'; do
    file=$work/export.reg
    rm -f "$file"
    if $export_cmd "$key" "$file" >/dev/null 2>&1 && [[ -s $file ]]; then
      # One line a value, under its key; the medium's own place differs between the two.
      iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | awk '
        /^\[/ { key = $0; print key; next }
        /^"DestDir"=/ { print key " \"DestDir\"=MEDIUM"; next }
        # The setup copy is a Windows program on one side and a host program on the other.
        /^"EstimatedSize"=/ { print key " \"EstimatedSize\"=KILOBYTES"; next }
        /^"/ { print key " " $0 }' | LC_ALL=C sort
    else
      echo "absent: $key"
    fi
  done
  echo "# installation directories on the Path"
  $path_cmd | awk '$1 == "Path" { print $3 }' | tr ';' '\n' | grep -i 'velmora' || true
  echo "# shortcuts"
  find "$drive" -iname '*.lnk' | sed -E 's#.*/Start Menu/Programs/#programs/#; s#.*/Desktop/#desktop/#' |
    LC_ALL=C sort
}

win_export() { "$wine" reg export "$1" "$(winpath "$2")" /reg:32 /y; }
win_path() {
  "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v Path
}
emu_export() { "$linux_build/bin/reg" export "$1" "$2" /y; }
emu_path() {
  "$linux_build/bin/reg" query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v Path
}

# Paths compare without case, as Windows names them (C:\windows on Wine, C:\WINDOWS on the
# emulated machine); what the machines had before the first step is not the installation's.
normalize() { tr 'A-Z' 'a-z' <"$1" | grep -vxF -f "$2" || true; }

compare() {
  local step=$1 status_w=$2 status_e=$3
  snapshot "$drive_w" win_export win_path >"$work/$step.windows.raw"
  snapshot "$drive_e" emu_export emu_path >"$work/$step.emulated.raw"
  normalize "$work/$step.windows.raw" "$work/before.windows" >"$work/$step.windows"
  normalize "$work/$step.emulated.raw" "$work/before.emulated" >"$work/$step.emulated"
  if [[ $status_w != 0 || $status_e != 0 ]]; then
    echo "$step: setup ended with status $status_w on Windows, $status_e on the emulated machine" >&2
    return 1
  fi
  if ! diff -u "$work/$step.emulated" "$work/$step.windows"; then
    echo "$step: the machines differ (- emulated, + Windows)" >&2
    return 1
  fi
  echo "$step: the same on both machines ($(grep -c . "$work/$step.windows") lines)"
}

# Lines of a snapshot that begin a section stay in the comparison whatever was there before.
snapshot "$drive_w" win_export win_path | tr 'A-Z' 'a-z' | grep -v '^#' >"$work/before.windows" || true
snapshot "$drive_e" emu_export emu_path | tr 'A-Z' 'a-z' | grep -v '^#' >"$work/before.emulated" || true

run_windows() {  # ANSWERS ARG...
  local answers=$1
  shift
  (cd "$win_build/medium" && timeout 300 "$wine" ./setup.exe "/answers=$(winpath "$answers")" "$@")
}
run_emulated() {
  local answers=$1
  shift
  (cd "$linux_build/medium" && timeout 300 ./setup.exe "/answers=$answers" "$@")
}

expect() {  # STEP DESCRIPTION COMMAND...
  local step=$1 what=$2
  shift 2
  if ! "$@"; then
    echo "$step: $what" >&2
    exit 1
  fi
}

# Bad input first: a clear message, the deployment tools' status and nothing written. A Unix
# parent sees only the low byte of a Windows exit code: 1639 arrives as 103, 1603 as 67.
printf '[Wizard]\r\nType=sideways\r\n' >"$work/bad.txt"
bad_input() {  # NAME EXPECTED_LOW_BYTE MESSAGE ARG...
  local name=$1 expected=$2 message=$3 status=0
  shift 3
  (cd "$win_build/medium" && timeout 120 "$wine" ./setup.exe "$@") >"$work/$name.out" 2>&1 || status=$?
  expect "$name" "status $status, not $expected" test "$status" = "$expected"
  expect "$name" "no message \"$message\"" grep -qF "$message" "$work/$name.out"
}
bad_input unknown-switch 103 "unknown switch /bogus" /bogus
bad_input missing-answers 67 "cannot be read" "/answers=$(winpath "$work/absent.txt")"
bad_input refused-answers 67 "the answer file stops the run" "/answers=$(winpath "$work/bad.txt")"
snapshot "$drive_w" win_export win_path | tr 'A-Z' 'a-z' | grep -v '^#' >"$work/after-bad.windows" || true
expect bad-input "the machine changed" diff -q "$work/before.windows" "$work/after-bad.windows"
echo "bad input: statuses 1639, 1603 and 1603, nothing written"

status_w=0 status_e=0
run_windows "$work/full.txt" >"$work/install.windows.out" 2>&1 || status_w=$?
run_emulated "$work/full.txt" >"$work/install.emulated.out" 2>&1 || status_e=$?
compare install "$status_w" "$status_e"
expect install "no office program installed" test -f "$drive_w/Velmora/EXE/office.exe"
expect install "no uninstall entry" grep -q 'uninstall\\velmora\] "uninstallstring"=' "$work/install.windows"
expect install "the pending mark is left" \
  bash -c '! grep -q "^\[hklm.software.velmora setup\] \"" "$1"' - "$work/install.windows"

status_w=0 status_e=0
run_windows "$work/change.txt" >"$work/change.windows.out" 2>&1 || status_w=$?
run_emulated "$work/change.txt" >"$work/change.emulated.out" 2>&1 || status_e=$?
compare change "$status_w" "$status_e"
expect change "the reports are still there" test ! -e "$drive_w/Velmora/EXE/reports.exe"
expect change "the office was removed" test -f "$drive_w/Velmora/EXE/office.exe"

# The removal an administrator starts from the list of installed programs: the registered
# uninstall string, run as it stands (it names vlmuinst and the installation's uninst.idf);
# the answer file reaches the setup copy vlmuinst starts through the environment.
uninstall_w=$("$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora' \
  /v UnInstallString /reg:32 | awk '$1 == "UnInstallString" { $1 = $2 = ""; sub(/^ +/, ""); print }' | tr -d '\r')
uninstall_e=$("$linux_build/bin/reg" query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora' \
  /v UnInstallString | awk '$1 == "UnInstallString" { $1 = $2 = ""; sub(/^ +/, ""); print }')
expect uninstall "no uninstall string on Windows" test -n "$uninstall_w"
echo "uninstall string: $uninstall_w"
status_w=0 status_e=0
# shellcheck disable=SC2086  # the string is a command line of paths without blanks
VLM_ANSWERS=$(winpath "$work/uninstall.txt") timeout 300 "$wine" $uninstall_w \
  >"$work/uninstall.windows.out" 2>&1 || status_w=$?
VLM_ANSWERS=$work/uninstall.txt timeout 300 "$linux_build/bin/machine" run "$uninstall_e" \
  >"$work/uninstall.emulated.out" 2>&1 || status_e=$?
compare uninstall "$status_w" "$status_e"
expect uninstall "files are left" test ! -e "$drive_w/Velmora/EXE/office.exe"
expect uninstall "the uninstall entry is left" \
  bash -c '! grep -q "uninstall.velmora\]" "$1"' - "$work/uninstall.windows"

"${wine%64}server" -k 2>/dev/null || true
echo "Windows end to end: install, change and removal match the emulated machine"
