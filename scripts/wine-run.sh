#!/usr/bin/env bash
# Runs a Windows program of a 64-bit build under wine64 with no display and no debug
# output, in the prefix WINEPREFIX (default: wine-prefix beside the program's bin/).
#
#   wine-run.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
program=$1
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$program")/.." && pwd)/wine-prefix}
# winemenubuilder turns every shortcut into a desktop entry of the host and, without a
# display, never ends: the run would wait for it.
export WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "${wine%64}server" -w 2>/dev/null || true
fi
exec "$wine" "$program" "$@"
