#!/usr/bin/env bash
# Journey: a stored value of a type the program does not accept shows the error
# box; after OK the remote is there with the layout's TV names, no TV active and
# nothing sent.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.76.1
tv_start tv1 $TV1 123123
reg_set TV1_NAME REG_SZ Alpha
reg_set TV1_IP REG_DWORD 5
reg_set TV2_IP REG_SZ $TV1

step "the error box names the value"
"$WINE64" "$E2E_EXE" >>"$WORK/remote.log" 2>&1 &
REMOTE_PID=$!
wait_until 30 "the error box" have_window '#32770'
box=$(window_line '#32770')
[ "$(cut -d'|' -f2 <<<"$box")" = Brisvane ] || fail "the box's caption: $box"
# The box's window exists before its text is in place: wait for the text.
box_says() { probe texts '#32770' | grep -qx "Static|Invalid data type for 'TV1_IP'"; }
wait_until 15 "the box's text (now: $(probe texts '#32770' | tr '\n' ' '))" box_says

step "after OK the remote is there with the layout's names and nothing was sent"
keys Return
wait_until 15 "the error box to close" no_window '#32770'
wait_until 15 "the remote's window" have_window TFormBrisvane
locate TFormBrisvane
captions=$(probe texts TFormBrisvane | cut -d'|' -f2)
grep -qx 'TV1-47' <<<"$captions" || fail "no TV1-47 button"
grep -qx 'TV2-27' <<<"$captions" || fail "no TV2-27 button"
grep -qx 'Alpha' <<<"$captions" && fail "the name read before the error reached the button"
[ "$OUTER_Y" = 87 ] || fail "the window is not at its designed place (top $OUTER_Y)"
wait_colour $SILVER
remote_marker   # the remote has taken input since: whatever start-up would send has come
[ "$(tv_count tv1)" = 0 ] || fail "requests were sent: $(tv_received tv1 | tr '\n' ' ')"

step "Escape closes it"
hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
say "passed"
