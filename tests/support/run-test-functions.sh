#!/usr/bin/env bash
# Runs a Qt Test program with every test function (and data row) it has
# except the ones named: the rest of a program whose named functions run as
# ctest entries of their own (olnk5_add_test SPLIT). A name is a function or
# function:tag, one row of a data-driven function. The list comes from the
# program itself, so a function or row added later runs here without being
# named anywhere.
# Usage: run-test-functions.sh PROGRAM NAME...
set -euo pipefail
program=$1
shift

listed=$("$program" -datatags) || { echo "run-test-functions: $program -datatags failed" >&2; exit 1; }
# Lines "Class function" or "Class function tag".
functions=()
tags=()
while IFS= read -r line; do
    [[ -n $line ]] || continue
    rest=${line#* }
    f=${rest%% *}
    t=""
    [[ $rest == *" "* ]] && t=${rest#* }
    functions+=("$f")
    tags+=("$t")
done <<<"$listed"

declare -A taken=() split=() known=()
for i in "${!functions[@]}"; do
    known[${functions[$i]}]=1
    [[ -n ${tags[$i]} ]] && known[${functions[$i]}:${tags[$i]}]=1
done
for name in "$@"; do
    # A renamed function or row would otherwise run in no entry at all.
    [[ -n ${known[$name]:-} ]] || { echo "run-test-functions: $program has no test function or row $name" >&2; exit 1; }
    taken[$name]=1
    [[ $name == *:* ]] && split[${name%%:*}]=1
done

run=()
declare -A added=()
for i in "${!functions[@]}"; do
    f=${functions[$i]}
    [[ -z ${taken[$f]:-} ]] || continue
    if [[ -n ${split[$f]:-} ]]; then
        [[ -n ${taken[$f:${tags[$i]}]:-} ]] || run+=("$f:${tags[$i]}")
    elif [[ -z ${added[$f]:-} ]]; then
        run+=("$f")
        added[$f]=1
    fi
done
[[ ${#run[@]} -gt 0 ]] || { echo "run-test-functions: nothing of $program is left to run" >&2; exit 1; }
exec "$program" "${run[@]}"
