#!/usr/bin/env bash
# Builds the Windows programs with the mingw-w64 cross compilers: build-win64/ (x86_64, run
# under wine64 by the tests) and build-win32/ (i686, the release build; it cannot run on
# this host, so it is built, linked and its plug-in exports checked). Each holds bin/setup.exe,
# bin/vlmuinst.exe, bin/vlmzip.exe, the sample plug-ins and medium/.
#
#   scripts/build-windows.sh [win64|win32]...   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

# wine32 is never installed: this host cannot run 32-bit code, and with it the wine wrappers
# try a 32-bit loader that cannot start. fonts-wine gives the windows the system's own fonts
# (Tahoma for dialogs, Marlett for the caption buttons) instead of a host font's stand-ins.
scripts/install-deps.sh mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine64 wine fonts-wine

export CCACHE_BASEDIR=$PWD
jobs=$(nproc)
targets=("$@")
((${#targets[@]})) || targets=(win64 win32)

# The names setup looks up in a plug-in with GetProcAddress, from the plug-in header. A
# plug-in must export plainly the ones it has (a 32-bit build would decorate stdcall names
# as SetPath@4 without --kill-at) and nothing the loader does not know by that name.
lookup_names=$(awk -F'"' '/^#define VLM_EXPORT_[A-Z_]+ "/ { print $2 }' setup/plugins/vlm_plugin.h)
check_exports() {
  local objdump=$1 dll=$2 names name
  names=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && NF==0{on=0} on{print $NF}')
  for name in $names; do
    grep -qx "$name" <<<"$lookup_names" || { echo "$dll exports $name, which setup never looks up" >&2; return 1; }
  done
  for name in SetTreePointer SetIUGRegim AskQuestions Perform; do
    grep -qx "$name" <<<"$names" || { echo "$dll does not export $name" >&2; return 1; }
  done
  echo "$(basename "$dll"): $(wc -w <<<"$names") of the $(wc -w <<<"$lookup_names") entry points, plain"
}

for target in "${targets[@]}"; do
  case $target in
    win64) triplet=x86_64-w64-mingw32 ;;
    win32) triplet=i686-w64-mingw32 ;;
    *) echo "unknown target: $target (win64 or win32)" >&2; exit 2 ;;
  esac
  dir=build-$target
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$triplet.cmake"
  cmake --build "$dir" -j"$jobs"
  for dll in "$dir"/plugins/*.DLL; do check_exports "$triplet-objdump" "$dll"; done
  # What users get reads no test hook (the scripts' twin of setup with them is elsewhere).
  bash tests/win32/no_test_hooks.sh "$dir/test-programs/setup.exe" \
    "$dir"/bin/{setup,install,vlmuinst,vlmzip}.exe "$dir"/medium/setup.exe >/dev/null
  echo "$dir: $(cd "$dir/bin" && ls setup.exe vlmuinst.exe vlmzip.exe | tr '\n' ' ')plug-in exports checked"
  # Signed when the environment names a certificate; otherwise the output says the programs
  # are unsigned.
  scripts/sign-windows.sh "$dir"
done
