#!/bin/sh
# The JSON example's diagram page in a real browser, headless: the screenshot
# is not blank (enough pixels differ from the background, in enough colours)
# and the DOM the browser built holds every rule's anchor. Skips (status 77)
# where no browser is installed; .ci/run installs Debian's chromium.
#   diagram_browser_test.sh TOOL REPO
set -u
tool=$1
repo=$2
browser=
for candidate in chromium chromium-browser google-chrome; do
  if command -v "$candidate" > /dev/null 2>&1; then
    browser=$candidate
    break
  fi
done
if [ -z "$browser" ]; then
  echo "skipped: no browser (chromium, chromium-browser or google-chrome) on PATH"
  exit 77
fi
if ! command -v python3 > /dev/null 2>&1; then
  echo "skipped: python3, which reads the screenshot, is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grammar=$repo/runtime/examples/common/json_runs_grammar.rs
if ! "$tool" --diagram "$grammar" > "$work/page.html"; then
  echo "lor-vex-expand --diagram failed on $grammar"
  exit 1
fi
# A profile of its own, so that runs side by side do not share one.
run_browser() {
  timeout 60 "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run \
    --user-data-dir="$work/profile" "$@" "file://$work/page.html" 2> "$work/browser.log"
}
run_browser --window-size=1000,800 --screenshot="$work/shot.png" > /dev/null
if [ ! -s "$work/shot.png" ]; then
  echo "$browser wrote no screenshot:"
  cat "$work/browser.log"
  exit 1
fi
run_browser --dump-dom > "$work/dom.html"
failed=0

rules=$(sed -n 's/^ *\(pub \)\{0,1\}\([A-Za-z_][A-Za-z0-9_]*\) *->.*/\2/p' "$grammar")
count=0
for rule in $rules; do
  count=$((count + 1))
  if ! grep -q "id=\"g0-Grammar\.$rule\"" "$work/dom.html"; then
    echo "the DOM has no anchor of rule $rule"
    failed=1
  fi
done
if [ "$count" -lt 20 ]; then
  echo "found $count rules in $grammar, expected more than 20"
  failed=1
fi

if ! python3 - "$work/shot.png" << 'PY'
import struct, sys, zlib
from collections import Counter

data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, idat = 8, b""
while pos < len(data):
    (n,) = struct.unpack(">I", data[pos:pos + 4])
    kind, chunk = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
    pos += 12 + n
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
    elif kind == b"IDAT":
        idat += chunk
assert depth == 8 and colour in (2, 6), f"unexpected PNG format: depth {depth}, colour type {colour}"
bpp = 3 if colour == 2 else 4
raw, stride = zlib.decompress(idat), width * bpp
prev, colours, at = bytearray(stride), Counter(), 0
for _ in range(height):
    kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    if kind:
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            else:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    colours.update(bytes(line[x:x + 3]) for x in range(0, stride, bpp))
    prev = line
total = width * height
background, most = colours.most_common(1)[0]
drawn = (total - most) / total
print(f"screenshot {width}x{height}: {drawn:.1%} of pixels drawn, {len(colours)} colours")
if drawn < 0.02 or len(colours) < 16:
    sys.exit("the screenshot is blank, or nearly")
PY
then
  failed=1
fi
exit $failed
