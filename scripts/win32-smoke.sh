#!/usr/bin/env bash
# Clicks through setup's native windows under wine64 on a virtual display, as a Windows user
# would (tests/win32_ui/setup_windows_smoke.cpp), on each sample medium (English, then
# Russian):
#  - at 96 dots per inch, everything a user meets: an installation, a change, the
#    uninstallation, Cancel, the close boxes, the keyboard, the boxes over their windows, the
#    launcher, setup /?, the programs' icons and versions, checked on the prefix's drive C:
#    and in its registry;
#  - at 120, 144 and 192 dots per inch, and at 96 with a larger dialog font, each window once
#    with every text measured against its control.
# A picture of every window goes to BUILD/screenshots/ (PNG), named LANGUAGE[-SCALE]-WHAT.
# A fresh prefix of its own, BUILD/wine-prefix-ui, so that no earlier stage's installation or
# desktop gets in the way; its drive X: cannot be read (a file, not a directory).
#
#   scripts/win32-smoke.sh [BUILD]   (default build-win64; scripts/build-windows.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
on_display=false
if [[ ${1:-} == --on-display ]]; then
  on_display=true
  shift
fi
build=${1:-build-win64}
[[ $build == /* ]] || build=$PWD/$build
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=${wine%64}server
shots=$build/screenshots
export WINEPREFIX=$build/wine-prefix-ui
export WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# A host path as Wine's drive Z: names it.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# Registry changes take effect in processes started after the server has gone; it saves the
# registry when it ends by itself, a few seconds after the last program (-k would lose it).
restart_wine() {
  "$wineserver" -w 2>/dev/null || true
}

set_scale() {  # DOTS_PER_INCH FONT ("" the system's own dialog font)
  local dpi=$1 font=$2
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  "$wine" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  local substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  for face in 'MS Shell Dlg' 'MS Shell Dlg 2'; do
    "$wine" reg add "$substitutes" /v "$face" /d "${font:-Tahoma}" /f >/dev/null 2>&1
  done
  restart_wine
}

robot() {  # LANGUAGE MODE [NAME]
  local medium
  medium=$(winpath "$build/medium-$1")
  if [[ $1 == ru ]]; then
    # Administrators copy a medium to a folder with blanks in its name: the Russian one runs
    # from there, the launcher included.
    local copy="$WINEPREFIX/drive_c/Distrib/Velmora Setup 2"
    rm -rf "$copy"
    mkdir -p "${copy%/*}"
    cp -r "$build/medium" "$copy"
    medium='C:\Distrib\Velmora Setup 2'
  fi
  echo "== native windows, $1 medium, ${3:-$1} ($2)"
  "$wine" "$build/bin/setup_windows_smoke.exe" "$medium" "$1" "$(winpath "$shots")" "$2" ${3:+"$3"}
}

# The part that runs on the virtual display (this script again, started by xvfb-run).
run() {
  "$wine" wineboot --init >/dev/null 2>&1
  # No window manager runs on the virtual display: Wine draws the frames and captions itself.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  ln -sfn /etc/hostname "$WINEPREFIX/dosdevices/x:"
  # The system's own fonts (Tahoma for the dialogs, Marlett for the caption buttons): this
  # Wine looks for them beside its data, where Debian's fonts-wine does not put them.
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  set_scale 96 ""
  local status=0
  for lang in en ru; do
    robot "$lang" flow || { status=1; break; }
  done
  if ((status == 0)); then
    # The scales of the system's display settings (100, 125, 150, 200 %), and a dialog font
    # wider than the system's own (DejaVu Sans for Tahoma).
    for scale in 120:: 144:: 192:: 96:DejaVu\ Sans:font; do
      IFS=: read -r dpi font label <<<"$scale"
      set_scale "$dpi" "$font"
      for lang in en ru; do
        robot "$lang" layout "$lang-${label:-${dpi}dpi}" || { status=1; break 2; }
      done
    done
  fi
  "$wineserver" -k 2>/dev/null || true
  return $status
}
if $on_display; then
  run
  exit
fi

rm -rf "$WINEPREFIX" "$shots"
mkdir -p "$shots"
# At most some minutes: a hung window must not hold CI.
status=0
timeout 900 xvfb-run -a -s "-screen 0 1600x1200x24" "$PWD/scripts/win32-smoke.sh" --on-display "$build" || status=$?

bmps=("$shots"/*.bmp)
[[ -e ${bmps[0]} ]] && python3 scripts/bmp-to-png.py "${bmps[@]}"
echo "screenshots: $shots ($(ls "$shots" | wc -l) pictures)"
exit $status
