#!/usr/bin/env bash
# The application core sits at the bottom of the program: its files include
# nothing from the folders above it, except the graph classes, which in turn
# include nothing of the program. Fails with the offending lines.
set -u
top="$1"
bad=0
check() {  # folder (files directly in it), allowed include prefixes (regex)
  local dir="$1" allowed="$2" hits
  hits=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$top/$dir"/*.h "$top/$dir"/*.cpp 2>/dev/null |
         grep -vE "#[[:space:]]*include[[:space:]]+\"($allowed)")
  if [ -n "$hits" ]; then
    echo "$dir/ includes outside ($allowed):"
    echo "$hits"
    bad=1
  fi
}
check core 'core/|graphs/'
check graphs 'graphs/'
exit $bad
