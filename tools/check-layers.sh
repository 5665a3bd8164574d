#!/usr/bin/env bash
# Checks the source tree against the layer table (tools/layers.txt): every
# #include "..." names a file of the including file's own folder or of a folder
# its row lets it use; every folder holding sources has a row; a folder whose row
# says "widgets no" includes no Qt Widgets header and its CMakeLists.txt links no
# Qt Widgets; a folder whose row says "app no" neither includes core/App.h nor
# calls app(). Prints every offending line and fails when there is one.
#
#   tools/check-layers.sh [top of the tree] [QtWidgets include folder]
#
# Without the second argument the QtWidgets headers are looked for in the usual
# Debian places; when none are found the widgets check of includes is skipped.
set -u
top="${1:-$(dirname "$0")/..}"
widgets="${2:-}"
cd "$top" || exit 2
table=tools/layers.txt
[ -r "$table" ] || { echo "no layer table at $top/$table"; exit 2; }
if [ -z "$widgets" ]; then
  for d in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
    [ -d "$d" ] && { widgets="$d"; break; }
  done
fi

set -f  # from here on the table's "*" stays a word
bad=0
fail() { printf '%s\n' "$*"; bad=1; }

# ---- the table ----
declare -A uses=() widgetsOk=() appOk=() seen=()
rows=()
while read -r folder w a rest; do
  case "$folder" in ''|'#'*) continue ;; esac
  if [ -n "${seen[$folder]:-}" ]; then fail "$table: $folder has two rows"; continue; fi
  case "$w" in yes|no) ;; *) fail "$table: $folder: widgets must be yes or no, not '$w'" ;; esac
  case "$a" in yes|no) ;; *) fail "$table: $folder: app must be yes or no, not '$a'" ;; esac
  rest="${rest%%#*}"
  [ "$rest" = "-" ] && rest=""
  for u in $rest; do
    [ "$u" = "*" ] && continue
    [ -n "${seen[$u]:-}" ] || fail "$table: $folder may include $u, which has no row above it"
  done
  seen[$folder]=1
  rows+=("$folder")
  uses[$folder]=" $rest "
  widgetsOk[$folder]="$w"
  appOk[$folder]="$a"
done <"$table"

# The row a folder belongs to, in $found: its own, else the nearest "parent/**"
# row; fails when there is none.
rowOf() {
  local d="$1"
  found="$d"
  [ -n "${seen[$d]:-}" ] && return 0
  while :; do
    found="$d/**"
    [ -n "${seen[$found]:-}" ] && return 0
    found=""
    [ "$d" = "${d%/*}" ] && return 1
    d="${d%/*}"
  done
}

# ---- the sources ----
# In a git checkout: the files git tracks or would track (build folders are
# ignored there, whatever their names); elsewhere every file but the usual build folders.
listSources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' '*.c' |
      while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done
  else
    find . \( -path './build*' -o -path './out' -o -path './.*' \) -prune -o \
         -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print | sed 's|^\./||'
  fi
}
mapfile -t files < <(listSources | sort -u)
declare -A byName=()  # file name -> path, for includes found through an include folder
for f in "${files[@]}"; do
  n="${f##*/}"
  [ -z "${byName[$n]:-}" ] && byName[$n]="$f"
done

declare -A rowOfDir=()
for f in "${files[@]}"; do
  d="${f%/*}"; [ "$d" = "$f" ] && d="."
  [ -n "${rowOfDir[$d]+x}" ] && continue
  if rowOf "$d"; then rowOfDir[$d]="$found"
  else rowOfDir[$d]=""; fail "$d/: a folder with sources but no row in $table"
  fi
done

# The folder of the file an include names, relative to the top, in $found; empty
# when it names no file of the tree (a generated file, a system header in quotes).
includedFolder() {
  local from="$1" inc="$2" p
  found=""
  if [[ "$inc" != */* ]]; then
    if [ -e "$from/$inc" ]; then found="$from"
    else p="${byName[$inc]:-}"; [ -n "$p" ] && found="${p%/*}"
    fi
    return 0
  fi
  if [[ "$inc" == .* ]]; then p=$(realpath -m --relative-to=. "$from/$inc")
  else p="$inc"
  fi
  [ -e "$p" ] && found="${p%/*}"
  return 0
}

includeLine='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'
appCall='(^|[^[:alnum:]_])app[[:space:]]*\([[:space:]]*\)'
for f in "${files[@]}"; do
  d="${f%/*}"; [ "$d" = "$f" ] && d="."
  row="${rowOfDir[$d]}"
  [ -n "$row" ] || continue
  lineNo=0
  while IFS= read -r line; do
    lineNo=$((lineNo + 1))
    if [ "${appOk[$row]}" = no ] && [[ "$line" =~ $appCall ]]; then
      fail "$f:$lineNo: $row/ takes the parts it uses, never app(): $line"
    fi
    [[ "$line" =~ $includeLine ]] || continue
    inc="${BASH_REMATCH[2]}"
    if [ "${BASH_REMATCH[1]}" = "<" ]; then
      if [ "${widgetsOk[$row]}" = no ] && [ -n "$widgets" ] &&
         { [[ "$inc" == QtWidgets/* ]] || [ -e "$widgets/$inc" ]; }; then
        fail "$f:$lineNo: $row/ uses no Qt Widgets: $line"
      fi
      continue
    fi
    includedFolder "$d" "$inc"
    to="$found"
    if [ "${appOk[$row]}" = no ] && [ "$to/${inc##*/}" = core/App.h ]; then
      fail "$f:$lineNo: $row/ takes the parts it uses, never the application object: $line"
    fi
    [ -z "$to" ] || [ "$to" = "$d" ] && continue
    rowOf "$to" || { fail "$f:$lineNo: includes from $to/, which has no row: $line"; continue; }
    toRow="$found"
    [ "$toRow" = "$row" ] && continue
    case "${uses[$row]}" in *" * "*|*" $toRow "*) continue ;; esac
    fail "$f:$lineNo: $row/ may not include $toRow/: $line"
  done <"$f"
done

# ---- the libraries of the folders without widgets ----
for row in "${rows[@]}"; do
  [ "${widgetsOk[$row]}" = no ] || continue
  cm="${row%/**}/CMakeLists.txt"
  [ -r "$cm" ] || continue
  grep -nE 'Qt6?::Widgets' "$cm" | sed "s|^|$cm:|;s|\$|   ($row/ links no Qt Widgets)|" | grep . && bad=1
done

exit $bad
