#!/usr/bin/env bash
# tests/run/desktop.sh: scripts/run as a user at a Linux desktop meets it. An
# Xvfb of this script's own stands in for the desktop's X server (DISPLAY points
# at it); the remote must open there, as a window of that display, and answer
# clicks, its touch pad and Escape made there with X input. Then
# `scripts/run --headless` must keep to a private display and leave the desktop
# alone. Each set's screen must be a page reachable from the desktop's side
# of the namespace at the address scripts/run prints, and follow the remote;
# with --headless, pictures of the screens must be kept beside the remote's.
# A remote that ends with an error (a crash at exit) fails the check. The
# commands reach scripts/run through its terminal input.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"
answer_help "$@"
source "$BRISVANE_ROOT/scripts/lib/remote.sh"
cd "$BRISVANE_ROOT"

# The desktop's X server runs in a network namespace of this check's own, so that
# its abstract socket is private: clients here and in scripts/run's namespace
# reach it only through its socket file, and no other X server on the machine
# answers for its display number.
enter_sandbox -- "$@"

work=$(mktemp -d /tmp/brisvane-run-desktop.XXXXXX)
xvfb_pid="" run_pid=""
cleanup() {
  local rc=$?
  set +e
  exec 3>&- 2>/dev/null
  [ -n "$run_pid" ] && kill -INT "$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ "$rc" != 0 ]; then echo "== scripts/run said:"; tail -n 30 "$work/run.log"; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { printf '[run-desktop] %s\n' "$*"; }
fail() { say "FAILED: $*"; exit 1; }
# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
  local seconds=$1 what=$2; shift 2
  local deadline=$(( $(date +%s) + seconds ))
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "waited ${seconds} s for: $what"
    [ -z "$run_pid" ] || kill -0 "$run_pid" 2>/dev/null || fail "scripts/run ended while waiting for: $what"
    sleep 0.1
  done
}

# "The user's desktop": an X server on a socket file, like a desktop session's.
# Its number is one whose socket file nothing holds: a Wine session
# (scripts/with-wine) takes display 0 in a namespace of its own but binds the
# socket file /tmp/.X11-unix/X0 that every namespace shares, so a desktop on 0
# would lose its file to any Wine session started meanwhile.
number=50
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$(( number + 1 )); done
desktop=":$number"
Xvfb "$desktop" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
answers() { DISPLAY=$desktop xdpyinfo >/dev/null 2>&1; }
wait_until 10 "the desktop's X server" answers

on_desktop() { DISPLAY=$desktop "$@"; }
window() { on_desktop x_window "$1"; }
has_window() { [ -n "$(window "$1")" ]; }
no_window() { [ -z "$(window "$1")" ]; }
state() { sed -n "s/^$2=//p" "build/run/$1.state" 2>/dev/null; }
state_is() { [ "$(state "$1" "$2")" = "$3" ]; }
# page_fetch PORT PATH: what 127.0.0.1:PORT answers to a GET of PATH, from
# here (outside scripts/run's namespace).
page_fetch() {
  local fd
  exec {fd}<>"/dev/tcp/127.0.0.1/$1" || return 1
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' "$2" >&"$fd"
  timeout 5 cat <&"$fd"
  exec {fd}>&-
}
# page_port N: the port of TV N's page, as scripts/run printed it.
page_port() { sed -n "s#.*TV $1's screen: http://127\.0\.0\.1:\([0-9]*\)/.*#\1#p" "$work/run.log" | head -n1; }
page_shows() { page_fetch "$1" /state.json 2>/dev/null | grep -q "$2"; }
ended() { ! kill -0 "$1" 2>/dev/null; }

# start_run [OPTIONS]: scripts/run with this desktop in DISPLAY, commands from fd 3.
# Started as from a user's shell, it enters a network namespace of its own.
start_run() {
  rm -f "$work/commands"; mkfifo "$work/commands"
  env -u BRISVANE_NETNS DISPLAY="$desktop" scripts/run "$@" <"$work/commands" >"$work/run.log" 2>&1 &
  run_pid=$!
  exec 3>"$work/commands"
}
finish_run() {
  exec 3>&-
  local pid=$run_pid rc=0
  run_pid=""
  wait_until 30 "scripts/run to end" ended "$pid"
  wait "$pid" || rc=$?
  [ "$rc" = 0 ] || fail "scripts/run ended with $rc"
}

say "the remote on the desktop $desktop"
start_run
wait_until 300 "the remote's window on the desktop" has_window '^Brisvane$'
wait_until 30 "TV 1 paired at start" state_is tv1 requests 1
echo "Vol+" >&3
wait_until 15 "Vol+ clicked on the desktop" state_is tv1 volume 11

say "each set's screen, as a page on the desktop's loopback"
port1=$(page_port 1) port2=$(page_port 2)
[ -n "$port1" ] && [ -n "$port2" ] || fail "scripts/run printed no address of the screens' pages"
wait_until 15 "TV 1's page to show the volume" page_shows "$port1" '"volume":11,'
page_fetch "$port1" / | grep -q '<title>Living room - tvsim</title>' || fail "TV 1's address serves no page"
page_shows "$port2" '"name":"Bedroom",' || fail "TV 2's page is not TV 2's"
echo "TV2" >&3
wait_until 15 "TV 2 chosen" state_is tv2 requests 1
echo "Vol-" >&3
wait_until 15 "Vol- sent to TV 2" state_is tv2 volume 9

say "the touch pad on the desktop"
echo "pad" >&3
wait_until 15 "the touch pad's window on the desktop" has_window 'Mouse Area'
wait_until 15 "TV 2 shows its pointer" state_is tv2 visible yes
on_desktop x_geometry "$(window 'Mouse Area')" || fail "no geometry of the touch pad's window"
on_desktop xdotool mousemove $(( X_LEFT + X_WIDTH / 2 )) $(( X_TOP + X_HEIGHT / 2 ))
# Settled: no request for half a second after the move onto the pad.
settled() { local n; n=$(state tv2 requests); sleep 0.5; [ "$(state tv2 requests)" = "$n" ]; }
wait_until 15 "the pad to settle" settled
x0=$(state tv2 pointer_x) y0=$(state tv2 pointer_y)
on_desktop xdotool mousemove_relative -- 30 20
wait_until 15 "the television's pointer to follow (x)" state_is tv2 pointer_x $(( x0 + 30 ))
wait_until 15 "the television's pointer to follow (y)" state_is tv2 pointer_y $(( y0 + 20 ))
on_desktop xdotool click 3
wait_until 15 "a right click to close the pad" no_window 'Mouse Area'

echo "key Escape" >&3
wait_until 15 "Escape to close the remote" no_window '^Brisvane$'
finish_run
grep -q 'the remote runs on your display' "$work/run.log" || fail "scripts/run did not say it uses the desktop"

say "--headless keeps to a private display"
start_run --headless
wait_until 300 "the remote's picture" test -s build/run/remote.png
wait_until 30 "TV 1 paired at start" state_is tv1 requests 1
no_window '^Brisvane$' || fail "--headless put the remote on the desktop"
echo "Vol+" >&3
wait_until 15 "Vol+ on the private display" state_is tv1 volume 11
picture_after() { [ -s "build/run/tv$1.png" ] && [ "$(cat "build/run/tv$1.png.requests" 2>/dev/null)" = "$2" ]; }
wait_until 60 "the picture of TV 1's screen after Vol+" picture_after 1 "$(state tv1 requests)"
wait_until 60 "the picture of TV 2's screen" picture_after 2 0
echo "key Escape" >&3
finish_run
grep -q 'virtual display' "$work/run.log" || fail "scripts/run --headless did not say it uses a private display"
say "passed"
