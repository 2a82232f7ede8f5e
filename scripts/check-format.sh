#!/usr/bin/env bash
# Checks that the project's own C++ files are laid out as .clang-format says; with --fix, lays
# them out. Only files under version control are looked at, so build folders never count.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = "--fix" ]; then
  exec clang-format -i "${files[@]}"
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  grep -E '^[^ ].*: (error|warning):' "$report" | cut -d: -f1 | sort -u | sed 's/^/not laid out as .clang-format says: /'
  echo "scripts/check-format.sh --fix lays them out."
  exit 1
fi
