#!/usr/bin/env bash
# Journey: the touch pad opened from the label at the foot of the remote shows
# the television's pointer, moves it with the mouse, clicks, switches drag mode
# on with a double click, and closes on a right click.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.74.1
tv_start tv1 $TV1 765432
profiles $TV1 765432 127.0.74.2 000000
PAD="Brisvane - Mouse Area"

remote_start
expect_since tv1 0 "hello 765432"

# settle NAME: waits until the simulator has had no request for half a second.
settle() {
  local last=-1 now
  for _ in $(seq 1 100); do
    now=$(tv_count "$1")
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.5
  done
  fail "$1 keeps receiving requests"
}

step "a click on the label opens the pad, which shows the television's pointer"
click MouseLabel
wait_until 15 "the mouse area" have_window "$PAD"
expect_since tv1 1 "CursorVisible true"
wait_tv tv1 visible yes
locate TFormBrisvane   # the pad lies exactly over the remote

step "moving the mouse moves the television's pointer by as much"
xdotool mousemove $(( CLIENT_X + 60 )) $(( CLIENT_Y + 560 ))
settle tv1
x0=$(tv_get tv1 pointer_x) y0=$(tv_get tv1 pointer_y)
for i in 1 2 3 4 5 6; do
  xdotool mousemove_relative -- 7 -4
  sleep 0.05
done
wait_tv tv1 pointer_x $(( x0 + 42 ))
wait_tv tv1 pointer_y $(( y0 - 24 ))
settle tv1
# Read first, then filtered: a pipeline into grep -q under pipefail fails when
# grep stops reading early, and that would pass for "no other request".
since=$(tv_since tv1 2)
others=$(grep -v '^HandleTouchMove ' <<<"$since") || [ $? = 1 ] || fail "cannot read what tv1 received"
[ -z "$others" ] || fail "requests other than moves: $(sort -u <<<"$others")"

step "a click clicks after its pause"
n=$(tv_count tv1)
xdotool click 1
wait_tv tv1 clicks 1
expect_since tv1 "$n" "HandleTouchClick"

step "a double click switches drag mode on, without a click"
settle tv1
n=$(tv_count tv1)
xdotool click --repeat 2 --delay 80 1
wait_tv tv1 drag on
expect_since tv1 "$n" "DragMode true"
[ "$(tv_get tv1 clicks)" = 1 ] || fail "the double click also clicked"

step "a right click closes the pad; then Escape closes the program"
xdotool click 3
wait_until 15 "the mouse area to close" no_window "$PAD"
hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
say "passed"
