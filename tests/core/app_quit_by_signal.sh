#!/usr/bin/env bash
# Starts the program with an empty home folder, ends it with SIGTERM and checks
# that it made its folder and marker file and wrote the default preferences.
# A second run uses a copy of the program with no decoding library beside it.
#   app_quit_by_signal.sh <path to vornak-acars> [1 when the program has a library binding]
set -euo pipefail
PROGRAM="$1"
HAS_BINDING="${2:-0}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

run_once() {  # <program> <home> <stderr file>
    local program="$1" home="$2" err="$3"
    mkdir -p "$home"
    env -u XDG_DATA_HOME HOME="$home" "$program" 2>"$err" &
    local pid=$!
    local folder="$home/.local/share/VornakSystems"
    for _ in $(seq 100); do
        [ -f "$folder/temp" ] && break
        sleep 0.1
    done
    sleep 0.5
    kill -0 "$pid" || { echo "program ended by itself"; cat "$err"; return 1; }
    kill -TERM "$pid"
    wait "$pid" || { echo "exit status $?"; cat "$err"; return 1; }
    # Every part of the program was wired (the start-up check names what was not).
    ! grep -q "^Not wired" "$err" || { cat "$err"; return 1; }
    [ "$(cat "$folder/temp")" = "temp" ] || { echo "marker file wrong"; return 1; }
    [ "$(od -An -c "$folder/temp" | tr -d ' ')" = 'temp\n' ] || { echo "marker line end wrong"; return 1; }
    local size
    size=$(stat -c %s "$folder/VKQ Pexarin ACARS Prefs")
    [ "$size" = 2693 ] || { echo "preferences file has $size bytes"; return 1; }
}

run_once "$PROGRAM" "$WORK/home1" "$WORK/err1"

# A FIFO at the preferences path holds up neither the start nor the quit: with
# no writer ever coming, the program still ends promptly on SIGTERM.
home3="$WORK/home3"
folder3="$home3/.local/share/VornakSystems"
mkdir -p "$folder3"
mkfifo "$folder3/VKQ Pexarin ACARS Prefs"
env -u XDG_DATA_HOME HOME="$home3" "$PROGRAM" 2>"$WORK/err3" &
pid=$!
for _ in $(seq 100); do  # the marker file is made once the program runs
    [ -f "$folder3/temp" ] && break
    sleep 0.1
done
sleep 0.5
kill -TERM "$pid" 2>/dev/null || { echo "program ended by itself with a FIFO for preferences"; cat "$WORK/err3"; exit 1; }
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "program still running 10 s after SIGTERM with a FIFO for preferences"
    exit 1
fi
wait "$pid" || { echo "exit status $? with a FIFO for preferences"; cat "$WORK/err3"; exit 1; }
[ -p "$folder3/VKQ Pexarin ACARS Prefs" ] || { echo "the FIFO was replaced"; exit 1; }

# Without its decoding library the program still starts, says so once (when it
# has a binding that could have loaded one) and saves its settings.
mkdir -p "$WORK/alone/bin"
cp "$PROGRAM" "$WORK/alone/bin/"
run_once "$WORK/alone/bin/$(basename "$PROGRAM")" "$WORK/home2" "$WORK/err2"
mentions=$(grep -ci "qorvlibtest" "$WORK/err2" || true)
expected=0
[ "$HAS_BINDING" = 1 ] && expected=1
[ "$mentions" = "$expected" ] || { echo "missing library reported $mentions times"; cat "$WORK/err2"; exit 1; }
echo "ok"
