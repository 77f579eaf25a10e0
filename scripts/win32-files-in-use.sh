#!/usr/bin/env bash
# Files in use under wine64: a small program (hold_file.exe) holds a file of the installed
# suite open without sharing it, as a running program holds its own files, while setup.exe
# reinstalls the suite silently and while the uninstall entry's quiet string removes it.
# Each run must end with the restart-required status (3010), leave the new file beside the
# held one and the operation in Windows' list (PendingFileRenameOperations), and say so in
# the log; `wineboot -r` (a restart) must then carry the list out. Before that the uninstall
# entry must hold the values fleet tools read, and at the end the quiet string must remove
# a suite nobody holds with status 0.
#
#   scripts/win32-files-in-use.sh [WINDOWS_BUILD]   (default build-win64; about two minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
win_build=${1:-build-win64}
[[ $win_build == /* ]] || win_build=$PWD/$win_build

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
work=$win_build/in-use
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/wine-prefix
export WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
unset DISPLAY WAYLAND_DISPLAY
drive=$WINEPREFIX/drive_c
holder=
trap '[[ -n $holder ]] && kill "$holder" 2>/dev/null; "$wineserver" -k 2>/dev/null || true' EXIT

winpath() { local p=${1//\//\\}; echo "Z:$p"; }
fail() { echo "files in use: $*" >&2; exit 1; }
# A Unix parent sees the low byte of a Windows exit code: 3010 arrives as 194.
restart_status=$((3010 % 256))

"$wine" wineboot --init >/dev/null 2>&1

# The sample medium, made to install anew over an installation (SetupType 1), as a
# reinstallation pushed by a distribution tool does.
cp -r "$win_build/medium" "$work/medium"
sed -i 's/^\[Params\]\r$/[Params]\r\nSetupType=1\r/' "$work/medium/setup.idf"
grep -q '^SetupType=1' "$work/medium/setup.idf" || fail "SetupType not set in the copy of setup.idf"
printf '[Wizard]\r\nAction=install\r\nLicenceAccepted=1\r\nType=full\r\n[Answers]\r\nDirectory=Yes\r\nThe data in=Yes\r\nProgram group=Yes\r\nThe file is retreived=Continue\r\n' >"$work/answers.txt"
log=$drive/deploy/velmora.log
setup() {
  (cd "$work/medium" && timeout 300 "$wine" ./setup.exe "/answers=$(winpath "$work/answers.txt")" \
    '/log=C:\deploy\velmora.log')
}
hold() {
  rm -f "$work/ready"
  "$wine" "$win_build/bin/hold_file.exe" "$1" "$(winpath "$work/ready")" 600 &
  holder=$!
  for _ in $(seq 1 120); do [[ -e $work/ready ]] && return 0; sleep 0.5; done
  fail "hold_file.exe did not take $1"
}
release() {
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=
}
restart() {
  "$wine" wineboot -r >/dev/null 2>&1
  "$wineserver" -w
}
pending() {
  "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
    tr -d '\r' || true
}

status=0
setup >"$work/install.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the installation ended with $status"
[[ -s $log ]] || fail "/log=C:\\deploy\\velmora.log was not written"

# The uninstall entry as fleet tools read it.
"$wine" reg export 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora' \
  "$(winpath "$work/entry.reg")" /reg:32 /y >/dev/null 2>&1 || fail "no uninstall entry"
entry=$(iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r')
for value in DisplayName UnInstallString QuietUninstallString DisplayVersion Publisher \
             InstallLocation DisplayIcon InstallDate EstimatedSize; do
  grep -q "^\"$value\"=" <<<"$entry" || fail "the uninstall entry has no $value: $entry"
done
grep -q '^"QuietUninstallString"=".*uninst.idf /quiet"$' <<<"$entry" || fail "quiet string: $entry"
grep -q '^"EstimatedSize"=dword:' <<<"$entry" || fail "EstimatedSize is no DWORD: $entry"
grep -q '^"EstimatedSize"=dword:0*[1-9a-f]' <<<"$entry" || fail "EstimatedSize counts nothing: $entry"
grep -q "^\"InstallDate\"=\"$(date +%Y%m%d)\"" <<<"$entry" || fail "InstallDate: $entry"
echo "uninstall entry: the values fleet tools read are there"

# A silent reinstallation while office.exe is held.
held=$drive/Velmora/EXE/office.exe
original=$(sha256sum <"$held")
printf 'changed since' >"$held"
hold 'C:\Velmora\EXE\office.exe'
status=0
setup >"$work/reinstall.out" 2>&1 || status=$?
[[ $status == "$restart_status" ]] || fail "the reinstallation ended with $status, not 3010 ($restart_status)"
[[ $(cat "$held") == "changed since" ]] || fail "the held file was changed under its holder"
[[ -e $held.vlmnew ]] || fail "no new file beside the held one"
grep -aq 'file in use: C:\\Velmora\\EXE\\office.exe is replaced at the next restart' "$log" ||
  fail "the log does not say office.exe is replaced at the restart"
grep -aq ' restart required: ' "$log" || fail "the log does not say a restart is required"
holder_line=$(grep -a 'file in use: C:\\Velmora\\EXE\\office.exe' "$log" | head -1)
pending | grep -qi 'office.exe.vlmnew' || fail "PendingFileRenameOperations lacks office.exe: $(pending)"
release
restart
[[ $(sha256sum <"$held") == "$original" ]] || fail "wineboot -r did not put the new office.exe in place"
[[ ! -e $held.vlmnew ]] || fail "the new file is still beside office.exe after the restart"
echo "reinstallation with office.exe held: 3010, replaced at wineboot -r (log: ${holder_line#*]: })"

# The quiet removal while office.exe is held.
hold 'C:\Velmora\EXE\office.exe'
status=0
timeout 300 "$wine" 'C:\windows\vlmuinst.exe' 'C:\Velmora\uninst.idf' /quiet '/log=C:\deploy\velmora.log' \
  >"$work/removal.out" 2>&1 || status=$?
[[ $status == "$restart_status" ]] || fail "the quiet removal ended with $status, not 3010 ($restart_status)"
[[ -e $held ]] || fail "the held file was deleted under its holder"
grep -aq 'file in use: C:\\Velmora\\EXE\\office.exe is deleted at the next restart' "$log" ||
  fail "the log does not say office.exe is deleted at the restart"
release
restart
[[ ! -e $drive/Velmora ]] || fail "C:\\Velmora is still there after wineboot -r: $(find "$drive/Velmora" | head)"
echo "quiet removal with office.exe held: 3010, deleted with its folders at wineboot -r"

# Nobody holds anything: the quiet string removes the suite with status 0.
status=0
setup >"$work/install2.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the second installation ended with $status"
status=0
timeout 300 "$wine" 'C:\windows\vlmuinst.exe' 'C:\Velmora\uninst.idf' /quiet >"$work/removal2.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the quiet removal ended with $status"
[[ ! -e $drive/Velmora ]] || fail "the quiet removal left C:\\Velmora"
echo "quiet removal: status 0, nothing left"
