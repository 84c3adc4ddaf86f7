#!/usr/bin/env bash
# lintian over the package: no errors (warnings are listed, not failed).
source "$(dirname "$0")/common.sh"
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/debian-packages.txt)" >&2; exit 1; }
out=$(lintian --no-tag-display-limit "$deb" 2>&1 || true)
echo "$out"
errors=$(grep -E '^E: ' <<<"$out" || true)
[ -z "$errors" ] || fail "lintian errors:"$'\n'"$errors"
finish
