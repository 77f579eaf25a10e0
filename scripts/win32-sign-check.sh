#!/usr/bin/env bash
# CI's check of the signing: makes a throw-away code-signing certificate (a CA of its own and
# a leaf with the code-signing purpose) in build-win64/sign-check/, signs the 32-bit build
# from a PKCS#12 file and its password and the 64-bit build from a certificate and key file,
# and verifies every program and library against that CA with `osslsigncode verify`. The key
# and the password live only in that directory for this run; nothing of them is committed.
#
#   scripts/win32-sign-check.sh [BUILD-DIR]...   (build-win32 and build-win64 when none)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh osslsigncode openssl

dirs=("$@")
((${#dirs[@]})) || dirs=(build-win32 build-win64)
work=$PWD/build-win64/sign-check
rm -rf "$work"
mkdir -p "$work"
chmod 700 "$work"
trap 'rm -f "$work"/*.key "$work"/*.p12 "$work"/password' EXIT

# The CA and the leaf, valid for a day.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Velmora throw-away CI CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Velmora throw-away CI code signing" \
  -keyout "$work/sign.key" -out "$work/sign.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$work/leaf.ext"
openssl x509 -req -in "$work/sign.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -days 1 -extfile "$work/leaf.ext" -out "$work/sign.pem" 2>/dev/null
password=$(openssl rand -hex 16)
openssl pkcs12 -export -inkey "$work/sign.key" -in "$work/sign.pem" -certfile "$work/ca.pem" \
  -passout "pass:$password" -out "$work/sign.p12"

for i in "${!dirs[@]}"; do
  dir=${dirs[$i]}
  if ((i % 2 == 0)); then
    VLM_SIGN_PKCS12=$work/sign.p12 VLM_SIGN_PASSWORD=$password scripts/sign-windows.sh "$dir"
  else
    VLM_SIGN_CERT=$work/sign.pem VLM_SIGN_KEY=$work/sign.key scripts/sign-windows.sh "$dir"
  fi
done

# Every program and library, against the throw-away CA alone; an unsigned or tampered
# file fails.
failed=0
checked=0
for dir in "${dirs[@]}"; do
  while IFS= read -r file; do
    checked=$((checked + 1))
    if ! out=$(osslsigncode verify -CAfile "$work/ca.pem" -in "$file" 2>&1); then
      echo "NOT VERIFIED: $file" >&2
      echo "$out" | tail -5 >&2
      failed=$((failed + 1))
    elif ! grep -qiE 'Message digest algorithm *: *SHA256' <<<"$out"; then
      echo "NOT SHA-256: $file" >&2
      failed=$((failed + 1))
    fi
  done < <(scripts/sign-windows.sh --list "$dir")
done
# The check must be able to fail: a copy with one byte of its code changed is refused.
sample=$(find "${dirs[-1]}/bin" -name 'vlmzip.exe' | head -1)
cp "$sample" "$work/tampered.exe"
printf 'X' | dd of="$work/tampered.exe" bs=1 seek=1200 conv=notrunc status=none
if osslsigncode verify -CAfile "$work/ca.pem" -in "$work/tampered.exe" >/dev/null 2>&1; then
  echo "a tampered program passed the verification" >&2
  failed=$((failed + 1))
fi
((failed == 0)) || { echo "$failed of $checked files failed the signature check" >&2; exit 1; }
echo "signatures: $checked programs and libraries signed with SHA-256 and verified"
