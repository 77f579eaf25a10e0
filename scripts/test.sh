#!/usr/bin/env bash
# Builds everything from nothing and runs every test: the sanitized build with CTest, then
# a short bounded libFuzzer run of each parser from its committed seeds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

# Compiles are cached by paths relative to the checkout, so another clone of the same
# sources on this machine reuses them.
export CCACHE_BASEDIR=$PWD

# A test that forgets to make its own machine must fail instead of touching a real one:
# nothing can be created below /dev/null, not even by root.
export VLM_MACHINE=/dev/null/vlm-machine-of-the-tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLM_SANITIZE=ON
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 600

# The Qt windows under a real window manager (openbox) on a virtual display of their own: a
# whole installation from the launcher, the background's close and the progress window's
# Cancel, with screenshots (about a minute).
scripts/qt-desktop.sh build

# The progress lock, the pause gate and the hand-overs under ThreadSanitizer, without Qt:
# the stress test and the worker's own tests (a few minutes on 2 cores), and extraction on
# helper threads.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLM_TSAN=ON -DVLM_WITH_QT=OFF
cmake --build build-tsan -j"$jobs" --target stress_tests engine_tests unzip_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" build-tsan/bin/stress_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" build-tsan/bin/engine_tests \
  --gtest_filter='WorkerTest.*'
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" VLM_EXTRACT_THREADS=4 build-tsan/bin/unzip_tests \
  --gtest_filter='ParallelExtraction.*:Extract.*:LargeMembers.*:CaseTwins.*'

scripts/fuzz.sh "${VLM_FUZZ_SECONDS:-60}"

# The Windows stage: both Windows builds (the 32-bit one built, linked and its plug-in
# exports checked), then the 64-bit tests under wine64 in a fresh prefix inside build-win64/,
# one process per test binary. The prefix is made once per run: its first start is slow.
scripts/build-windows.sh
rm -rf build-win64/wine-prefix
WINEPREFIX=$PWD/build-win64/wine-prefix
export WINEPREFIX
ctest --test-dir build-win64 --output-on-failure --timeout 300

# setup.exe end to end from answer files: the sample medium installed, changed and removed
# through its uninstall string under wine64, each step compared with the emulated machine.
scripts/win32-e2e.sh build-win64 build

# vlmzip.exe under wine64 and vlmzip on Linux on the same archives, with one thread and
# several: the same files byte for byte, with the same times, on both machines (a few
# minutes).
scripts/win32-extract-same.sh build-win64 build

# setup.exe killed under wine64 at points spread over an installation, a change and an
# uninstallation, the power cut at a few, each mended by what an administrator runs (about
# two minutes).
scripts/win32-kill.sh build-win64

# The same with letters outside code page 1251 everywhere: a user Müller's TEMP, a medium in
# "Velmora Łódź", a Cyrillic installation directory and program group, other programs' Path
# entries in French, Polish and Greek that must come back byte for byte (a few minutes).
scripts/win32-e2e-text.sh build-win64 build

# The native windows: a robot uses them as a user would on each sample medium under wine64
# on a virtual display (installation, change, uninstallation, Cancel, the close boxes, the
# keyboard), then measures every text at 120, 144 and 192 dots per inch and with a larger
# font, with screenshots (about five minutes).
scripts/win32-smoke.sh build-win64
