#!/usr/bin/env bash
# Fails when a C++ source, header or table fragment of the repository (committed or new,
# not ignored) differs from what clang-format 14 makes of it with the checked-in
# .clang-format, and names each such file. Fix them with
#   clang-format-14 -i FILE...
# `bash scripts/setup.sh --format` installs clang-format-14. Table fragments
# (*.inc) are checked too: those that keep one entry per line mark their
# table `// clang-format off`.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || true)
if [[ -z $format ]]; then
  echo "format_check.sh: clang-format-14 is missing; install it with: bash scripts/setup.sh --format" >&2
  exit 1
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.inc' |
  while read -r file; do [[ -f $file ]] && echo "$file"; done)
bad=()
for file in "${files[@]}"; do
  "$format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [[ ${#bad[@]} -gt 0 ]]; then
  echo "format_check.sh: ${#bad[@]} of ${#files[@]} C++ files are not formatted per .clang-format:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format_check.sh: all ${#files[@]} C++ files are formatted"
