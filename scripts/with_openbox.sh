#!/usr/bin/env bash
# with_openbox.sh COMMAND...: runs the command on the X server of DISPLAY with Debian's openbox as
# window manager (frames, stacking and focus as on a desktop), and stops openbox afterwards.
set -euo pipefail
command -v openbox >/dev/null || { echo "no openbox (scripts/setup.sh installs it)" >&2; exit 1; }
config=$(mktemp -d)
XDG_CONFIG_HOME="$config" openbox --sm-disable >"$config/openbox.log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; rm -rf "$config"' EXIT
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm" 2>/dev/null || { cat "$config/openbox.log" >&2; exit 1; }
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { echo "openbox did not take the display" >&2; exit 1; }
"$@"
