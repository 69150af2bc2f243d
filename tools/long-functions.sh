#!/usr/bin/env bash
# Lists the functions longer than a limit (default 80 lines, from the line of the name to the
# closing brace), longest first, in source/, apps/ and tools/ (or the folders given):
#
#   tools/long-functions.sh [LIMIT] [FOLDER...]
set -euo pipefail
cd "$(dirname "$0")/.."
limit="${1:-80}"
shift || true
folders=("${@:-source apps tools}")
# shellcheck disable=SC2068
ctags -R -x --_xformat='%{line} %{end} %{kind} %{scope} %N %F' --kinds-C++=f --languages=C++ ${folders[@]} \
    | awk -v limit="$limit" '$2 != "" && $2 - $1 + 1 > limit { printf "%5d  %s:%s  %s\n", $2 - $1 + 1, $NF, $1, $(NF-1) }' \
    | sort -rn
