#!/usr/bin/env bash
# Letters outside code page 1251 end to end, under wine64 and on the emulated machine alike:
# the account's TEMP is "C:\Temp\Müller", the medium lies in "C:\Distrib\Velmora Łódź", the
# installation goes to "C:\Program Files\Велмора Тест 2026" (whose plug-in must open its file
# whatever the ANSI code page, which under Wine is not 1251) with the program group
# "Велмора Łódź Ελληνικά", and the system Path holds other programs' entries in French,
# Polish and Greek. The installation must complete with its uninstall entry and setup copy,
# log into Müller's TEMP, and the removal through the uninstall string must give the Path
# back byte for byte; no '?' may reach the registry or the installation's files.
#
#   scripts/win32-e2e-text.sh [WINDOWS_BUILD] [LINUX_BUILD]   (default build-win64 build)
set -euo pipefail
cd "$(dirname "$0")/.."
win_build=${1:-build-win64}
linux_build=${2:-build}
[[ $win_build == /* ]] || win_build=$PWD/$win_build
[[ $linux_build == /* ]] || linux_build=$PWD/$linux_build

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$win_build/e2e-text
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/wine-prefix
export WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
# Wine reads command lines and host file names in the locale's encoding: UTF-8 here.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
export VLM_MACHINE=$work/machine
drive_w=$WINEPREFIX/drive_c
drive_e=$VLM_MACHINE/drive_c

medium_dir='Distrib/Velmora Łódź'
medium_win='C:\Distrib\Velmora Łódź'
install_win='C:\Program Files\Велмора Тест 2026'
install_dir='Program Files/Велмора Тест 2026'
group='Велмора Łódź Ελληνικά'
temp_win='C:\Temp\Müller'
others='C:\Société Générale\bin;C:\Łódź Tools;C:\Ελληνικά'
env_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'

winpath() { local p=${1//\//\\}; echo "Z:$p"; }
fail() { echo "text end to end: $*" >&2; exit 1; }

"$wine" wineboot --init >/dev/null 2>&1
"$linux_build/bin/machine" init >/dev/null

# One value of a key as Windows holds it, through reg export: Wine's reg query prints through
# the console's code page, which has no room for these letters. Strings and expandable
# strings (hex(2), UTF-16) alike.
win_value() {  # KEY NAME [/reg:32]
  local file=$work/value.reg
  rm -f "$file"
  "$wine" reg export "$1" "$(winpath "$file")" ${3:-} /y >/dev/null 2>&1 || return 0
  python3 - "$file" "$2" <<'PY'
import re, sys
text = open(sys.argv[1], 'rb').read().decode('utf-16')
text = re.sub(r'\\\r?\n\s*', '', text)
wanted = '"' + sys.argv[2].lower() + '"='
for line in text.splitlines():
    if not line.lower().startswith(wanted):
        continue
    value = line[len(wanted):]
    if value.startswith('hex(2):'):
        data = bytes(int(b, 16) for b in value[7:].split(',') if b.strip())
        sys.stdout.write(data.decode('utf-16-le').rstrip('\0'))
    else:
        sys.stdout.write(value[1:-1].replace('\\"', '"').replace('\\\\', '\\'))
PY
}
emu_value() {  # KEY NAME
  "$linux_build/bin/reg" query "$1" /v "$2" 2>/dev/null |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# Other programs' entries on the Path of both machines.
"$wine" reg add "$env_key" /v Path /t REG_EXPAND_SZ /d "$(win_value "$env_key" Path);$others" /f >/dev/null
"$linux_build/bin/reg" add "$env_key" /v Path /t REG_EXPAND_SZ /d "$(emu_value "$env_key" Path);$others" /f >/dev/null
before_w=$(win_value "$env_key" Path)
before_e=$(emu_value "$env_key" Path)
[[ $before_w == *"$others" && $before_e == *"$others" ]] ||
  fail "the Path could not be prepared: [$before_w] [$before_e]"

# The account's TEMP: Wine's processes take it from the user's environment key, the emulated
# machine's from the environment the process is started with.
mkdir -p "$drive_w/Temp/Müller" "$drive_e/Temp/Müller"
for name in TEMP TMP; do
  "$wine" reg add 'HKCU\Environment' /v "$name" /t REG_SZ /d "$temp_win" /f >/dev/null
done
env_e=$(printf 'SystemRoot=C:\\WINDOWS\nwindir=C:\\WINDOWS\nTMP=%s\nTEMP=%s\nPath=%s\n' \
  "$temp_win" "$temp_win" "$before_e")

# The media, copied into a folder that code page 1251 cannot name.
mkdir -p "$drive_w/$medium_dir" "$drive_e/$medium_dir"
cp -a "$win_build/medium/." "$drive_w/$medium_dir/"
cp -a "$linux_build/medium/." "$drive_e/$medium_dir/"

printf '[Wizard]\r\nLicenceAccepted=1\r\nType=full\r\nDirectory=%s\r\nProgramGroup=%s\r\n' \
  "$install_win" "$group" >"$work/full.txt"
printf '[Wizard]\r\nAction=uninstall\r\n' >"$work/uninstall.txt"

status_w=0 status_e=0
(cd "$drive_w/$medium_dir" && timeout 300 "$wine" ./setup.exe "/answers=$(winpath "$work/full.txt")") \
  >"$work/install.windows.out" 2>&1 || status_w=$?
(cd "$drive_e/$medium_dir" && VLM_ENV=$env_e timeout 300 ./setup.exe "/answers=$work/full.txt") \
  >"$work/install.emulated.out" 2>&1 || status_e=$?
[[ $status_w == 0 && $status_e == 0 ]] ||
  fail "installation: status $status_w on Windows, $status_e on the emulated machine (see $work)"

check_installed() {  # SIDE DRIVE PATH_VALUE DESTDIR UNINSTALL_STRING
  local side=$1 drive=$2 path=$3 destdir=$4 uninstall=$5 dir
  dir=$drive/$install_dir
  for file in EXE/office.exe EXE/setup.exe uninst.idf uninst.inf DATA/office.ini; do
    [[ -f $dir/$file ]] || fail "$side: no $install_win\\$file"
  done
  [[ $path == "$install_win\\USER;$install_win\\SYSTEM;$(if [[ $side == Windows ]]; then echo "$before_w"; else echo "$before_e"; fi)" ]] ||
    fail "$side: the Path after the installation is [$path]"
  [[ $destdir == "$medium_win" || $destdir == "$medium_win\\" ]] || fail "$side: DestDir is [$destdir]"
  [[ $uninstall == *vlmuinst.exe* && $uninstall == *"$install_win"* ]] ||
    fail "$side: the uninstall string is [$uninstall]"
  grep -qF "InstallPath=$(printf '%s' "$install_win" | iconv -f UTF-8 -t CP1251)" "$dir/DATA/office.ini" ||
    fail "$side: the settings plug-in wrote no installation path"
  grep -qF 'Load IDF file' "$drive/Temp/Müller/vlminst.log" || fail "$side: no log in Müller's TEMP"
  find "$drive" -type d -name "$group" | grep -q . || fail "$side: no program group $group"
  if grep -l '?' "$dir/uninst.idf" "$dir/uninst.inf" >/dev/null; then fail "$side: '?' in the state files"; fi
  case $destdir$uninstall$path in *'?'*) fail "$side: '?' in the registry" ;; esac
  echo "$side: installed from $medium_win into $install_win, logged in $temp_win"
}
check_installed Windows "$drive_w" "$(win_value "$env_key" Path)" \
  "$(win_value 'HKLM\Software\Velmora' DestDir /reg:32)" "$(win_value "$uninstall_key" UnInstallString /reg:32)"
check_installed emulated "$drive_e" "$(emu_value "$env_key" Path)" \
  "$(emu_value 'HKLM\Software\Velmora' DestDir)" "$(emu_value "$uninstall_key" UnInstallString)"

# The removal through the registered uninstall string, as the list of programs runs it.
uninstall_w=$(win_value "$uninstall_key" UnInstallString /reg:32)
uninstall_e=$(emu_value "$uninstall_key" UnInstallString)
status_w=0 status_e=0
# shellcheck disable=SC2086  # vlmuinst joins the pieces of a path with blanks again
VLM_ANSWERS=$(winpath "$work/uninstall.txt") timeout 300 "$wine" $uninstall_w \
  >"$work/uninstall.windows.out" 2>&1 || status_w=$?
VLM_ANSWERS=$work/uninstall.txt timeout 300 "$linux_build/bin/machine" run "$uninstall_e" \
  >"$work/uninstall.emulated.out" 2>&1 || status_e=$?
[[ $status_w == 0 && $status_e == 0 ]] ||
  fail "removal: status $status_w on Windows, $status_e on the emulated machine (see $work)"
after_w=$(win_value "$env_key" Path)
after_e=$(emu_value "$env_key" Path)
[[ $after_w == "$before_w" ]] || fail "Windows: the Path came back as [$after_w], not [$before_w]"
[[ $after_e == "$before_e" ]] || fail "emulated: the Path came back as [$after_e], not [$before_e]"
for drive in "$drive_w" "$drive_e"; do
  [[ ! -e $drive/$install_dir/EXE/office.exe ]] || fail "files are left in $drive/$install_dir"
done
[[ -z $(win_value "$uninstall_key" UnInstallString /reg:32) ]] || fail "Windows: the uninstall entry is left"

# An installation directory that code page 1251 cannot name: Windows hands the plug-ins its
# short (8.3) name. (The emulated machine has none; there the stage stops, as the loader's
# own tests show.)
printf '[Wizard]\r\nLicenceAccepted=1\r\nType=full\r\nDirectory=C:\\Ελληνικά Velmora\r\n' >"$work/greek.txt"
status_w=0
(cd "$drive_w/$medium_dir" && timeout 300 "$wine" ./setup.exe "/answers=$(winpath "$work/greek.txt")") \
  >"$work/greek.windows.out" 2>&1 || status_w=$?
[[ $status_w == 0 ]] || fail "Greek directory: status $status_w on Windows"
grep -qE '^InstallPath=C:\\[!-~]*~[!-~]*' "$drive_w/Ελληνικά Velmora/DATA/office.ini" ||
  fail "Greek directory: the settings plug-in did not get the short name"
echo "Windows: the plug-ins got the short name of C:\\Ελληνικά Velmora"

"${wine%64}server" -k 2>/dev/null || true
echo "text end to end: other programs' Path entries came back byte for byte on both machines"
