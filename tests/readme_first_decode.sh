#!/usr/bin/env bash
# The README's first decode works after the run command alone: every program its
# steps run from build/bin is one the run command builds.
#   readme_first_decode.sh <source-dir>
# The run command runs on a copy of tools/ with cmake, nproc and the package
# installer replaced by stand-ins that only record how they were called.
set -uo pipefail
SRC="$1"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/tree/tools" "$WORK/bin"
cp "$SRC"/tools/*.sh "$WORK/tree/tools/"
LOG="$WORK/calls"
printf '#!/bin/sh\n' >"$WORK/tree/tools/install-deps.sh"
printf '#!/bin/sh\necho 2\n' >"$WORK/bin/nproc"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$LOG" >"$WORK/bin/cmake"
chmod +x "$WORK"/bin/* "$WORK"/tree/tools/*.sh
if ! (unset VK_JOBS; PATH="$WORK/bin:$PATH" VK_BUILD_ONLY=1 bash "$WORK/tree/tools/run-app.sh") >"$WORK/out" 2>&1; then
    echo "FAILED: the run command ended with an error"; cat "$WORK/out"; exit 1
fi
built=" $(grep -- '--build' "$LOG" | sed -n 's/.*--target //p' | tr '\n' ' ') "

# The programs the section "Decode a first recording" runs.
programs=$(sed -n '/^## Decode a first recording/,/^## /p' "$SRC/README.md" | grep -o 'build/bin/[A-Za-z0-9_-]*' |
           sed 's|build/bin/||' | sort -u)
if [ -z "$programs" ]; then
    echo "FAILED: no build/bin program found in the README's \"Decode a first recording\""; exit 1
fi
failures=0
for program in $programs; do
    case "$built" in
    *" $program "*) echo "built by the run command: $program" ;;
    *) echo "FAILED: the README's first decode runs build/bin/$program, which the run command does not build" \
            "(it builds:$built)"; failures=$((failures + 1)) ;;
    esac
done
((failures == 0))
