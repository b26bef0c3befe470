# Sourced: start_xvfb starts a virtual display and exports DISPLAY, with its pid in xpid.
# Xvfb picks a free display itself and says which once it accepts connections, so runs side
# by side never race for one.
start_xvfb() {
  local fifo n=""
  fifo="$(mktemp -u)"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 & xpid=$!
  read -r -t 30 n <"$fifo" || true; rm -f "$fifo"
  [ -n "$n" ] || { echo "Xvfb non parte" >&2; kill "$xpid" 2>/dev/null; return 1; }
  export DISPLAY=":$n"
}
