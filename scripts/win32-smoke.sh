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
build=$PWD/${1:-build-win64}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
shots=$build/screenshots

export WINEPREFIX=$build/wine-prefix-ui
export WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
rm -rf "$WINEPREFIX" "$shots"
mkdir -p "$shots"

# A host path as Wine's drive Z: names it.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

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
export -f run winpath
export wine build shots

# At most a few minutes: a hung window must not hold CI.
status=0
timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" bash -c run || status=$?

if command -v convert >/dev/null; then
  for bmp in "$shots"/*.bmp; do
    [[ -e $bmp ]] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
fi
echo "screenshots: $shots ($(ls "$shots" | wc -l) pictures)"
exit $status
