#!/usr/bin/env bash
# Starts the program again and again on a private X server under openbox, each
# time as a user who quit with every reopenable window open, and checks each
# start from outside: every window is mapped and managed by the window manager
# (WM_STATE Normal), and the main window stands above the program's other
# windows and has the focus. Each start is then ended with SIGTERM.
#   tools/startup-under-wm.sh <vornak-acars> <write_reopen_prefs> [starts, 50 by default]
# Both programs are in the build's bin folder. CI runs 50 starts; ctest a few.
# Ends with 77 (skipped) when Xvfb, openbox, xprop, xwininfo or xdotool is missing.
set -uo pipefail
PROGRAM="$1"
WRITE_PREFS="$2"
STARTS="${3:-50}"
# A window that has not appeared after this many seconds never will: the check
# waits for what it expects and fails only when it does not come at all.
PATIENCE=30

for tool in Xvfb openbox xprop xwininfo xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

WORK=$(mktemp -d)
XVFB_PID="" WM_PID="" APP_PID=""
cleanup() {
    for pid in $APP_PID $WM_PID $XVFB_PID; do kill "$pid" 2>/dev/null; done
    for pid in $APP_PID $WM_PID $XVFB_PID; do wait "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# waits until the command succeeds; false when PATIENCE seconds have passed
await() {
    local deadline=$((SECONDS + PATIENCE))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# The X server picks a free display and names it; it is used once it answers.
# Under load (other X servers starting beside it) a server may name a display
# and still fail, or the window manager may find no display yet: each is
# started again, a few times, before the check gives up.
display_answers() { xdotool getdisplaygeometry >/dev/null 2>&1; }
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# A server or window manager that failed has ended: no need to wait for it.
named_or_gone() { test -s "$WORK/display" || ! kill -0 "$XVFB_PID" 2>/dev/null; }
answers_or_gone() { display_answers || ! kill -0 "$XVFB_PID" 2>/dev/null; }
wm_ready_or_gone() { wm_ready || ! kill -0 "$WM_PID" 2>/dev/null; }
start_x() {
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    await named_or_gone && test -s "$WORK/display" || return 1
    export DISPLAY=":$(head -n1 "$WORK/display")"
    await answers_or_gone && display_answers
}
start_wm() {
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    await wm_ready_or_gone && wm_ready
}
stop() {
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_DATA_HOME
for ((attempt = 1; ; attempt++)); do
    if start_x; then
        start_wm && break
        echo "attempt $attempt: openbox did not start on $DISPLAY"; cat "$WORK/openbox.log"
        stop "$WM_PID"
    else
        echo "attempt $attempt: Xvfb did not start or its display did not answer"; cat "$WORK/xvfb.log"
    fi
    WM_PID=""
    stop "$XVFB_PID"
    XVFB_PID=""
    ((attempt < 3)) || { echo "no X server with openbox after $attempt attempts"; exit 1; }
done

# The preferences of a user who quit with every window that reopens open; the
# writer prints how many windows such a start shows (the main window and every
# row of the window table, core/AppWindows.h, with a reopen flag).
mkdir -p "$WORK/template"
WINDOWS=$(HOME="$WORK/template" "$WRITE_PREFS") || { echo "could not write the preferences"; exit 1; }
[[ $WINDOWS =~ ^[1-9][0-9]*$ ]] || { echo "the preferences writer printed no window count: '$WINDOWS'"; exit 1; }
echo "each start shows $WINDOWS windows"

# The program's windows that the window manager manages and that are on the
# screen, bottom to top.
shown_windows() {
    local visible w
    visible=" $(xdotool search --all --onlyvisible --pid "$APP_PID" --name . 2>/dev/null | tr '\n' ' ') "
    for w in $(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | grep -o '0x[0-9a-f]*'); do
        [[ $visible == *" $((w)) "* ]] && echo "$((w))"
    done
}
# The main window: "Vornak Tessarene ACARS" until its first tick, then "Vornak
# Pexarin ACARS " with its blank (a message box carries the name without it, and
# Qt's hidden leader window is called "vornak-acars").
main_window() {
    xdotool search --all --pid "$APP_PID" --name '^Vornak (Tessarene ACARS|Pexarin ACARS )$' 2>/dev/null | head -n1
}
all_shown() {
    local n
    n=$(shown_windows | wc -l)
    ((n == WINDOWS)) || return 1
    xprop -id "$(main_window)" WM_STATE 2>/dev/null | grep -q "window state: Normal"
}
main_in_front() {
    local main top active
    main=$(main_window)
    top=$(shown_windows | tail -n1)
    active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -o '0x[0-9a-f]*')
    [[ -n $main && -n $active ]] && ((main == top && main == active))
}
describe() {
    local w
    echo "  the program's windows, bottom to top of the window manager's list:"
    for w in $(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | grep -o '0x[0-9a-f]*'); do
        xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $APP_PID\$" || continue
        echo "    $w$(xprop -id "$w" WM_NAME | cut -d= -f2)"
    done
    w=$(main_window)
    if [[ -n $w ]]; then
        echo "  main window $(printf '0x%x' "$w"): $(xwininfo -id "$w" | grep 'Map State' | tr -s ' ')," \
            "$(xprop -id "$w" WM_STATE 2>/dev/null | grep -E 'state:|not found' | tr -s ' ')"
    else
        echo "  no main window"
    fi
    echo "  active window: $(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | cut -d# -f2)"
}

shown=0 in_front=0
for ((i = 1; i <= STARTS; i++)); do
    home="$WORK/home$i"
    cp -r "$WORK/template" "$home"
    HOME="$home" "$PROGRAM" 2>"$WORK/err$i" &
    APP_PID=$!
    if await all_shown; then
        shown=$((shown + 1))
        if await main_in_front; then
            in_front=$((in_front + 1))
        else
            echo "start $i: the main window is not in front with the focus"
            describe
        fi
    else
        echo "start $i: not every window was shown"
        describe
    fi
    kill -TERM "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
    APP_PID=""
    rm -rf "$home"
done

echo "$STARTS starts: main window shown $shown times, in front with the focus $in_front times"
((shown == STARTS && in_front == STARTS))
