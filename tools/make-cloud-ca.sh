#!/usr/bin/env bash
# Makes the two trusted certificate authorities of the cloud link, resources/certs/ca.crt.
# Run once; the keys live only in a temporary folder and are destroyed on exit, so nothing
# this tree ships can sign for them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$root/resources/certs"
out="$root/resources/certs/ca.crt"
: >"$out.tmp"
for n in 1 2; do
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 7300 \
        -keyout "$work/ca$n.key" -out "$work/ca$n.crt" \
        -subj "/O=quorvel/CN=quorvel cloud authority $n" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    cat "$work/ca$n.crt" >>"$out.tmp"
done
mv "$out.tmp" "$out"
echo "wrote $out"
