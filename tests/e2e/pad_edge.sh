#!/usr/bin/env bash
# Journey: the remote dragged by its title bar partly past the desktop's left
# edge. The touch pad still covers it exactly; while it is active the pointer
# is confined to the part of the pad on the desktop (the system trims the
# rectangle asked for); and whichever way the pad is left (Escape, a right
# click, a close from outside) the pointer is free on the whole desktop again,
# as another process reads it.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.77.1
tv_start tv1 $TV1 606060
profiles $TV1 606060 127.0.77.2 000000
PAD="Brisvane - Mouse Area"

remote_start
expect_since tv1 0 "hello 606060"
read -r DESKTOP_W DESKTOP_H <<<"$(xdotool getdisplaygeometry)"
DESKTOP_RECT="0,0,$DESKTOP_W,$DESKTOP_H"

step "the remote dragged by its title bar until 60 pixels of it are past the left edge"
grab_x=$(( OUTER_X + OUTER_W / 2 )) grab_y=$(( CLIENT_Y - 8 ))   # on the title bar, clear of its buttons
xdotool mousemove "$grab_x" "$grab_y" mousedown 1
for step_x in 40 80 120 160 200; do   # in steps, as a hand drags
  xdotool mousemove $(( grab_x - step_x * (OUTER_X + 60) / 200 )) "$grab_y"
  sleep 0.1
done
xdotool mouseup 1
dragged() { locate TFormBrisvane && [ "$OUTER_X" = -60 ]; }
wait_until 15 "the remote at x -60 (at $OUTER_X)" dragged
[ "$CLIENT_X" -lt 0 ] || fail "the client area starts at $CLIENT_X, on the desktop"

# pad_rect: the pad's outer rectangle, "left,top,right,bottom"; on_desktop: that
# rectangle as the system keeps the pointer in it, trimmed to the desktop.
pad_rect() { echo "$OUTER_X,$OUTER_Y,$(( OUTER_X + OUTER_W )),$(( OUTER_Y + OUTER_H ))"; }
trimmed() {
  local l t r b
  IFS=, read -r l t r b <<<"$1"
  echo "$(( l < 0 ? 0 : l )),$(( t < 0 ? 0 : t )),$(( r > DESKTOP_W ? DESKTOP_W : r )),$(( b > DESKTOP_H ? DESKTOP_H : b ))"
}
clip_is() { [ "$(probe clip)" = "$1" ]; }
MAIN_RECT=$(pad_rect)
open_pad() {
  locate TFormBrisvane
  click MouseLabel
  wait_until 15 "the mouse area" have_window "$PAD"
  locate_window "$PAD"
  [ "$(pad_rect)" = "$MAIN_RECT" ] || fail "the pad stands at $(pad_rect), the remote at $MAIN_RECT"
  wait_until 15 "the pointer confined to the pad's part on the desktop, $(trimmed "$MAIN_RECT") (now $(probe clip))" \
    clip_is "$(trimmed "$MAIN_RECT")"
}
expect_free() { wait_until 15 "the pointer free on the whole desktop (now $(probe clip))" clip_is "$DESKTOP_RECT"; }
closed() { wait_until 15 "the mouse area to close" no_window "$PAD"; }

step "the pad opens over the remote and confines the pointer"
open_pad
expect_next tv1 1 "CursorVisible true"

step "a stroke far right wraps at the pad's right edge, onto the desktop's edge"
n=$(tv_count tv1)
xdotool mousemove $(( OUTER_X + OUTER_W / 2 + 20 )) $(( OUTER_Y + OUTER_H / 2 ))
xdotool mousemove $(( OUTER_X + OUTER_W + 300 )) $(( OUTER_Y + OUTER_H / 2 ))
settle tv1
eval "$(xdotool getmouselocation --shell)"
[ "$X" -lt $(( OUTER_X + OUTER_W / 2 )) ] || fail "the pointer was not wrapped, it is at $X,$Y"

step "Escape closes the pad and frees the pointer"
keys Escape
closed
expect_free

step "a right click closes the pad and frees the pointer"
open_pad
xdotool mousemove $(( OUTER_X + OUTER_W - 20 )) $(( OUTER_Y + OUTER_H - 60 )) click 3
closed
expect_free

step "a close from outside frees the pointer"
open_pad
probe close "$PAD" >/dev/null || fail "cannot ask the pad to close"
closed
expect_free

step "the remote stays where it was dragged, and Escape closes it"
locate TFormBrisvane
[ "$(pad_rect)" = "$MAIN_RECT" ] || fail "the remote moved to $(pad_rect)"
hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
say "passed"
