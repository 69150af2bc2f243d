#!/usr/bin/env bash
# Runs a command against a private Xvfb display. No window manager runs there, so the
# window-manager atoms that JUCE only looks up (and would otherwise use as None, an X
# BadAtom error) are interned first; -noreset keeps them after xprop disconnects.
set -euo pipefail

# No MIT-SHM: under load the server now and then refused a client's shared-memory segment
# (BadAccess on X_ShmAttach), which ends a JUCE program; without it JUCE draws with XPutImage.
# XVFB_SHARED_MEMORY=1 keeps it, as a desktop's X server has it (the editor's cost benchmark).
shared_memory=(-extension MIT-SHM)
[ "${XVFB_SHARED_MEMORY:-0}" = 1 ] && shared_memory=()

# The server picks a free display itself and says which (-displayfd): a number picked here
# could be one another session already serves, whose end would then take our client down.
display_file="$(mktemp)"
if [ -n "${XVFB_DISPLAY:-}" ]; then
    Xvfb ":$XVFB_DISPLAY" -screen 0 1920x1200x24 -noreset -nolisten tcp "${shared_memory[@]}" >/dev/null 2>&1 &
    echo "$XVFB_DISPLAY" >"$display_file"
else
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -noreset -nolisten tcp "${shared_memory[@]}" 3>"$display_file" >/dev/null 2>&1 &
fi
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
done
display_number="$(head -n 1 "$display_file")"
[ -n "$display_number" ] || { echo "xvfb-session: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"

for _ in $(seq 50); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
done

for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_DIALOG _NET_WM_WINDOW_TYPE_MENU \
            _NET_WM_WINDOW_TYPE_TOOLTIP _NET_WM_WINDOW_TYPE_COMBO _NET_WM_WINDOW_TYPE_POPUP_MENU \
            _NET_WM_WINDOW_TYPE_DROPDOWN_MENU _NET_WM_WINDOW_TYPE_DND _NET_WM_WINDOW_TYPE_NOTIFICATION \
            _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_ABOVE _NET_WM_STATE_MODAL \
            _NET_WM_STATE_SKIP_TASKBAR _NET_FRAME_EXTENTS _NET_WORKAREA _MOTIF_WM_HINTS _WIN_HINTS \
            KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_MOVE \
            _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE \
            _NET_WM_ICON _NET_WM_NAME; do
    xprop -root -f "$atom" 8s -set "$atom" interned >/dev/null
done

"$@"
