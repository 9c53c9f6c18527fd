#!/usr/bin/env bash
# The README's layout table has a row for every top-level folder of the tree:
# a row whose first cell names the folder, or a path inside it
# ("`tests/unit/`" serves tests/). A folder without a row fails the check.
#   check_readme_rows.sh ROOT
set -uo pipefail
root=$1
readme=$root/README.md
[ -f "$readme" ] || { echo "no README.md in $root"; exit 1; }
# The first cells of the table rows, each backquoted path on its own line.
cells=$(awk -F'|' '/^\| *`/ { print $2 }' "$readme" | grep -o '`[^`]*`' | tr -d '`')
missing=0
folders=0
for dir in "$root"/*/ "$root"/.[!.]*/; do
  [ -d "$dir" ] || continue
  name=$(basename "$dir")
  case "$name" in .git | build | dist) continue ;; esac
  folders=$((folders + 1))
  if ! grep -q "^$name/" <<<"$cells"; then
    echo "README.md: no row for $name/"
    missing=1
  fi
done
[ "$folders" -gt 0 ] || { echo "no folder found under $root: nothing was checked"; exit 1; }
[ "$missing" = 0 ] && echo "$folders folders, each with a row in README.md"
exit "$missing"
