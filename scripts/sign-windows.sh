#!/usr/bin/env bash
# Signs every program and library (.exe, .dll) of the Windows builds with Authenticode,
# SHA-256, using osslsigncode (Debian), so that application-control policies that allow only
# signed code and administrators who check signatures accept them.
#
#   scripts/sign-windows.sh [BUILD-DIR]...   (build-win32 and build-win64 when none is named)
#   scripts/sign-windows.sh --list BUILD-DIR  (prints the files it signs)
#
# The certificate comes from the environment, never from the repository:
#   VLM_SIGN_PKCS12=FILE        a PKCS#12 file (.pfx, .p12) with the key and its chain
#   VLM_SIGN_PASSWORD=TEXT      its password (or the key file's, when that is encrypted)
# or
#   VLM_SIGN_CERT=FILE          the certificate and its chain (PEM or DER; .spc)
#   VLM_SIGN_KEY=FILE           its private key (PEM or DER)
# and, when one is named,
#   VLM_SIGN_TIMESTAMP_URL=URL  an RFC 3161 time-stamp server, so that the signatures stay
#                               valid after the certificate expires
#   VLM_SIGN_DESCRIPTION=TEXT   the description shown in the consent prompt (default
#                               "Velmora setup")
# The password reaches osslsigncode through a pipe, never on its command line, where every
# user of the computer could read it.
#
# Without a certificate nothing is signed and the script says so for each build: the
# programs are unsigned. What a build makes is signed: bin/, plugins/ and the sample media
# (medium/, medium-en/); the test runs' Wine prefixes and copies are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

dirs=("$@")
((${#dirs[@]})) || dirs=(build-win32 build-win64)

# The signable files of a build: the programs and libraries it makes.
binaries() {
  local part
  for part in bin plugins medium medium-en; do
    [[ -d $1/$part ]] && find "$1/$part" -type f \( -iname '*.exe' -o -iname '*.dll' \)
  done | sort
}
if [[ ${1:-} == --list ]]; then
  binaries "$2"
  exit 0
fi

pkcs12=${VLM_SIGN_PKCS12:-}
cert=${VLM_SIGN_CERT:-}
key=${VLM_SIGN_KEY:-}
if [[ -z $pkcs12 && ( -z $cert || -z $key ) ]]; then
  for dir in "${dirs[@]}"; do
    [[ -d $dir ]] || continue
    echo "$dir: $(binaries "$dir" | wc -l) programs and libraries UNSIGNED (no certificate: set VLM_SIGN_PKCS12, or VLM_SIGN_CERT and VLM_SIGN_KEY; scripts/sign-windows.sh)"
  done
  exit 0
fi

scripts/install-deps.sh osslsigncode

signer=()
if [[ -n $pkcs12 ]]; then
  [[ -r $pkcs12 ]] || { echo "sign-windows: cannot read VLM_SIGN_PKCS12 $pkcs12" >&2; exit 2; }
  signer=(-pkcs12 "$pkcs12")
else
  for file in "$cert" "$key"; do
    [[ -r $file ]] || { echo "sign-windows: cannot read $file" >&2; exit 2; }
  done
  signer=(-certs "$cert" -key "$key")
fi
timestamp=()
[[ -n ${VLM_SIGN_TIMESTAMP_URL:-} ]] && timestamp=(-ts "$VLM_SIGN_TIMESTAMP_URL")
description=${VLM_SIGN_DESCRIPTION:-Velmora setup}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sign_one() {
  local file=$1 out="$work/signed"
  rm -f "$out"
  local password=()
  # -readpass reads the password from a file; a pipe keeps it off the disk and out of the
  # process list.
  [[ -n ${VLM_SIGN_PASSWORD:-} ]] && password=(-readpass -)
  if ! printf '%s' "${VLM_SIGN_PASSWORD:-}" |
    osslsigncode sign "${signer[@]}" "${password[@]}" -h sha256 -n "$description" \
      "${timestamp[@]}" -in "$file" -out "$out" >"$work/log" 2>&1; then
    echo "sign-windows: $file cannot be signed:" >&2
    cat "$work/log" >&2
    return 1
  fi
  # The signed copy replaces the file in one step: a file half written is never left.
  cp --preserve=mode "$out" "$file.signing"
  mv -f "$file.signing" "$file"
}

for dir in "${dirs[@]}"; do
  [[ -d $dir ]] || { echo "sign-windows: no build $dir" >&2; exit 2; }
  count=0
  while IFS= read -r file; do
    sign_one "$file"
    count=$((count + 1))
  done < <(binaries "$dir")
  echo "$dir: $count programs and libraries signed (SHA-256${timestamp:+, time-stamped})"
done
