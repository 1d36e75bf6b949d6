#!/usr/bin/env bash
# Runs a command with an X server of its own (Xvfb, 1280 x 1024, 24 bits),
# for window tests that run side by side: each test's window is then alone
# on its screen, where no other test's window can cover it or take the
# keyboard focus. Xvfb picks a free display and says which (-displayfd), so
# parallel starts cannot collide.
set -u
work="$(mktemp -d "${TMPDIR:-/tmp}/vedu-display.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
if ! read -r -t 30 number <"$work/display"; then
  echo "own-display: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
export DISPLAY=":$number"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
