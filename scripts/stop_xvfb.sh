# stop_xvfb PID: ends an X server started by the sourcing shell and waits until it is gone (at most
# 5 s, then it is killed), so a check started next never meets a server still on its way out,
# holding display numbers and sockets the new one may have picked.
stop_xvfb() {
  local server=$1 reaper
  kill "$server" 2>/dev/null || true
  (sleep 5; kill -9 "$server") >/dev/null 2>&1 &
  reaper=$!
  wait "$server" 2>/dev/null || true
  kill "$reaper" 2>/dev/null || true
}
