#!/usr/bin/env bash
# The Debian package as a user gets it: built from ./build (the build the test command
# made), its contents listed and checked, lintian-clean of errors, installed with dpkg -i,
# used (the installed renderer, and the installed VST3 through the project's own VST3 host
# test), then purged, leaving nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

cmake --build build -j"${JOBS:-2}" --target package
version=$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb="build/quorvane_${version}_amd64.deb"
contents=$(dpkg-deb -c "$deb")
echo "$contents"
for path in usr/lib/vst3/QUORVANE.vst3/Contents/x86_64-linux/QUORVANE.so usr/bin/quorvane usr/bin/quorvane-render \
            usr/share/man/man1/quorvane-render.1.gz usr/share/man/man1/quorvane.1.gz \
            usr/share/applications/quorvane.desktop usr/share/icons/hicolor/256x256/apps/quorvane.png \
            usr/share/doc/quorvane/copyright usr/share/doc/quorvane/changelog.gz usr/share/doc/quorvane/README.md; do
    grep -q " \./$path\$" <<<"$contents" || { echo "package-check: $path is missing from $deb" >&2; exit 1; }
done
lintian --fail-on error "$deb"

if dpkg-query -W quorvane >/dev/null 2>&1; then
    echo "package-check: quorvane is already installed here; not touching it" >&2
    exit 1
fi
work=$(mktemp -d)
trap '$sudo dpkg --purge quorvane >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
$sudo dpkg -i "$deb"

[ "$(/usr/bin/quorvane-render --version)" = "quorvane-render $version" ]
/usr/bin/quorvane-render --generate-demo "$work/demo.wav"
/usr/bin/quorvane-render --quiet --set drive=6 --format 16 "$work/demo.wav" "$work/out.flac"
[ -s "$work/out.flac" ]
QUORVANE_VST3_BUNDLE=/usr/lib/vst3/QUORVANE.vst3 ./build/tests/quorvane-tests --gtest_filter='VST3Binary.*' --gtest_brief=1

$sudo dpkg --purge quorvane
left=0
while read -r path; do
    [ -e "/$path" ] && { echo "package-check: /$path is left after purging" >&2; left=1; }
done < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }')
for folder in /usr/lib/vst3/QUORVANE.vst3 /usr/share/doc/quorvane; do
    [ -e "$folder" ] && { echo "package-check: $folder is left after purging" >&2; left=1; }
done
[ "$left" -eq 0 ]
echo "package-check: quorvane $version built, installed, used and removed cleanly"
