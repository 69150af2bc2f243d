#!/usr/bin/env bash
# Opens the Standalone application in a real window (run it inside tools/xvfb-session.sh),
# takes a screenshot of the screen into OUT.png and checks that the editor is on it.
set -euo pipefail
app=${1:?usage: standalone-screenshot.sh STANDALONE OUT.png}
out=${2:?usage: standalone-screenshot.sh STANDALONE OUT.png}

home=$(mktemp -d)
trap 'kill $app_pid 2>/dev/null || true; rm -rf "$home"' EXIT
HOME=$home "$app" >/dev/null 2>&1 &
app_pid=$!

# Wait for the window, then give the editor time to paint.
for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q 'QUORVANE' && break
    sleep 0.1
done
sleep 3
kill -0 $app_pid || { echo "the Standalone application exited" >&2; exit 1; }

xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$out"
/usr/bin/python3 - "$out" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
# The editor's violet accent and its light module panels must both be on screen.
pixels = image.getdata()
violet = sum(1 for r, g, b in pixels if abs(r - 0x8f) < 24 and abs(g - 0x80) < 24 and abs(b - 0xff) < 24)
panel = sum(1 for r, g, b in pixels if r > 215 and g > 215 and b > 220)
print(f"screenshot {sys.argv[1]}: {image.size[0]}x{image.size[1]}, {violet} accent pixels, {panel} panel pixels")
sys.exit(0 if violet > 200 and panel > 20000 else 1)
PY
