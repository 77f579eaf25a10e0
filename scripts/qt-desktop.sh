#!/usr/bin/env bash
# Setup's Qt windows on a real desktop: openbox on a virtual display of its own (xvfb-run -a),
# the Russian sample medium started from the launcher as a user would, a full installation
# with detailed questions (the sample plug-in asks its own), then a run whose background is
# closed through the window manager. It checks what a user sees: no window framed by the
# window manager (each draws its own caption and buttons), no program path or empty-named
# title, the console free of any line but setup's own, no zombie left to the launcher, the
# installation in place, and the closed background ending the run as cancelled (status 1).
# A third run is held at a progress report (VLM_TEST_HOLD) to show the progress window and
# answer its Cancel question.
# A picture of each step goes to BUILD/screenshots-qt/.
#
#   scripts/qt-desktop.sh [BUILD]   (default build; needs its medium, machine and qt_screen_grab)
set -euo pipefail
cd "$(dirname "$0")/.."
on_display=false
if [[ ${1:-} == --on-display ]]; then
  on_display=true
  shift
fi
build=${1:-build}
[[ $build == /* ]] || build=$PWD/$build
shots=$build/screenshots-qt
work=$build/qt-desktop
bin=$build/bin
# Qt under a display server trips strict_string_checks inside libxkbcommon: not ours to check.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=xcb
# A desktop session has its runtime directory; without one Qt remarks on it on the console.
export XDG_RUNTIME_DIR=$work/runtime
unset VLM_ANSWERS VLM_SAVEANSWERS VLM_TEST_HOLD

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
shot() { "$bin/qt_screen_grab" "$shots/$1.png" 2>/dev/null || fail "screenshot $1"; }
title_of() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }
width_of() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p'; }

# The visible windows of a process whose title matches REGEX, smallest first; the
# background covers the screen and comes last.
windows_titled() {
  local pid=$1 regex=$2 id
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    if title_of "$id" | grep -qE -- "$regex"; then echo "$(width_of "$id") $id"; fi
  done | sort -n | awk '{print $2}'
}

# Waits up to 20 s for a window of PID titled REGEX (the smallest such); prints its id.
wait_window() {
  local pid=$1 regex=$2 id
  for _ in $(seq 200); do
    id=$(windows_titled "$pid" "$regex" | head -n1)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "no window titled /$regex/ of process $pid" >&2
  return 1
}

# The window manager draws no frame around the window: the window draws its own caption
# with only the buttons it has.
check_frameless() {
  local id=$1 what=$2 extents
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed 's/.*= //')
  [[ $extents == "0, 0, 0, 0" ]] || fail "$what is framed by the window manager ($extents)"
  local title
  title=$(title_of "$id")
  case $title in
    *'\\'* | */* | *setup* | *install.exe*) fail "$what shows a program path or name: $title" ;;
  esac
  echo "   $what: \"$title\", no window-manager frame"
}

key() { xdotool key --clearmodifiers "$@"; }
# Gives WINDOW the keyboard (and waits until the window manager has done so).
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; }

# Whether window A is stacked above window B (the window manager's stacking order).
stacked_above() {
  local order
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, / /g')
  local a_at=-1 b_at=-1 i=0 id
  for id in $order; do
    [[ $((id)) == $(($1)) ]] && a_at=$i
    [[ $((id)) == $(($2)) ]] && b_at=$i
    i=$((i + 1))
  done
  ((a_at > b_at && b_at >= 0))
}

# A click at X,Y of the window (its own caption and border included), wherever the window
# manager has put it.
click_at() { xdotool mousemove --sync --window "$1" "$2" "$3" click 1; }

# Waits up to 20 s until WINDOW is no longer shown.
# Whether WINDOW of PID leaves the screen within TENTHS tenths of a second.
gone_within() {
  for _ in $(seq "$3"); do
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -qx "$2" || return 0
    sleep 0.1
  done
  return 1
}

wait_gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -qx "$2" || return 0
    sleep 0.1
  done
  fail "$3 stays on the screen"
}

# Waits for setup's wizard and its background (the same caption; the background covers the
# screen) and prints "WIZARD BACKGROUND".
wait_wizard() {
  local pid=$1 ids
  for _ in $(seq 200); do
    ids=$(windows_titled "$pid" '^Установка системы Velmora$')
    if [[ $(wc -w <<<"$ids") -ge 2 ]]; then
      echo "$(head -n1 <<<"$ids") $(tail -n1 <<<"$ids")"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "no wizard over a background of process $pid" >&2
  return 1
}

run() {
  openbox --sm-disable >/dev/null 2>&1 &
  local wm=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.1
  done
  export VLM_MACHINE=$work/machine
  "$bin/machine" init >/dev/null
  local medium=$build/medium console=$work/console.txt

  echo "== the launcher starts setup (Russian medium)"
  (cd "$medium" && exec ./install.exe) >"$console" 2>&1 &
  local launcher=$!
  local menu
  menu=$(wait_window "$launcher" '^Велмора: установка$') || { fail "no launcher window"; return 1; }
  shot 1-launcher
  xdotool windowactivate --sync "$menu" >/dev/null 2>&1 || true
  key Return
  local setup=""
  for _ in $(seq 100); do
    setup=$(pgrep -P "$launcher" -n || true)
    [[ -n $setup ]] && break
    sleep 0.1
  done
  [[ -n $setup ]] || { fail "the launcher started no setup"; return 1; }

  local wizard background pair
  pair=$(wait_wizard "$setup") || { fail "no wizard over a background"; return 1; }
  read -r wizard background <<<"$pair"
  sleep 0.5
  activate "$wizard"
  check_frameless "$background" "background"
  check_frameless "$wizard" "wizard"
  shot 2-welcome

  # The client area of the wizard lies below its caption: the window's height less 311
  # client pixels and the 2-pixel border above and below.
  eval "$(xdotool getwindowgeometry --shell "$wizard")"
  local top=$((HEIGHT - 311 - 2)) left=2
  # The address on the picture: no browser here, so a box says so (and Qt's remark on it
  # goes to the log, not to the console).
  click_at "$wizard" $((left + 4 + 13 + 20)) $((top + 5 + 223 + 5))
  local box
  box=$(wait_window "$setup" '^ $') || { fail "no box after the address was clicked"; return 1; }
  sleep 0.3
  check_frameless "$box" "no-browser box"
  shot 3-no-browser
  activate "$box"
  key Return
  wait_gone "$setup" "$box" "the no-browser box"

  activate "$wizard"
  key Return
  wait_window "$setup" '^Лицензионное соглашение$' >/dev/null || { fail "no licence page"; return 1; }
  shot 4-licence
  key Return
  wait_window "$setup" '^Выбор типа установки$' >/dev/null || { fail "no type page"; return 1; }
  # Detailed questions: untick "Установка с параметрами по умолчанию" (page at 164,5;
  # the box at 8,76).
  click_at "$wizard" $((left + 164 + 8 + 8)) $((top + 5 + 76 + 9))
  sleep 0.3
  shot 5-type
  key Return
  wait_window "$setup" '^Выбор программной группы$' >/dev/null || { fail "no program group page"; return 1; }
  shot 6-group
  key Return
  for _ in $(seq 50); do
    [[ $(title_of "$wizard") == "Установка системы Velmora" ]] && break
    sleep 0.1
  done
  shot 7-summary
  key Return

  # The progress window (while the wizard is hidden), then the plug-in's question over the
  # hidden progress window.
  for _ in $(seq 50); do
    xdotool search --onlyvisible --pid "$setup" 2>/dev/null | grep -qx "$wizard" || break
    sleep 0.05
  done
  local progress
  progress=$(windows_titled "$setup" '^Установка системы Velmora$' | head -n1)
  if [[ -n $progress && $(width_of "$progress") -lt 600 ]]; then
    check_frameless "$progress" "progress window"
    shot 8-progress
  fi
  local question
  question=$(wait_window "$setup" '^ $') || { fail "no plug-in question"; return 1; }
  sleep 0.3
  check_frameless "$question" "plug-in question"
  shot 9-plugin-question
  # Нет is the default; Shift+Tab goes to Да, Space presses it.
  activate "$question"
  key shift+Tab
  key space
  wait_gone "$setup" "$question" "the plug-in's question"

  local final
  for _ in $(seq 300); do
    final=$(windows_titled "$setup" '^ $' | grep -vx "$question" | head -n1 || true)
    [[ -n $final ]] && break
    kill -0 "$setup" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $final ]] || { fail "no final message"; return 1; }
  sleep 0.3
  check_frameless "$final" "final message"
  shot 10-final
  activate "$final"
  key Return
  for _ in $(seq 100); do
    kill -0 "$setup" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$setup" 2>/dev/null && fail "setup did not end after the final message"
  sleep 1.2
  if ps -o stat= --ppid "$launcher" | grep -q Z; then fail "the launcher left a zombie"; fi
  echo "   the launcher took back the ended setup"

  local installed
  installed=$("$bin/machine" path 'C:\Velmora\DATA\office.ini')
  if [[ -f $installed ]]; then
    grep -q 'Autostart=1' "$installed" || fail "the plug-in's Yes did not reach office.ini"
    echo "   installed; office.ini: $(grep Autostart "$installed" | tr -d '\r')"
  else
    fail "nothing installed ($installed)"
  fi
  local log
  log=$("$bin/machine" path 'C:\WINDOWS\TEMP\vlminst.log')
  grep -q ' reg: The operation completed successfully.' "$log" || fail "the registry tool's words are not in the log"
  wmctrl -i -c "$menu" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$launcher" 2>/dev/null && { fail "the launcher did not close"; kill "$launcher"; }
  wait "$launcher" 2>/dev/null || true
  # Setup's console (the launcher's, which setup shares) holds no tool's or Qt's words.
  if grep -vE '^setup: ' "$console" | grep -q .; then
    fail "lines on the console that are not setup's own:"
    sed 's/^/     | /' "$console" >&2
  fi

  echo "== closing the background ends the run as cancelled"
  (cd "$medium" && exec ./setup.exe) >"$work/console-2.txt" 2>&1 &
  setup=$!
  pair=$(wait_wizard "$setup") || { fail "no wizard over a background"; return 1; }
  read -r wizard background <<<"$pair"
  sleep 0.5
  wmctrl -i -c "$background"
  local status=0
  for _ in $(seq 100); do
    kill -0 "$setup" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$setup" 2>/dev/null; then
    fail "setup runs on after its background was closed"
    kill "$setup"
  fi
  wait "$setup" || status=$?
  [[ $status == 1 ]] || fail "the run ended with status $status, not 1 (cancelled)"
  echo "   setup ended with status $status"
  grep -q ' the process is aborted by user' "$log" || fail "the log does not say the user aborted"

  echo "== the progress window and its Cancel (the run held at the registry library's report)"
  export VLM_MACHINE=$work/machine-2
  "$bin/machine" init >/dev/null
  (cd "$medium" && VLM_TEST_HOLD=Реестр exec ./setup.exe) >"$work/console-3.txt" 2>&1 &
  setup=$!
  pair=$(wait_wizard "$setup") || { fail "no wizard over a background"; return 1; }
  read -r wizard background <<<"$pair"
  sleep 0.5
  activate "$wizard"
  for page in '^Лицензионное соглашение$' '^Выбор типа установки$' '^Выбор программной группы$'; do
    key Return
    wait_window "$setup" "$page" >/dev/null || { fail "no page /$page/"; return 1; }
  done
  key Return
  sleep 0.5
  key Return
  local progress=""
  for _ in $(seq 200); do
    grep -q 'test hold at' "$work/console-3.txt" && break
    sleep 0.1
  done
  progress=$(windows_titled "$setup" '^Установка системы Velmora$' | head -n1)
  [[ -n $progress && $(width_of "$progress") -lt 600 ]] || { fail "no progress window"; return 1; }
  sleep 0.5
  check_frameless "$progress" "progress window"
  shot 8-progress
  # Отмена at 174,74 (75 by 25) of the client area, below the caption.
  eval "$(xdotool getwindowgeometry --shell "$progress")"
  click_at "$progress" $((2 + 174 + 37)) $((HEIGHT - 108 - 2 + 74 + 12))
  box=$(wait_window "$setup" '^ $') || { fail "no Cancel question"; return 1; }
  sleep 0.3
  check_frameless "$box" "Cancel question"
  stacked_above "$box" "$progress" || fail "the Cancel question lies under the progress window"
  shot 11-cancel-question
  # Alt+Д: the box's Да, whichever button is its default. Pressed once more when the box
  # is still there after two seconds: on a loaded machine the window manager may hand it the
  # keyboard only after the first press went elsewhere, as a user then presses again.
  for _ in 1 2 3; do
    activate "$box"
    key alt+Cyrillic_de
    gone_within "$setup" "$box" 20 && break
  done
  wait_gone "$setup" "$box" "the Cancel question"
  local final=""
  for _ in $(seq 200); do
    final=$(windows_titled "$setup" '^ $' | grep -vx "$box" | head -n1 || true)
    [[ -n $final ]] && break
    kill -0 "$setup" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $final ]] || { fail "no final message after the cancel"; return 1; }
  sleep 0.3
  shot 12-interrupted
  activate "$final"
  key Return
  status=0
  for _ in $(seq 100); do
    kill -0 "$setup" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$setup" 2>/dev/null && { fail "setup runs on after the cancel"; kill "$setup"; }
  wait "$setup" || status=$?
  [[ $status == 1 ]] || fail "the cancelled run ended with status $status, not 1"
  echo "   cancelled at the hold; setup ended with status $status"

  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  return 0
}

if $on_display; then
  run || failures=$((failures + 1))
  ((failures == 0)) && echo "all desktop checks passed" || echo "$failures desktop checks failed"
  exit $((failures > 0))
fi

rm -rf "$shots" "$work"
mkdir -p "$shots" "$work"
mkdir -m 700 "$work/runtime"
status=0
# A few minutes at most: a window that hangs must not hold the test run.
timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" "$PWD/scripts/qt-desktop.sh" --on-display "$build" ||
  status=$?
echo "screenshots: $shots ($(ls "$shots" | wc -l) pictures)"
exit $status
