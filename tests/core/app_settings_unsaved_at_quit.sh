#!/usr/bin/env bash
# Starts the program, removes its data folder while it runs, ends it with
# SIGTERM and checks that it still ends normally and says on standard error that
# the settings were not saved, with the system's reason.
#   app_settings_unsaved_at_quit.sh <path to vornak-acars>
set -euo pipefail
PROGRAM="$1"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

home="$WORK/home"
folder="$home/.local/share/VornakSystems"
mkdir -p "$home"
env -u XDG_DATA_HOME HOME="$home" "$PROGRAM" 2>"$WORK/err" &
pid=$!
for _ in $(seq 100); do  # the marker file is made once the program runs
    [ -f "$folder/temp" ] && break
    sleep 0.1
done
sleep 0.5
kill -0 "$pid" || { echo "program ended by itself"; cat "$WORK/err"; exit 1; }
rm -rf "$folder"
kill -TERM "$pid"
wait "$pid" || { echo "exit status $?"; cat "$WORK/err"; exit 1; }
grep -qF "Could not write the preferences file in $folder: No such file or directory" "$WORK/err" ||
    { echo "the lost settings were not said on standard error:"; cat "$WORK/err"; exit 1; }
echo "ok"
