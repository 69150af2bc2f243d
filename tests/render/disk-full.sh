#!/usr/bin/env bash
# quorvane-render on a full disk (a small tmpfs): a write that fails fails its file with the
# reason, nothing is left under the final name or as a temporary, and the exit status and
# the JSON report say so. Runs in a private mount namespace (as root, or as a user through a
# user namespace); exits 77 (skipped) where neither is allowed.
set -euo pipefail
render=$(realpath "$1")

if [ -z "${QV_DISK_FULL_INSIDE:-}" ]; then
    export QV_DISK_FULL_INSIDE=1
    if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
        exec unshare -m --propagation private "$0" "$@"
    elif unshare -rm true 2>/dev/null; then
        exec unshare -rm "$0" "$@"
    fi
    echo "cannot make a private mount namespace here; skipped"
    exit 77
fi

work=$(mktemp -d)
trap 'umount "$work/disk" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/disk" "$work/in"

# Stereo 16-bit WAV inputs of a given length in frames.
make_wav() {
    python3 - "$1" "$2" <<'EOF'
import math, struct, sys, wave
path, frames = sys.argv[1], int(sys.argv[2])
with wave.open(path, "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<hh", int(9000 * math.sin(i * 0.05)), int(9000 * math.sin(i * 0.07))) for i in range(frames)))
EOF
}

failures=0
check() { # description, condition...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
no_files_left() { [ -z "$(ls -A "$work/disk")" ] || { ls -la "$work/disk"; false; }; }

mount_disk() { # size
    umount "$work/disk" 2>/dev/null || true
    mount -t tmpfs -o "size=$1" tmpfs "$work/disk"
}
fill_disk() {
    dd if=/dev/zero of="$work/disk/filler" bs=4096 2>/dev/null || true
}

# 1. A short input onto a disk with no room at all.
make_wav "$work/in/short.wav" 480
mount_disk 64k
fill_disk
set +e
out=$("$render" --quiet "$work/in/short.wav" "$work/disk/out.wav" 2>&1); status=$?
set -e
rm -f "$work/disk/filler"
check "short input on a full disk fails" [ "$status" -ne 0 ]
check "the reason is given" grep -q "No space left on device" <<<"$out"
check "nothing is left on the disk" no_files_left

# 2. A 20-file batch onto a full disk: every file fails, and the report counts them.
for i in $(seq -w 1 20); do make_wav "$work/in/take$i.wav" 480; done
fill_disk
set +e
json=$("$render" --quiet --json --out-dir "$work/disk" "$work"/in/take*.wav 2>/dev/null); status=$?
set -e
rm -f "$work/disk/filler"
check "a full-disk batch fails" [ "$status" -ne 0 ]
check "the report counts twenty failures" python3 -c 'import json,sys; r=json.loads(sys.argv[1]); sys.exit(0 if r["failures"] == 20 and len(r["files"]) == 0 else 1)' "$json"
check "no output of the batch is left" no_files_left

# 3. 64 KiB free for a 66 KB output: it fails whole instead of being cut short.
make_wav "$work/in/long.wav" 11000
mount_disk 64k
set +e
out=$("$render" --quiet "$work/in/long.wav" "$work/disk/long.wav" 2>&1); status=$?
set -e
check "an output larger than the free space fails" [ "$status" -ne 0 ]
check "its reason is given" grep -q "No space left on device" <<<"$out"
check "no cut-short file is left" no_files_left

# 4. The same file with room to spare renders, so the failures above were the disk's.
mount_disk 1m
"$render" --quiet "$work/in/long.wav" "$work/disk/long.wav" >/dev/null
check "with room it renders" [ "$(stat -c %s "$work/disk/long.wav")" -gt 66000 ]

exit $((failures > 0))
