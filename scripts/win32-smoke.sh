#!/usr/bin/env bash
# Clicks through setup's native windows under wine64 on a virtual display: on each sample
# medium (English, then Russian) a whole installation and then the uninstallation, checked
# on the prefix's drive C: and in its registry, with a picture of every page in
# BUILD/screenshots/ (PNG when ImageMagick is there, else BMP). A fresh prefix of its own,
# BUILD/wine-prefix-ui, so that no earlier stage's installation or desktop gets in the way.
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
shots=$build/screenshots
export WINEPREFIX=$build/wine-prefix-ui
export WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# A host path as Wine's drive Z: names it.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# The part that runs on the virtual display (this script again, started by xvfb-run).
run() {
  "$wine" wineboot --init >/dev/null 2>&1
  # No window manager runs on the virtual display: Wine draws the frames and captions itself.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  local status=0
  for lang in en ru; do
    local medium=$build/medium-$lang
    [[ $lang == ru ]] && medium=$build/medium
    echo "== native windows, $lang medium"
    "$wine" "$build/bin/setup_windows_smoke.exe" "$(winpath "$medium")" "$lang" \
      "$(winpath "$shots")" || { status=1; break; }
  done
  "${wine%64}server" -k 2>/dev/null || true
  return $status
}
if $on_display; then
  run
  exit
fi

rm -rf "$WINEPREFIX" "$shots"
mkdir -p "$shots"
# At most a few minutes: a hung window must not hold CI.
status=0
timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" "$PWD/scripts/win32-smoke.sh" --on-display "$build" || status=$?

if command -v convert >/dev/null; then
  for bmp in "$shots"/*.bmp; do
    [[ -e $bmp ]] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
fi
echo "screenshots: $shots ($(ls "$shots" | wc -l) pictures)"
exit $status
