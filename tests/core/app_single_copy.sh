#!/usr/bin/env bash
# One copy of the program per data folder, checked with real processes:
# - a second start on the same folder says on stderr that the program is already
#   running, waits at its message box, writes nothing and ends with status 1
#   (here its box is closed by SIGTERM), while the first runs on;
# - the lock file deleted, or the whole data folder, while the first runs: a
#   second start is still kept out, and the first makes and locks its file again;
# - once the first is killed with SIGKILL, its lock file left behind, a new
#   start runs;
# - a copy that holds the folder removes the new files of preferences writes
#   cut off earlier (and nothing else); a copy that is kept out touches none;
# - where the system allows a private mount namespace: a second start that
#   reaches the folder by another path (a bind mount) is kept out by the lock
#   file, also after the file was deleted and made again;
# - on a data folder that cannot be written (a read-only bind mount, where the
#   system allows one), the program still starts and says why it has no lock;
#   a lock file left there by an earlier run still keeps a second copy out.
#   app_single_copy.sh <path to vornak-acars>
set -uo pipefail
PROGRAM="$1"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
WORK=$(mktemp -d)
# Ends only the copies of this script still running (a finished one's id may
# belong to another process by now).
cleanup() {
    local running
    running=$(jobs -p)
    [ -n "$running" ] && kill -KILL $running 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $1"
    shift
    for f in "$@"; do echo "--- $f"; cat "$f"; done
    exit 1
}
# waits up to 10 s until the command succeeds
await() {
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}
# start <data folder> <stderr file>: the program in the background; its id in PID
start() {
    env XDG_DATA_HOME="$1" "$PROGRAM" 2>"$2" &
    PID=$!
}
RUNNING="is already running with the data folder"

DATA="$WORK/data"
FOLDER="$DATA/VornakSystems"
PREFS="$FOLDER/VKQ Pexarin ACARS Prefs"
mkdir -p "$FOLDER"
# What a preferences write cut off by SIGKILL leaves, and a name that only looks like it.
echo cut >"$PREFS.vkq-new-k3x9"
echo mine >"$PREFS.0k3x9"
echo mine >"$PREFS.bak123"  # the plain form of earlier versions, a user's copy's name too

# The first copy: running once it has made its marker file.
start "$DATA" "$WORK/err1"
FIRST=$PID
await test -f "$FOLDER/temp" || fail "the first copy did not start" "$WORK/err1"
[ ! -e "$PREFS.vkq-new-k3x9" ] || fail "the new file of a write cut off was not removed" "$WORK/err1"
[ -f "$PREFS.0k3x9" ] || fail "a file of another name was removed" "$WORK/err1"
grep -q "Removed 1 unfinished preferences files left by an earlier run in $FOLDER" "$WORK/err1" ||
    fail "the removal was not said" "$WORK/err1"
[ -f "$PREFS.bak123" ] || fail "a copy of the user's was removed" "$WORK/err1"
grep -qF "$PREFS.bak123 is left alone" "$WORK/err1" || fail "a file left alone was not named" "$WORK/err1"
echo cut >"$PREFS.vkq-new-k3xa"

# The second: says so, waits at its box, writes nothing, ends with 1.
start "$DATA" "$WORK/err2"
SECOND=$PID
await grep -q "$RUNNING $FOLDER\." "$WORK/err2" || fail "the second copy said nothing" "$WORK/err2"
sleep 0.5
kill -0 "$SECOND" 2>/dev/null || fail "the second copy ended without waiting at its message box" "$WORK/err2"
kill -TERM "$SECOND"
wait "$SECOND"
status=$?
[ "$status" = 1 ] || fail "the second copy ended with $status" "$WORK/err2"
kill -0 "$FIRST" 2>/dev/null || fail "the first copy ended" "$WORK/err1"
[ ! -e "$PREFS" ] || fail "preferences written while only the second copy ended"
! grep -q "$RUNNING" "$WORK/err1" || fail "the first copy was told" "$WORK/err1"
[ -f "$PREFS.vkq-new-k3xa" ] || fail "a copy that was kept out removed a file"

# second_refused <data folder> <stderr file> <what>: a start that is kept out
second_refused() {
    start "$1" "$2"
    local pid=$PID
    await grep -q "$RUNNING" "$2" || fail "$3: the second copy ran" "$2"
    kill -TERM "$pid"
    wait "$pid"
    local status=$?
    [ "$status" = 1 ] || fail "$3: the second copy ended with $status" "$2"
}
# locked <file>: another process holds an flock on it
locked() { [ -f "$1" ] && ! flock -n "$1" true; }

# The lock file deleted while the first copy runs, then the whole data folder:
# a second start is kept out each time, and the first locks a new file.
LOCK="$FOLDER/VKQ Pexarin ACARS.lock"
rm "$LOCK"
second_refused "$DATA" "$WORK/err2b" "lock file deleted"
await locked "$LOCK" || fail "the first copy did not make and lock its file again" "$WORK/err1"
rm -rf "$FOLDER"
second_refused "$DATA" "$WORK/err2c" "data folder deleted"
await locked "$LOCK" || fail "the first copy did not lock a file in the folder made again" "$WORK/err1"
kill -0 "$FIRST" 2>/dev/null || fail "the first copy ended" "$WORK/err1"

# A crash leaves the lock file but no lock: the next start runs, and saves its
# settings at quit.
kill -KILL "$FIRST"
wait "$FIRST" 2>/dev/null
[ -f "$LOCK" ] || fail "no lock file"
rm -f "$FOLDER/temp"
echo cut >"$PREFS.vkq-new-k3xb"
start "$DATA" "$WORK/err3"
THIRD=$PID
await test -f "$FOLDER/temp" || fail "no start after the first copy was killed" "$WORK/err3"
[ ! -e "$PREFS.vkq-new-k3xb" ] || fail "the start after a crash did not remove the new file of a write cut off" "$WORK/err3"
! grep -q "$RUNNING" "$WORK/err3" || fail "a killed copy still blocks a start" "$WORK/err3"
kill -TERM "$THIRD"
wait "$THIRD" || fail "exit status $? after the start that follows a crash" "$WORK/err3"
[ -s "$PREFS" ] || fail "no preferences written at quit" "$WORK/err3"

# A data folder that cannot be written. Inside a private mount namespace, the
# folder of a fresh data home (no lock file) and the folder above (with the
# lock file of the runs above) are mounted read-only.
mkdir -p "$WORK/fresh/VornakSystems"
if unshare -m true 2>/dev/null; then
    unshare -m bash -s "$PROGRAM" "$WORK" <<'EOF' || exit 1
set -uo pipefail
PROGRAM="$1" WORK="$2"
trap 'running=$(jobs -p); [ -n "$running" ] && kill -KILL $running 2>/dev/null; wait 2>/dev/null' EXIT
RUNNING="is already running with the data folder"
await() {
    for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done
    return 1
}
fail() { echo "FAIL: $1"; [ -n "${2:-}" ] && cat "$2"; exit 1; }

# One folder by two paths: the lock file keeps the second copy out, also once
# it was deleted and made again by the first.
mkdir -p "$WORK/shared" "$WORK/alias"
mount --bind "$WORK/shared" "$WORK/alias" || exit 1
env XDG_DATA_HOME="$WORK/shared" "$PROGRAM" 2>"$WORK/err7" &
first=$!
await test -f "$WORK/shared/VornakSystems/temp" || fail "the copy on a shared folder did not start" "$WORK/err7"
rm "$WORK/shared/VornakSystems/VKQ Pexarin ACARS.lock"
await test -f "$WORK/shared/VornakSystems/VKQ Pexarin ACARS.lock" || fail "the lock file was not made again" "$WORK/err7"
env XDG_DATA_HOME="$WORK/alias" "$PROGRAM" 2>"$WORK/err8" &
second=$!
await grep -q "$RUNNING $WORK/alias/VornakSystems\." "$WORK/err8" || fail "a copy by another path ran" "$WORK/err8"
kill -TERM "$second"
wait "$second"
[ $? = 1 ] || fail "the copy by another path did not end with 1" "$WORK/err8"
kill -TERM "$first"
wait "$first" || fail "exit status $? of the copy on a shared folder" "$WORK/err7"

mount --bind -o ro "$WORK/fresh/VornakSystems" "$WORK/fresh/VornakSystems" || exit 1
mount --bind -o ro "$WORK/data/VornakSystems" "$WORK/data/VornakSystems" || exit 1
pids=()

# No lock file and none can be made: the program starts, says why, and the
# folder's name still keeps a second copy out.
env XDG_DATA_HOME="$WORK/fresh" "$PROGRAM" 2>"$WORK/err4" &
pids+=($!)
await grep -q "Could not make the lock file $WORK/fresh/VornakSystems/VKQ Pexarin ACARS.lock (Read-only file system)" "$WORK/err4" ||
    fail "a read-only data folder without a lock file: no reason given" "$WORK/err4"
sleep 1
kill -0 "${pids[0]}" 2>/dev/null || fail "a read-only data folder stopped the start" "$WORK/err4"
env XDG_DATA_HOME="$WORK/fresh" "$PROGRAM" 2>"$WORK/err9" &
await grep -q "$RUNNING" "$WORK/err9" || fail "a second copy on a read-only data folder without a lock file ran" "$WORK/err9"
kill -TERM $!
wait $!
[ $? = 1 ] || fail "the second copy on a read-only data folder without a lock file did not end with 1" "$WORK/err9"
kill -TERM "${pids[0]}"
wait "${pids[0]}" || fail "exit status $? on a read-only data folder" "$WORK/err4"

# The lock file of an earlier run: locked through it, a second copy is kept out.
env XDG_DATA_HOME="$WORK/data" "$PROGRAM" 2>"$WORK/err5" &
pids+=($!)
sleep 1
kill -0 "${pids[1]}" 2>/dev/null || fail "a read-only data folder with a lock file stopped the start" "$WORK/err5"
! grep -q "Could not lock" "$WORK/err5" || fail "the lock file of an earlier run was not used" "$WORK/err5"
env XDG_DATA_HOME="$WORK/data" "$PROGRAM" 2>"$WORK/err6" &
pids+=($!)
await grep -q "$RUNNING" "$WORK/err6" || fail "a second copy on a read-only data folder ran" "$WORK/err6"
kill -TERM "${pids[2]}" "${pids[1]}"
wait "${pids[2]}"
[ $? = 1 ] || fail "the second copy on a read-only data folder did not end with 1" "$WORK/err6"
wait "${pids[1]}" || fail "exit status $? on a read-only data folder with a lock file" "$WORK/err5"
EOF
else
    echo "no private mount namespace: the read-only data folder is not checked"
fi
echo "ok"
