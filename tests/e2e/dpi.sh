#!/usr/bin/env bash
# Journey: the remote at a display scale (LogPixels, the session's --dpi, the
# fourth argument): its client area and every button stand at the layout
# table's places times DPI/96, each edge rounded on its own; the captions are
# drawn in letters of the scaled size; a click at the scaled centre of a button
# sends its code; the touch pad sends its moves in 96-DPI units, keeping what
# rounding leaves; and the 800-pixel rule compares the monitor's height in
# 96-DPI units. The desktop size comes from scripts/with-wine --desktop.
source "$(dirname "$0")/lib.sh" "$@"
DPI=${4:?the DPI of the session}
LAYOUT="$(dirname "$0")/../../app/Layout.h"
PAD="Brisvane - Mouse Area"

# scaled UNITS: a coordinate of the 96-DPI tables at this DPI, the nearest
# pixel (the tables' coordinates here are not negative).
scaled() { echo $(( ($1 * DPI * 2 + 96) / 192 )); }
near() { local d=$(( $1 - $2 )); [ "${d#-}" -le 1 ]; }
constant() { sed -n "s/^inline constexpr int $1 = \\(-\\{0,1\\}[0-9]*\\);/\\1/p" "$LAYOUT"; }

TV1=127.0.76.1
tv_start tv1 $TV1 144192
profiles $TV1 144192 127.0.76.2 000000
remote_start
expect_since tv1 0 "hello 144192"

step "the 800-pixel rule in 96-DPI units, and the whole window on the desktop"
read -r DESKTOP_W DESKTOP_H <<<"$(xdotool getdisplaygeometry)"
if [ $(( DESKTOP_H * 96 )) -le $(( $(constant SmallMonitorMaxHeight) * DPI )) ]; then
  top=$(scaled "$(constant SmallMonitorTop)")
else
  top=$(scaled "$(constant MainTop)")
fi
[ "$OUTER_Y" = "$top" ] || fail "a ${DESKTOP_H}-line desktop at $DPI DPI: the window's top is $OUTER_Y, not $top"
[ "$OUTER_X" = "$(scaled "$(constant MainLeft)")" ] || fail "the window's left is $OUTER_X"
[ $(( OUTER_Y + OUTER_H )) -le "$DESKTOP_H" ] && [ $(( OUTER_X + OUTER_W )) -le "$DESKTOP_W" ] ||
  fail "the window ($OUTER_X,$OUTER_Y ${OUTER_W}x$OUTER_H) does not fit the ${DESKTOP_W}x$DESKTOP_H desktop"

step "the client area is the table's times $DPI/96"
IFS=, read -r _ _ client_w client_h <<<"$(window_line TFormBrisvane | cut -d'|' -f4)"
near "$client_w" "$(scaled "$(constant MainClientWidth)")" && near "$client_h" "$(scaled "$(constant MainClientHeight)")" ||
  fail "the client area is ${client_w}x$client_h"

step "every button stands at its table place times $DPI/96"
declare -A EXPECTED=()   # caption: scaled "left top right bottom"
row='^ *\{ButtonId::[A-Za-z0-9]+, "[^"]*", "(([^"\\]|\\.)*)", ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+),'
while IFS= read -r line; do
  [[ $line =~ $row ]] || continue
  caption=${BASH_REMATCH[1]//\\\\/\\}
  case $caption in TV1-47) caption=TV1 ;; TV2-27) caption=TV2 ;; esac
  left=${BASH_REMATCH[3]} top=${BASH_REMATCH[4]} width=${BASH_REMATCH[5]} height=${BASH_REMATCH[6]}
  EXPECTED[$caption]="$(scaled "$left") $(scaled "$top") $(scaled $(( left + width ))) $(scaled $(( top + height )))"
done <"$LAYOUT"
[ "${#EXPECTED[@]}" = 53 ] || fail "read ${#EXPECTED[@]} buttons from the layout table, not 53"
for caption in "${!EXPECTED[@]}"; do
  read -r left top right bottom <<<"${EXPECTED[$caption]}"
  read -r l t w h <<<"${CONTROL[$caption]:-x x x x}"
  [ "$l" != x ] || fail "no button '$caption'"
  near "$l" "$left" && near "$t" "$top" && near $(( l + w )) "$right" && near $(( t + h )) "$bottom" ||
    fail "'$caption' stands at $l,$t ${w}x$h; the table times $DPI/96 is $left,$top to $right,$bottom"
done

step "captions are drawn in letters of the scaled size"
for caption in Ok 8 Mute; do   # none of them has the focus, whose dotted ring would count
  seen=$(text_height "$caption")
  # "Ok", "8" and "Mute" are 8 pixels high in the 11-pixel font at 96 DPI.
  [ -n "$seen" ] && near $(( seen * 96 / DPI )) 8 || fail "'$caption' is drawn $seen pixels high at $DPI DPI"
done

step "a click at the scaled centre of a button sends its code"
# commands_since N: what tv1 received after the first N requests, but the
# pairing hello that a request lost on a loaded machine is rightly followed by.
commands_since() { tv_since tv1 "$1" | grep -v '^hello ' || true; }
command_came() { [ -n "$(commands_since "$1")" ]; }
for pair in "Vol+ 24" "5 7" "Mute 26" "Ok 20"; do
  read -r caption code <<<"$pair"
  read -r left top right bottom <<<"${EXPECTED[$caption]}"
  n=$(tv_count tv1)
  xdotool mousemove $(( CLIENT_X + (left + right) / 2 )) $(( CLIENT_Y + (top + bottom) / 2 )) click 1
  wait_until 15 "a command for '$caption'" command_came "$n"
  remote_marker   # the click handled in full: a command more than expected has arrived
  [ "$(commands_since "$n")" = "HandleKeyInput $code" ] ||
    fail "a click on '$caption' sent [$(echo $(commands_since "$n"))], not its code $code"
done

step "the touch pad sends its moves in 96-DPI units"
moved_since() {
  tv_since tv1 "$1" | awk '$1 == "HandleTouchMove" { x += $2; y += $3 } END { print x + 0, y + 0 }'
}
n=$(tv_count tv1)
click MouseLabel
wait_until 15 "the mouse area" have_window "$PAD"
expect_next tv1 "$n" "CursorVisible true"
n=$(( n + 1 ))
# From where the label was clicked: a stroke of 30 pixels to the right, then six
# single pixels up, each leaving over what it does not send for the next. The
# right click that closes the pad is handled after every move before it, so
# the sums are whole once the pad has gone.
xdotool mousemove_relative -- 30 0
for _ in 1 2 3 4 5 6; do
  xdotool mousemove_relative -- 0 -1
  sleep 0.05
done
xdotool click 3
wait_until 15 "the mouse area to close on the right click" no_window "$PAD"
[ "$(moved_since "$n")" = "$(( 30 * 96 / DPI )) -$(( 6 * 96 / DPI ))" ] ||
  fail "a stroke of 30 pixels right and six of one pixel up sent $(moved_since "$n") in all"

hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
say "passed"
