#!/usr/bin/env bash
# Journey: a monitor too small for the remote at its display scale (1280x1024
# at LogPixels 144, the session's --dpi and --desktop). The remote is laid out
# at one smaller scale at which the whole window, frame included, lies inside
# the work area: every button at the layout table's place times that scale,
# captions in letters of that scale; a click on the label at its foot opens the
# touch pad, which covers the remote exactly and confines the pointer to it.
# The settings dialog and the Find window open at the session's own scale,
# whole on the screen.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/find_lib.sh"
DPI=${4:?the DPI of the session}
LAYOUT="$(dirname "$0")/../../app/Layout.h"
PAD="Brisvane - Mouse Area"

# at SCALE UNITS: a coordinate of the 96-DPI tables at SCALE, the nearest pixel.
at() { echo $(( ($2 * $1 * 2 + 96) / 192 )); }
near() { local d=$(( $1 - $2 )); [ "${d#-}" -le 1 ]; }
constant() { sed -n "s/^inline constexpr int $1 = \\(-\\{0,1\\}[0-9]*\\);/\\1/p" "$LAYOUT"; }
# inside RECT OUTER: the window line's outer rectangle lies inside "left,top,right,bottom".
inside() {
  local l t r b x y w h
  IFS=, read -r l t r b <<<"$1"
  IFS=, read -r x y w h <<<"$2"
  [ "$x" -ge "$l" ] && [ "$y" -ge "$t" ] && [ $(( x + w )) -le "$r" ] && [ $(( y + h )) -le "$b" ]
}
outer_of() { window_line "$1" | cut -d'|' -f3; }

TV1=127.0.78.1
ensure_loopback_multicast
tv_start tv1 $TV1 144144
profiles $TV1 144144 127.0.78.2 000000
remote_start
expect_since tv1 0 "hello 144144"
WORK_AREA=$(probe workarea TFormBrisvane)
[ -n "$WORK_AREA" ] || fail "no work area for the remote's monitor"
say "work area $WORK_AREA"

step "the whole window lies inside the work area"
inside "$WORK_AREA" "$(outer_of TFormBrisvane)" || fail "the remote at $(outer_of TFormBrisvane) sticks out of $WORK_AREA"

step "one scale, below $DPI and not below 96, gives the client area"
IFS=, read -r _ _ client_w client_h <<<"$(window_line TFormBrisvane | cut -d'|' -f4)"
SCALE=""
for (( s = DPI; s >= 96; s-- )); do
  if [ "$(at $s "$(constant MainClientWidth)")" = "$client_w" ] && [ "$(at $s "$(constant MainClientHeight)")" = "$client_h" ]; then
    SCALE=$s
    break
  fi
done
[ -n "$SCALE" ] || fail "no scale from 96 to $DPI gives the client area ${client_w}x$client_h"
[ "$SCALE" -lt "$DPI" ] || fail "laid out at the full $DPI DPI, which does not fit"
say "laid out at $SCALE DPI"
# The largest such scale: one more would not fit the work area's height.
IFS=, read -r _ work_top _ work_bottom <<<"$WORK_AREA"
frame_h=$(( OUTER_H - client_h ))
[ $(( $(at $(( SCALE + 1 )) "$(constant MainClientHeight)") + frame_h )) -gt $(( work_bottom - work_top )) ] ||
  fail "at $(( SCALE + 1 )) DPI the window would still fit"

step "every button stands at its table place times $SCALE/96"
row='^ *\{ButtonId::[A-Za-z0-9]+, "[^"]*", "(([^"\\]|\\.)*)", ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+),'
buttons=0
while IFS= read -r line; do
  [[ $line =~ $row ]] || continue
  caption=${BASH_REMATCH[1]//\\\\/\\}
  case $caption in TV1-47) caption=TV1 ;; TV2-27) caption=TV2 ;; esac
  left=${BASH_REMATCH[3]} top=${BASH_REMATCH[4]} width=${BASH_REMATCH[5]} height=${BASH_REMATCH[6]}
  read -r l t w h <<<"${CONTROL[$caption]:-x x x x}"
  [ "$l" != x ] || fail "no button '$caption'"
  near "$l" "$(at $SCALE "$left")" && near "$t" "$(at $SCALE "$top")" &&
    near $(( l + w )) "$(at $SCALE $(( left + width )))" && near $(( t + h )) "$(at $SCALE $(( top + height )))" ||
    fail "'$caption' stands at $l,$t ${w}x$h, not at its place times $SCALE/96"
  buttons=$(( buttons + 1 ))
done <"$LAYOUT"
[ "$buttons" = 53 ] || fail "checked $buttons buttons, not 53"

step "captions are drawn in letters of that scale"
for caption in Ok 8 Mute; do
  seen=$(text_height "$caption")
  # 8 pixels high in the 11-pixel font at 96 DPI.
  [ -n "$seen" ] && near $(( (seen * 96 + SCALE / 2) / SCALE )) 8 || fail "'$caption' is drawn $seen pixels high at $SCALE DPI"
done

step "a click on the label at the foot opens the pad over the remote, which confines the pointer"
click MouseLabel
wait_until 15 "the mouse area" have_window "$PAD"
expect_next tv1 1 "CursorVisible true"
[ "$(outer_of "$PAD")" = "$(outer_of TFormBrisvane)" ] ||
  fail "the pad stands at $(outer_of "$PAD"), the remote at $(outer_of TFormBrisvane)"
locate_window "$PAD"
PAD_RECT="$OUTER_X,$OUTER_Y,$(( OUTER_X + OUTER_W )),$(( OUTER_Y + OUTER_H ))"
clip_is() { [ "$(probe clip)" = "$1" ]; }
wait_until 15 "the pointer confined to the pad $PAD_RECT (now $(probe clip))" clip_is "$PAD_RECT"
# The pad's frame: its client area inside the outer rectangle, under a title bar.
IFS=, read -r pad_cx pad_cy pad_cw pad_ch <<<"$(window_line "$PAD" | cut -d'|' -f4)"
[ "$pad_cy" -gt "$OUTER_Y" ] && [ $(( pad_cx + pad_cw )) -le $(( OUTER_X + OUTER_W )) ] &&
  [ $(( pad_cy + pad_ch )) -le $(( OUTER_Y + OUTER_H )) ] || fail "the pad's client area $pad_cx,$pad_cy ${pad_cw}x$pad_ch"
read -r DESKTOP_W DESKTOP_H <<<"$(xdotool getdisplaygeometry)"
keys Escape
wait_until 15 "the mouse area to close" no_window "$PAD"
wait_until 15 "the pointer free (now $(probe clip))" clip_is "0,0,$DESKTOP_W,$DESKTOP_H"

step "the settings dialog opens at $DPI DPI, whole on the screen"
# The dialog is 332x221 at 96 DPI: its address rows carry a note beside the fields.
open_settings Pow
IFS=, read -r _ _ set_w set_h <<<"$(window_line Settings | cut -d'|' -f4)"
near "$set_w" "$(at "$DPI" 332)" && near "$set_h" "$(at "$DPI" 221)" || fail "the dialog's client area is ${set_w}x$set_h"
inside "$WORK_AREA" "$(outer_of Settings)" || fail "the dialog at $(outer_of Settings) sticks out of $WORK_AREA"
keys Escape
wait_until 15 "the settings dialog to close" no_window Settings
locate TFormBrisvane

step "the Find window opens at $DPI DPI, whole on the screen"
open_find Pow
IFS=, read -r _ _ find_w find_h <<<"$(window_line "Find televisions" | cut -d'|' -f4)"
near "$find_w" "$(at "$DPI" 320)" && near "$find_h" "$(at "$DPI" 262)" || fail "the Find window's client area is ${find_w}x$find_h"
inside "$WORK_AREA" "$(outer_of "Find televisions")" ||
  fail "the Find window at $(outer_of "Find televisions") sticks out of $WORK_AREA"
keys Escape
wait_until 15 "the Find window to close" no_window "Find televisions"

locate TFormBrisvane
hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
say "passed"
