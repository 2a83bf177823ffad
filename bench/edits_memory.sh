#!/bin/bash
# Peak memory of korvtool trim, cut and redact on a recording of a few
# hundred MB (incompressible 640x480 raw frames), beside `korvtool verify`,
# which streams, and the file's size; the seconds each takes. Usage:
#   bench/edits_memory.sh BUILD_TOOLS_DIR [FRAMES]
# BUILD_TOOLS_DIR holds the native korvtool (build/native/tools).
set -euo pipefail
tools=$1
frames=${2:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/big.exe" "$frames" <<'PY'
import os, struct, sys, zlib
path, frames = sys.argv[1], int(sys.argv[2])
def sep(d): return b"(*^__^*) " + d + b"\xa1\xad\xa1\xad"
w, h = 640, 480
row = (w * 24 + 31) // 32 * 4
def raw(pixels):
    size = row * h
    head = b"BM" + struct.pack("<IHHI", size, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, 0, 0, 0, 0, 0)
    return head + info + pixels
def record(payload):
    return struct.pack("<iii", 0, 0, len(payload)) + bytes([2, 4, 5, 4, 5, 8, 8, 6, 9]) + payload
def block(data, level=1):
    return struct.pack("<II", 0x033E0F0D, len(data)) + zlib.compress(data, level)
key = record(raw(bytes(row * h)))
comp = zlib.compressobj(1)
parts = []
length = 0
for i in range(frames):
    f = record(raw(os.urandom(row * h))) + sep(b"2")
    length += len(f)
    parts.append(comp.compress(f))
tail = sep(b"1") + struct.pack("<i", 100) + sep(b"1") + b"title" + sep(b"1") + b"640" + sep(b"2") + b"480" + \
    sep(b"1") + struct.pack("<i", frames * 100) + sep(b"1") + block(key, 6) + sep(b"1")
length += len(tail)
parts.append(comp.compress(tail))
parts.append(comp.flush())
with open(path, "wb") as out:
    out.write(b"MZ" + bytes(4000) + sep(b"3") + struct.pack("<II", 0x033E0F0D, length))
    for p in parts: out.write(p)
PY
size=$(stat -c %s "$work/big.exe")
peak() { /usr/bin/time -f "%M KiB peak, %e s" "$@" 2>&1 >/dev/null | tail -1; }
echo "file: $((size / 1048576)) MiB, $frames frames"
echo "verify: $(peak "$tools/korvtool" verify "$work/big.exe")"
echo "trim:   $(peak "$tools/korvtool" trim "$work/big.exe" "$work/t.exe" --from 5 --to 25)"
echo "cut:    $(peak "$tools/korvtool" cut "$work/big.exe" "$work/c.exe" --from 5 --to 10)"
echo "redact: $(peak "$tools/korvtool" redact "$work/big.exe" "$work/r.exe" --box 100,100,200,100 --from 2 --to 20)"
for f in t c r; do "$tools/korvtool" verify "$work/$f.exe" >/dev/null && echo "$f.exe verifies, $(( $(stat -c %s "$work/$f.exe") / 1048576 )) MiB"; done
