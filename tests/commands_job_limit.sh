#!/usr/bin/env bash
# The run and test commands, the whole-program runner and continuous integration
# (every tree it builds) take their number of jobs from VK_JOBS (one per core
# without it) and refuse a VK_JOBS that is no whole number of 1 or more before
# they install or build anything.
#   commands_job_limit.sh <source-dir>
# The scripts run on a copy of tools/ with cmake, ctest, nproc and the package
# installer replaced by stand-ins that only record how they were called.
set -uo pipefail
SRC="$1"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/tree/tools" "$WORK/tree/.ci" "$WORK/bin"
cp "$SRC"/tools/*.sh "$WORK/tree/tools/"
cp "$SRC"/.ci/run "$WORK/tree/.ci/run"
LOG="$WORK/calls"
printf '#!/bin/sh\necho "install-deps" >>"%s"\n' "$LOG" >"$WORK/tree/tools/install-deps.sh"
printf '#!/bin/sh\necho "startup-under-wm" >>"%s"\n' "$LOG" >"$WORK/tree/tools/startup-under-wm.sh"
printf '#!/bin/sh\necho 7\n' >"$WORK/bin/nproc"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$LOG" >"$WORK/bin/cmake"
printf '#!/bin/sh\nexit 0\n' >"$WORK/bin/fake_tests"
# ctest: records its call; asked for its list, names one GoogleTest program.
cat >"$WORK/bin/ctest" <<EOF
#!/bin/sh
echo "ctest \$*" >>"$LOG"
case "\$*" in *-N*)
  echo '1: Test command: $WORK/bin/fake_tests "--gtest_filter=A.B"'
  echo '1: Working Directory: $WORK'
esac
exit 0
EOF
chmod +x "$WORK"/bin/* "$WORK"/tree/tools/*.sh
export PATH="$WORK/bin:$PATH"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# run <script under the tree> <VK_JOBS or "unset">: the status, with stdout+stderr in $WORK/out.
run() {
    local script="$1" jobs="$2"
    : >"$LOG"
    if [ "$jobs" = unset ]; then
        (unset VK_JOBS VK_WHOLE_JOBS; VK_BUILD_ONLY=1 bash "$WORK/tree/$script") >"$WORK/out" 2>&1
    else
        (unset VK_WHOLE_JOBS; VK_JOBS="$jobs" VK_BUILD_ONLY=1 bash "$WORK/tree/$script") >"$WORK/out" 2>&1
    fi
}

# Accepted: every build and test step runs with the number of jobs expected.
while read -r script jobs expected; do
    run "$script" "$jobs" || { fail "$script with VK_JOBS=$jobs ended with an error"; cat "$WORK/out"; continue; }
    case "$script" in
    tools/run-whole-test-programs.sh)
        grep -q "($expected at once" "$WORK/out" || { fail "$script with VK_JOBS=$jobs"; cat "$WORK/out"; } ;;
    *)
        steps=$(grep -cE -- '--parallel' "$LOG")
        wanted=$(grep -cE -- "--parallel $expected( |\$)" "$LOG")
        if ((steps == 0 || steps != wanted)); then
            fail "$script with VK_JOBS=$jobs: expected --parallel $expected"
            cat "$LOG"
        fi ;;
    esac
done <<'EOF'
tools/run-tests.sh unset 7
tools/run-tests.sh 2 2
tools/run-tests.sh 03 3
tools/run-app.sh unset 7
tools/run-app.sh 1 1
tools/run-whole-test-programs.sh unset 7
tools/run-whole-test-programs.sh 2 2
.ci/run 2 2
EOF

# Refused: a message naming VK_JOBS, and nothing installed, configured or run.
# (CI reads VK_JOBS through the same function as the commands: two values show it.)
for script in tools/run-tests.sh tools/run-app.sh tools/run-whole-test-programs.sh .ci/run; do
    values=("" 0 -1 abc "2 " 1.5 "4x")
    [ "$script" = .ci/run ] && values=(0 abc)
    for jobs in "${values[@]}"; do
        if run "$script" "$jobs"; then
            fail "$script took VK_JOBS=\"$jobs\""
        elif ! grep -q 'VK_JOBS must be a whole number' "$WORK/out"; then
            fail "$script with VK_JOBS=\"$jobs\" did not say why"; cat "$WORK/out"
        elif [ -s "$LOG" ]; then
            fail "$script with VK_JOBS=\"$jobs\" went on:"; cat "$LOG"
        fi
    done
done

((failures == 0)) && echo "every case passed"
((failures == 0))
