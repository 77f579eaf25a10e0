#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing, and
# the packages named as arguments.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev
  qt6-base-dev libsqlite3-dev zlib1g-dev
  zip unzip
  clang libclang-rt-14-dev libfuzzer-14-dev
  xvfb xauth
  # a real window manager on the virtual display, and the tools that drive and inspect it
  # (scripts/qt-desktop.sh)
  openbox xdotool wmctrl x11-utils
  # the benchmarks' peers and their system-call count (bench/run.sh)
  libarchive-tools libdeflate-dev strace time
  # Authenticode signing of the Windows builds and CI's throw-away certificate
  # (scripts/sign-windows.sh, scripts/win32-sign-check.sh)
  osslsigncode openssl
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages and not root: ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
