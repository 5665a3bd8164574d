#!/usr/bin/env bash
# Runs each GoogleTest program of a build whole, as one process, its tests in a
# random order and twice over. ctest starts one process per test, so a test that
# leaves state behind for the next one (in a library loaded once, in the one
# application object) passes there and fails here.
#   tools/run-whole-test-programs.sh [build-dir]
# The build must hold the tests (tools/run-tests.sh builds them). Each program
# runs as ctest starts it: in its folder and with its environment, once under
# each environment ctest gives it (the screen tests run on three screens).
# VK_WHOLE_JOBS programs run at once (the number of cores by default) and each
# is stopped after VK_WHOLE_TIMEOUT seconds (900 by default). On a failure the
# program's output is printed, its random seed included: rerun it with
# --gtest_shuffle --gtest_repeat=2 --gtest_random_seed=<seed>.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
JOBS="${VK_WHOLE_JOBS:-$(nproc)}"
TIMEOUT="${VK_WHOLE_TIMEOUT:-900}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# ctest finds the tests of some programs by starting them: with no display.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" -N -V >"$WORK/list" 2>&1 || { cat "$WORK/list"; echo "ctest could not list the tests"; exit 1; }
# One line per program and environment: the program, its folder and each
# variable of its environment, separated by tabs.
awk '
function flush() {
    if (gtest && exe != "") {
        line = exe "\t" dir vars
        if (!(line in seen)) { seen[line] = 1; print line }
    }
    gtest = 0; exe = ""; dir = ""; vars = ""; inVars = 0
}
/^[0-9]+: Test command: / {
    flush()
    command = substr($0, index($0, "Test command: ") + 14)
    exe = command; sub(/ .*/, "", exe)
    gtest = command ~ /"--gtest_filter=/
    next
}
/^[0-9]+: Working Directory: / { dir = substr($0, index($0, "Working Directory: ") + 19); next }
/^[0-9]+: Environment variables: *$/ { inVars = 1; next }
/^[0-9]+: Environment variable modifications: *$/ { inVars = 2; next }
inVars == 1 && /^[0-9]+:  / { v = $0; sub(/^[0-9]+:  /, "", v); vars = vars "\t" v; next }
# NAME=set:VALUE; the other operations are not used by the tests
inVars == 2 && /^[0-9]+:  [^=]*=set:/ { v = $0; sub(/^[0-9]+:  /, "", v); sub(/=set:/, "=", v); vars = vars "\t" v; next }
inVars == 2 && /^[0-9]+:  / { print "not understood, left out: " $0 > "/dev/stderr"; next }
{ inVars = 0 }
END { flush() }
' "$WORK/list" >"$WORK/programs"
count=$(wc -l <"$WORK/programs")
((count > 0)) || { echo "no GoogleTest program in $BUILD"; exit 1; }
echo "$count runs of GoogleTest programs, whole, shuffled and repeated ($JOBS at once, $TIMEOUT s each)"

run() {
    local n="$1" exe="$2" dir="$3"
    shift 3
    local start=$SECONDS status
    (cd "$dir" && env "$@" timeout -k 10 "$TIMEOUT" "$exe" --gtest_shuffle --gtest_repeat=2) >"$WORK/out$n" 2>&1
    status=$?
    echo "$status $((SECONDS - start)) $exe $*" >"$WORK/result$n"
}

n=0
while IFS=$'\t' read -r -a fields; do
    n=$((n + 1))
    while (($(jobs -rp | wc -l) >= JOBS)); do wait -n; done
    run "$n" "${fields[@]:0:2}" "${fields[@]:2}" &
done <"$WORK/programs"
wait

failed=0
for ((i = 1; i <= n; i++)); do
    read -r status seconds what <"$WORK/result$i"
    if ((status == 0)); then
        echo "passed in ${seconds} s: $what"
    else
        failed=$((failed + 1))
        ((status == 124)) && echo "TIMED OUT after ${seconds} s: $what" || echo "FAILED (status $status) in ${seconds} s: $what"
        grep -E "^\[  FAILED  \]|Randomizing tests' orders with a seed|Failure$|^Repeating all tests" "$WORK/out$i" | head -40
        echo "  the last lines of its output:"
        tail -n 30 "$WORK/out$i" | sed 's/^/    /'
    fi
done
echo "$n runs: $((n - failed)) passed, $failed failed"
((failed == 0))
