#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the layout .clang-format gives it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --style=file --dry-run --Werror
