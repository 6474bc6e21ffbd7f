#!/usr/bin/env bash
# Checks that the includes between the folders of src/ point only downward:
#   core <- the areas' core code (database, cards, network, ...) <- gui <- the areas' ui/ <- shell
# An area's core code includes no window (gui/, ui/, shell/); an area's window
# includes no other area's window (only the main window in shell/ui/ does);
# and the areas' core folders include one another without a cycle.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT/src"

folder_of() { # src-relative path of a file or header -> its folder ("." for src/ itself)
  local d
  d="$(dirname "$1")"
  printf '%s' "${d#./}"
}

violations=()
edges=""
while IFS= read -r file; do
  from="$(folder_of "$file")"
  while IFS= read -r inc; do
    to="$(folder_of "$inc")"
    [ "$to" = "." ] && continue
    [ "$to" = "$from" ] && continue
    [ -e "$inc" ] || continue  # a header of a library, not of the project
    ok=1
    case "$from" in
      .|shell/ui) ;;  # the program's entry and the main window may use everything
      core) ok=0 ;;
      gui) [ "$to" = core ] || ok=0 ;;
      shell) case "$to" in core) ;; gui|*/ui|shell/*) ok=0 ;; esac ;;
      */ui)
        case "$to" in
          core|gui) ;;
          shell|shell/*|*/ui) ok=0 ;;
          *) ;;  # any area's core code
        esac ;;
      *)  # an area's core code
        case "$to" in
          core) ;;
          gui|shell|shell/*|*/ui) ok=0 ;;
          *) edges+="$from $to"$'\n' ;;
        esac ;;
    esac
    if [ "$ok" = 0 ]; then
      violations+=("src/$file includes $inc ($from -> $to)")
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)

status=0
if [ "${#violations[@]}" -gt 0 ]; then
  echo "Includes that point upward or sideways:" >&2
  printf '  %s\n' "${violations[@]}" >&2
  status=1
fi
if [ -n "$edges" ] && ! printf '%s' "$edges" | sort -u | tsort >/dev/null 2>/tmp/lockdesk-tsort.$$; then
  echo "The areas' core folders include one another in a circle:" >&2
  sed 's/^/  /' /tmp/lockdesk-tsort.$$ >&2
  status=1
fi
rm -f /tmp/lockdesk-tsort.$$
if [ "$status" = 0 ]; then
  echo "The folders' includes point downward."
fi
exit "$status"
