#!/usr/bin/env bash
# Renders a fixed set of settings through a quorvane-render binary and prints one checksum
# per output, so that two builds can be compared sample for sample after a refactor:
#
#   tools/render-set.sh RENDERER OUTDIR [OPTION...] > sums.txt      (then diff two sums files)
#
# OPTIONs go to every render, after the set's own (e.g. --set antiAlias=off, to compare with a
# build from before anti-aliasing).
#
# The set covers every oversampling mode with true peak off and on, every factory preset,
# every curve, Soft Mode, mix, the monitoring switches, and odd host block sizes.
set -euo pipefail
renderer="${1:?usage: tools/render-set.sh RENDERER OUTDIR [OPTION...]}"
out="${2:?usage: tools/render-set.sh RENDERER OUTDIR [OPTION...]}"
shift 2
extra=("$@")
mkdir -p "$out"
input="$out/demo.wav"
"$renderer" --generate-demo "$input" >/dev/null

render() { # name, then options
    local name="$1"; shift
    "$renderer" --quiet --format float "$@" "${extra[@]}" "$input" "$out/$name.wav" >/dev/null
}

for os in Off 2x 4x 8x; do
    for tp in off on; do
        render "os-$os-tp-$tp" --set osFactor=$os --set truePeak=$tp --set drive=9
    done
done
while IFS= read -r preset; do
    render "preset-${preset// /_}" --preset "$preset"
done < <("$renderer" --list-presets | sed -n '/^factory presets:/,/^user presets/{/^  /s/^  //p}')
read -r -a curves < <("$renderer" --help | awk '$1 == "curve" { gsub ("[|]", " ", $2); print $2 }')
for curve in "${curves[@]}"; do
    render "curve-$curve" --set curve=$curve --set drive=12 --set knee=0.5 --set osFactor=2x
done
render soft-mode --set softMode=on --set threshold=-9 --set drive=6 --set osFactor=4x
render mix-half --set mix=50% --set drive=10 --set ceiling=-1
render match --set match=on --set drive=10
render delta --set delta=on --set drive=10 --set osFactor=8x
render bypass --set bypass=on
render dc-off --set dcFilter=off --set inputGain=3
for block in 1 7 333 4096; do
    render "block-$block" --block $block --set drive=8 --set osFactor=4x --set threshold=-3
done
cd "$out" && sha256sum -- *.wav | grep -v ' demo.wav$'
