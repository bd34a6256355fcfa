#!/usr/bin/env bash
# Fails when a file of the folders held to the house format (.clang-format at
# the root) differs from what clang-format makes of it, and names the lines.
# A folder joins the list once it has been formatted in a commit of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(
  src/platform/window
  tests/platform/window
  src/codegen
  src/platform/vst
  tests/platform/vst
  tests/plugins
  src/platform/odbc
  tests/platform/odbc
  src/platform/textedit
  tests/platform/textedit
  src/platform/html
  tests/platform/html
)

if ! command -v clang-format >/dev/null; then
  source scripts/common.sh
  pf_install_test_packages
fi
mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
clang-format --dry-run -Werror "${files[@]}"
echo "check-format: ${#files[@]} files in house format"
