#!/usr/bin/env bash
# Settings saved at quit on a disk that refuses them: the program still ends
# normally, says why on standard error, and the file saved before stays whole,
# with nothing left beside it. Checked under a file-size limit (a limit the
# program did not ignore would end it with SIGXFSZ, status 153) and, where the
# system allows a private mount namespace, on a small file system filled to the
# last byte.
#   app_settings_full_disk.sh <path to vornak-acars>
set -uo pipefail
PROGRAM="$1"
STEP="${2:-}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

fail() {
    echo "FAIL: $1"
    shift
    for f in "$@"; do echo "--- $f"; cat "$f"; done
    exit 1
}
await() {  # waits up to 10 s until the command succeeds
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}
# quit_once <data home> <stderr file> <file-size limit in kB or ""> <command run once it runs>:
# starts the program, runs the command, ends the program with SIGTERM; its exit status in STATUS.
quit_once() {
    rm -f "$1/VornakSystems/temp"  # made again once the program runs
    (
        [ -n "$3" ] && ulimit -f "$3"
        exec env XDG_DATA_HOME="$1" "$PROGRAM"
    ) 2>"$2" &
    local pid=$!
    await test -f "$1/VornakSystems/temp" || fail "the program did not start" "$2"
    sleep 0.5
    eval "$4"
    kill -TERM "$pid" 2>/dev/null || fail "the program ended by itself" "$2"
    wait "$pid"
    STATUS=$?
}
# refused <data home> <stderr file> <reason> <what>: the save at quit failed, was said, and lost nothing
refused() {
    local folder="$1/VornakSystems"
    local prefs="$folder/VKQ Pexarin ACARS Prefs"
    [ "$STATUS" = 0 ] || fail "$4: exit status $STATUS" "$2"
    grep -qF "Could not write the preferences file $prefs: $3" "$2" || fail "$4: the reason was not said" "$2"
    cmp -s "$prefs" "$SAVED" || fail "$4: the saved preferences changed ($(stat -c %s "$prefs") bytes)"
    local left
    left=$(cd "$folder" && ls -A | grep -v -x -e temp -e "VKQ Pexarin ACARS.lock" -e "VKQ Pexarin ACARS Prefs")
    [ -z "$left" ] || fail "$4: left in the data folder: $left"
}

if [ "$STEP" = small-disk ]; then
    # Inside a private mount namespace: a 64 kB file system as the data home.
    WORK="$3"
    mount -t tmpfs -o size=64k tmpfs "$WORK/small" || exit 77
    SAVED="$WORK/saved-small"
    quit_once "$WORK/small" "$WORK/err-small1" "" true
    [ "$STATUS" = 0 ] || fail "exit status $STATUS on a small file system" "$WORK/err-small1"
    cp "$WORK/small/VornakSystems/VKQ Pexarin ACARS Prefs" "$SAVED"
    quit_once "$WORK/small" "$WORK/err-small2" "" 'dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null; dd if=/dev/zero of="$1/filler2" bs=1 2>/dev/null'
    refused "$WORK/small" "$WORK/err-small2" "No space left on device" "a full disk"
    exit 0
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SAVED="$WORK/saved"

# A file-size limit below the preferences file's size (2,693 bytes).
quit_once "$WORK/data" "$WORK/err1" "" true
[ "$STATUS" = 0 ] || fail "exit status $STATUS" "$WORK/err1"
cp "$WORK/data/VornakSystems/VKQ Pexarin ACARS Prefs" "$SAVED"
quit_once "$WORK/data" "$WORK/err2" 2 true
refused "$WORK/data" "$WORK/err2" "File too large" "a file-size limit"

# A full disk, where a private mount namespace can be had (as root, or as the
# root of a user namespace).
mkdir -p "$WORK/small"
if [ "$(id -u)" = 0 ]; then namespace=(unshare -m); else namespace=(unshare -Urm); fi
if "${namespace[@]}" true 2>/dev/null; then
    "${namespace[@]}" bash "$0" "$PROGRAM" small-disk "$WORK"
    status=$?
    if [ "$status" = 77 ]; then
        echo "no small file system can be mounted: the full disk is not checked"
    elif [ "$status" != 0 ]; then
        exit 1
    fi
else
    echo "no private mount namespace: the full disk is not checked"
fi
echo "ok"
