#!/usr/bin/env bash
# Runs the README's GNU parallel recipe as written, on this machine alone (-S :): three
# catalogue files rendered one per task, their reports merged into one CSV; run again, every
# file is skipped.   usage: parallel-recipe.sh RENDERER README
set -euo pipefail
renderer=$(readlink -f "$1")
readme=$(readlink -f "$2")
command -v parallel > /dev/null || { echo "GNU parallel is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME=
mkdir -p "$HOME/.parallel" "$work/bin" "$work/catalogue"
touch "$HOME/.parallel/will-cite"
ln -s "$renderer" "$work/bin/quorvane-render"
export PATH="$work/bin:$PATH"

cd "$work"
"$renderer" --generate-demo catalogue/mix.wav
cp catalogue/mix.wav "catalogue/take 2.wav"
cp catalogue/mix.wav catalogue/third.wav

# The recipe: the shell block after the README's marker, with this machine for the hosts.
recipe=$(awk '/<!-- parallel recipe/ { found = 1; next } found && /^```sh/ { inside = 1; next }
              inside && /^```/ { exit } inside { print }' "$readme")
[ -n "$recipe" ] || { echo "no recipe found in $readme"; exit 1; }
recipe=${recipe//-S 2\/render1,2\/render2/-S :}
bash -euo pipefail -c "$recipe"

check() # expected-status
{
    local rows
    rows=$(tail -n +2 catalogue.csv | wc -l)
    [ "$(head -n1 catalogue.csv | cut -d, -f1-3)" = "status,input,output" ] || { echo "bad header"; cat catalogue.csv; exit 1; }
    [ "$rows" -eq 3 ] || { echo "expected 3 rows, got $rows"; cat catalogue.csv; exit 1; }
    [ "$(tail -n +2 catalogue.csv | cut -d, -f1 | sort -u)" = "$1" ] || { echo "expected every file $1"; cat catalogue.csv; exit 1; }
}
check rendered
[ "$(ls out | wc -l)" -eq 3 ] || { echo "expected 3 outputs"; ls -l out; exit 1; }
grep -q "take 2.wav" catalogue.csv

bash -euo pipefail -c "$recipe"
check skipped
echo "parallel recipe: 3 files rendered, reports merged, rerun skipped all"
