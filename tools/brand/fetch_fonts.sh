#!/usr/bin/env bash
# Re-fetches the three embedded fonts (SIL Open Font License 1.1) from the npm registry
# and checks them against the committed checksums. The build itself never needs this.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent @expo-google-fonts/onest@0.4.2 @expo-google-fonts/unbounded@0.4.1 >/dev/null)
mkdir -p "$work/onest" "$work/unbounded"
tar xzf "$work"/expo-google-fonts-onest-0.4.2.tgz -C "$work/onest"
tar xzf "$work"/expo-google-fonts-unbounded-0.4.1.tgz -C "$work/unbounded"

cp "$work/onest/package/400Regular/Onest_400Regular.ttf" resources/Onest-Regular.ttf
cp "$work/onest/package/800ExtraBold/Onest_800ExtraBold.ttf" resources/Onest-ExtraBold.ttf
cp "$work/unbounded/package/700Bold/Unbounded_700Bold.ttf" resources/Unbounded-Bold.ttf
cp "$work/onest/package/LICENSE_FONT" resources/OFL-Onest.txt
cp "$work/unbounded/package/LICENSE_FONT" resources/OFL-Unbounded.txt

sha256sum --check <<'SUMS'
f458233e46d263854831b6602ccb3d1d41c1b05bdf9ce1dbeabcafbd6967e5d3  resources/Onest-Regular.ttf
ebd5f96376fd79ec5df39597fffb1a8feec706dafc238364baa179d6da4ba5a9  resources/Onest-ExtraBold.ttf
a9f663beb8f7e99e94e61a775c742486a09f53fe7f90e1af7997ee317b199f66  resources/Unbounded-Bold.ttf
SUMS
