#!/usr/bin/env bash
# The main job: installs what it needs, builds the default build (build/), makes a demo
# machine, and runs the sample medium on it.
#
# With a display it starts the launcher (install.exe) on the medium; pick "Install" there.
# Without one it installs the medium unattended, shows what the installation left behind
# (files, registry values, Path, shortcuts), removes it again through the uninstall string
# the installation registered, and shows that it is gone.
#
# Environment: VLM_DEMO_MEDIUM=ru|en (default: ru with a display, en without),
#              VLM_DEMO_MACHINE=DIR (default: build/demo-machine, made afresh each run).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLM_SANITIZE=ON >/dev/null
# Only what the demo runs: the medium pulls in setup, vlmuinst, the launcher and the plug-ins.
cmake --build build --target vlm_medium machine reg

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/cmake/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

bin=$root/build/bin
export VLM_MACHINE=${VLM_DEMO_MACHINE:-$root/build/demo-machine}
rm -rf "$VLM_MACHINE"
"$bin/machine" init >/dev/null
echo "demo machine: $VLM_MACHINE"
"$bin/machine" info

have_display() { [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; }

if have_display && [[ -x build/medium/install.exe ]]; then
  medium=$root/build/medium
  [[ ${VLM_DEMO_MEDIUM:-ru} == en ]] && medium=$root/build/medium-en
  echo "starting the launcher on $medium"
  cd "$medium"
  unset VLM_ANSWERS
  exec ./install.exe
fi

medium=$root/build/medium-en
[[ ${VLM_DEMO_MEDIUM:-en} == ru ]] && medium=$root/build/medium
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

section() { printf '\n=== %s ===\n' "$1"; }
reg() { "$bin/reg" "$@"; }
host() { "$bin/machine" path "$1"; }

section "unattended installation from $medium (no display)"
cat >"$work/install.ini" <<'ANSWERS'
[Wizard]
LicenceAccepted=1
Type=full
Directory=C:\Velmora
DefaultParameters=0
[Answers]
Start the Velmora server=Yes
ANSWERS
(cd "$medium" && VLM_ANSWERS="$work/install.ini" ./setup.exe)

install_dir=$(host 'C:\Velmora')
section "files in C:\\Velmora ($install_dir)"
(cd "$install_dir" && find . -type f | sort)
section "settings written by the VLMCONF.DLL plug-in (DATA\\office.ini)"
tr -d '\r' <"$install_dir/DATA/office.ini"

section "registry"
reg QUERY 'HKLM\Software\Velmora' /s
reg QUERY 'HKLM\Software\Velmora Reports' /s
reg QUERY 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
reg QUERY 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path

programs=$(reg QUERY 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v 'Common Programs' |
  sed -n 's/.*REG_SZ *//p' | tr -d '\r')
desktop=$(reg QUERY 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v 'Common Desktop' |
  sed -n 's/.*REG_SZ *//p' | tr -d '\r')
group=$(reg QUERY 'HKLM\Software\Velmora' /v 'Program Group' | sed -n 's/.*REG_SZ *//p' | tr -d '\r')
section "shortcuts: program group \"$group\" and desktop"
for folder in "$programs\\$group" "$desktop\\$group"; do
  echo "$folder:"
  (cd "$(host "$folder")" && ls -1 ./*.lnk | sed 's|^\./|  |')
done

uninstall=$(reg QUERY 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Velmora' /v UnInstallString |
  sed -n 's/.*REG_SZ *//p' | tr -d '\r')
section "uninstallation: machine run \"$uninstall\""
printf '[Wizard]\nAction=uninstall\n' >"$work/uninstall.ini"
VLM_ANSWERS="$work/uninstall.ini" "$bin/machine" run "$uninstall"

section "after the uninstallation"
if [[ -e $install_dir ]]; then echo "C:\\Velmora still exists" >&2; exit 1; fi
echo "C:\\Velmora is gone"
if reg QUERY 'HKLM\Software\Velmora' >/dev/null 2>&1; then echo "HKLM\\Software\\Velmora still exists" >&2; exit 1; fi
echo "HKLM\\Software\\Velmora is gone"
if reg QUERY 'HKLM\Software\Velmora Reports' >/dev/null 2>&1; then echo "the plug-in's key still exists" >&2; exit 1; fi
echo "HKLM\\Software\\Velmora Reports is gone (removed by the VLMREGS.DLL plug-in)"
if [[ -e $(host "$programs\\$group") ]]; then echo "the program group still exists" >&2; exit 1; fi
echo "the program group is gone"
reg QUERY 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path
