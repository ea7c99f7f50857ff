#!/usr/bin/env bash
# Fails when a tracked .cpp or .h file differs from what .clang-format asks for.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
