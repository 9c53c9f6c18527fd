#!/usr/bin/env bash
# Journey: the touch pad opened from the label at the foot of the remote shows
# the television's pointer, moves it with the mouse, clicks, switches drag mode
# on with a double click, and closes on a right click. While it is active it
# confines the pointer to its rectangle, so that a stroke far past an edge
# stops there and wraps; it frees the pointer whenever it closes (right click,
# Escape, a close from outside) or another window comes in front, and confines
# it again when it is activated.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.74.1
tv_start tv1 $TV1 765432
profiles $TV1 765432 127.0.74.2 000000
PAD="Brisvane - Mouse Area"

remote_start
expect_since tv1 0 "hello 765432"

step "a click on the label opens the pad, which shows the television's pointer"
click MouseLabel
wait_until 15 "the mouse area" have_window "$PAD"
expect_next tv1 1 "CursorVisible true"
wait_tv tv1 visible yes
locate TFormBrisvane   # the pad lies exactly over the remote

step "moving the mouse moves the television's pointer by as much, and sends only moves"
# The pad takes its input in order and sends each move before it reads the next
# input: once a right click has closed it, every move made before has arrived.
eval "$(xdotool getmouselocation --shell)"; from_x=$X from_y=$Y   # where the pad opened
tv_x0=$(tv_get tv1 pointer_x) tv_y0=$(tv_get tv1 pointer_y)
xdotool mousemove $(( CLIENT_X + 60 )) $(( CLIENT_Y + 560 ))
for i in 1 2 3 4 5 6; do
  xdotool mousemove_relative -- 7 -4
  sleep 0.05
done
eval "$(xdotool getmouselocation --shell)"
[ "$X $Y" = "$(( CLIENT_X + 102 )) $(( CLIENT_Y + 536 ))" ] || fail "the pointer is at $X,$Y, not where it was moved"
xdotool click 3
wait_until 15 "the mouse area to close on the right click" no_window "$PAD"
moved=$(tv_since tv1 2 | awk '$1 == "HandleTouchMove" { x += $2; y += $3 } END { print x + 0, y + 0 }')
[ "$moved" = "$(( X - from_x )) $(( Y - from_y ))" ] ||
  fail "the moves add up to $moved, the pointer moved $(( X - from_x )) $(( Y - from_y ))"
[ "$(tv_get tv1 pointer_x) $(tv_get tv1 pointer_y)" = "$(( tv_x0 + X - from_x )) $(( tv_y0 + Y - from_y ))" ] ||
  fail "the television's pointer is at $(tv_get tv1 pointer_x),$(tv_get tv1 pointer_y), moved from $tv_x0,$tv_y0"
# Read first, then filtered: a pipeline into grep -q under pipefail fails when
# grep stops reading early, and that would pass for "no other request".
since=$(tv_since tv1 2)
others=$(grep -v '^HandleTouchMove ' <<<"$since") || [ $? = 1 ] || fail "cannot read what tv1 received"
[ -z "$others" ] || fail "requests other than moves: $(sort -u <<<"$others")"
n=$(tv_count tv1)
click MouseLabel
wait_until 15 "the mouse area" have_window "$PAD"
expect_next tv1 "$n" "CursorVisible true"

step "a click clicks after its pause"
n_click=$(tv_count tv1)
xdotool click 1
wait_tv tv1 clicks 1
expect_next tv1 "$n_click" "HandleTouchClick"

step "a double click switches drag mode on, without a click"
settle tv1
xdotool click --repeat 2 --delay 80 1
wait_tv tv1 drag on
# Counted from the single click: the pad takes its input in order, so the
# double click's request also shows that nothing followed the click.
expect_next tv1 "$n_click" "HandleTouchClick" "DragMode true"
[ "$(tv_get tv1 clicks)" = 1 ] || fail "the double click also clicked"

# pad_rect: the pad's outer rectangle as GetClipCursor gives one, "left,top,right,bottom".
pad_rect() {
  locate_window "$PAD" || return 1
  echo "$OUTER_X,$OUTER_Y,$(( OUTER_X + OUTER_W )),$(( OUTER_Y + OUTER_H ))"
}
read -r DESKTOP_W DESKTOP_H <<<"$(xdotool getdisplaygeometry)"
DESKTOP_RECT="0,0,$DESKTOP_W,$DESKTOP_H"
clip_is() { [ "$(probe clip)" = "$1" ]; }
confined_to_pad() { local r; r=$(pad_rect) && clip_is "$r"; }
expect_confined() { wait_until 15 "the pointer confined to the pad (now $(probe clip))" confined_to_pad; }
expect_free() { wait_until 15 "the pointer free on the desktop (now $(probe clip))" clip_is "$DESKTOP_RECT"; }
open_pad() {
  click MouseLabel
  wait_until 15 "the mouse area" have_window "$PAD"
  expect_confined
}
# moved_since N: the sum of the moves after the first N requests, "x y".
moved_since() {
  tv_since tv1 "$1" | awk '$1 == "HandleTouchMove" { x += $2; y += $3 } END { print x + 0, y + 0 }'
}

step "the active pad confines the pointer to its rectangle"
expect_confined

step "a stroke 300 pixels past each edge in one step stops at the edge and wraps, no jump sent"
# Each stroke in a pad of its own, ended by the Escape that closes it: the pad
# takes its input in order, keys and mouse alike, so the moves then add up to
# the whole way. (A right press could land on the frame where the stroke
# stopped, before the pad has wrapped the pointer back inside.)
xdotool click 3
wait_until 15 "the mouse area to close" no_window "$PAD"
for name in left right top bottom; do
  n=$(tv_count tv1)
  open_pad
  expect_next tv1 "$n" "CursorVisible true"
  n=$(( n + 1 ))
  eval "$(xdotool getmouselocation --shell)"; from_x=$X from_y=$Y
  locate_window "$PAD"
  cx=$(( OUTER_X + OUTER_W / 2 )) cy=$(( OUTER_Y + OUTER_H / 2 ))
  # where the stroke aims, where the confinement stops it
  case $name in
    left) aim="$(( OUTER_X - 300 )) $cy" stop="$OUTER_X $cy" ;;
    right) aim="$(( OUTER_X + OUTER_W + 300 )) $cy" stop="$(( OUTER_X + OUTER_W - 1 )) $cy" ;;
    top) aim="$cx $(( OUTER_Y - 300 ))" stop="$cx $OUTER_Y" ;;
    bottom) aim="$cx $(( OUTER_Y + OUTER_H + 300 ))" stop="$cx $(( OUTER_Y + OUTER_H - 1 ))" ;;
  esac
  read -r aim_x aim_y <<<"$aim"; read -r stop_x stop_y <<<"$stop"
  xdotool mousemove "$cx" "$cy"
  xdotool mousemove -- "$aim_x" "$aim_y"   # beyond the screen: X stops it at its edge
  keys Escape
  wait_until 15 "the mouse area to close on Escape" no_window "$PAD"
  moved=$(moved_since "$n")
  [ "$moved" = "$(( stop_x - from_x )) $(( stop_y - from_y ))" ] ||
    fail "$name: moves add up to $moved, the way to the edge is $(( stop_x - from_x )) $(( stop_y - from_y ))"
  eval "$(xdotool getmouselocation --shell)"
  case $name in   # wrapped: on the other side of the centre, inside the pad
    left) [ "$X" -gt "$cx" ] && [ "$X" -lt $(( OUTER_X + OUTER_W )) ] ;;
    right) [ "$X" -lt "$cx" ] && [ "$X" -gt "$OUTER_X" ] ;;
    top) [ "$Y" -gt "$cy" ] && [ "$Y" -lt $(( OUTER_Y + OUTER_H )) ] ;;
    bottom) [ "$Y" -lt "$cy" ] && [ "$Y" -gt "$OUTER_Y" ] ;;
  esac || fail "$name: the pointer was not wrapped, it is at $X,$Y"
done

step "a right click closes the pad and frees the pointer"
open_pad
xdotool click 3
wait_until 15 "the mouse area to close" no_window "$PAD"
expect_free

step "Escape closes the pad and frees the pointer"
open_pad
keys Escape
wait_until 15 "the mouse area to close" no_window "$PAD"
expect_free

step "a close from outside frees the pointer"
open_pad
probe close "$PAD" >/dev/null || fail "cannot ask the pad to close"
wait_until 15 "the mouse area to close" no_window "$PAD"
expect_free

step "another window in front frees the pointer; a click on the pad confines it again"
open_pad
"$WINE64" notepad >>"$WORK/notepad.log" 2>&1 &
notepad_in_front() { [ "$(probe foreground | cut -d'|' -f1)" = Notepad ]; }
wait_until 30 "Notepad in front" notepad_in_front
expect_free
have_window "$PAD" || fail "the pad went when Notepad came"
locate_window "$PAD"
xdotool mousemove $(( OUTER_X + OUTER_W / 2 )) $(( OUTER_Y + OUTER_H - 40 )) click 1
expect_confined
xdotool click 3
wait_until 15 "the mouse area to close" no_window "$PAD"
expect_free
probe close Notepad >/dev/null || fail "cannot close Notepad"
wait_until 15 "Notepad to close" no_window Notepad

step "then Escape closes the program"
hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
say "passed"
