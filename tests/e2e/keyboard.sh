#!/usr/bin/env bash
# Journey: the keyboard, the wheel and the middle button, with NumLock off and
# then on, and the Escape rule (Back shortly after a menu key, else close).
# NumLock is set with numlockx before each start; Wine reads the X state at the
# first key event, so one harmless Shift press follows once the window is up.
# The remote's own NumLock presses (End and the closing with NumLock off) are
# counted as the system's input sees them: a low-level keyboard hook in a
# second process lists every key event. X's NumLock is no witness here: Wine
# never hands a Windows program's lock state on to the X server, and takes X's
# state back at the next key from X.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.72.1
tv_start tv1 $TV1 424242
profiles $TV1 424242 127.0.72.2 000000

VK_NUMLOCK=144 VK_PACKET=231
"$WINE64" "$E2E_PROBE" keyhook >"$WORK/keys.log" 2>&1 &
wait_until 30 "the key hook" grep -q "^ready" "$WORK/keys.log"
# key_events VK down|up [injected|device]: how many events of that key the hook
# has seen, injected ones unless said.
key_events() { grep -c "^$1 $2 ${3:-injected}" "$WORK/keys.log" || true; }
more_than() { [ "$(key_events "$1" down)" -gt "$2" ]; }
more_syncs_than() { [ "$(key_events $VK_NUMLOCK down device)" -gt "$1" ]; }
# hook_caught_up: a marker typed now has reached the hook, and so has every key
# event before it. Typed when no window of the remote is left to take it.
hook_caught_up() {
  local marks; marks=$(key_events $VK_PACKET down)
  "$WINE64" "$E2E_PROBE" type 7a || fail "cannot type the marker"
  wait_until 15 "the key hook to see the marker" more_than $VK_PACKET "$marks"
}
# expect_numlock_presses N: the remote pressed and released NumLock N times in all.
expect_numlock_presses() {
  hook_caught_up
  local down up; down=$(key_events $VK_NUMLOCK down); up=$(key_events $VK_NUMLOCK up)
  [ "$down" = "$1" ] && [ "$up" = "$1" ] ||
    fail "NumLock pressed $down and released $up times by a program, expected $1 each"
}

# Raw keycodes of the numeric keypad, so that xdotool does not touch NumLock.
KP_1=87 KP_5=84 KP_8=80 KP_DECIMAL=91 KP_MULTIPLY=63

step "NumLock off: start-up"
numlockx off
remote_start
expect_since tv1 0 "hello 424242"
hover Ok
keys shift

step "NumLock off: Enter, arrows, keypad, Backspace, Delete, digits, End"
keys Return Up Down Left Right $KP_8 $KP_5 BackSpace Delete $KP_MULTIPLY 7 End
expect_since tv1 1 "HandleKeyInput 20" "HandleKeyInput 12" "HandleKeyInput 13" \
  "HandleKeyInput 14" "HandleKeyInput 15" "HandleKeyInput 12" "HandleKeyInput 20" \
  "HandleKeyInput 23" "HandleKeyInput 23" "HandleKeyInput 26" "HandleKeyInput 9" \
  "HandleKeyInput 412"

step "the wheel changes the volume, the middle button mutes"
n=$(tv_count tv1)
hover Ok
xdotool click 4
wait_tv tv1 volume 11
xdotool click 5 click 5
wait_tv tv1 volume 9
mute=$(tv_get tv1 mute)
xdotool click 2
expect_since tv1 "$n" "HandleKeyInput 24" "HandleKeyInput 25" "HandleKeyInput 25" "HandleKeyInput 26"
[ "$(tv_get tv1 mute)" != "$mute" ] || fail "the middle button did not toggle mute"

step "Escape right after Home sends Back; the next Escape closes the program"
# Escape follows the click at once: the remote takes it from its queue as soon
# as Home's request has ended, well inside the 2 s after the answer however
# slowly this machine runs. Waiting for Home's answer first would leave the
# test's own pace to decide. An Escape that closed here, or sent anything but
# Back, fails below.
# On a loaded machine an answer before this step may have come after its
# limit: the remote then rightly pairs again before Home, and only there.
commands_since() { tv_since tv1 "$1" | sed '1{/^hello 424242$/d}'; }
home_and_back() { [ "$(commands_since "$n")" = "$(printf 'HandleKeyInput 21\nHandleKeyInput 23')" ]; }
n=$(tv_count tv1)
click Home
keys Escape
wait_until 15 "Home and Back (received [$(echo $(commands_since "$n"))])" eval '[ "$(commands_since "$n" | wc -l)" -ge 2 ]'
remote_marker
home_and_back || fail "tv1 received [$(echo $(tv_since tv1 "$n"))], expected Home and Back"
wait_tv tv1 menu none
! remote_gone || fail "the first Escape closed the program"
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
home_and_back || fail "tv1 received [$(echo $(tv_since tv1 "$n"))] in all, expected Home and Back"

step "NumLock off: End switched NumLock on, and so did the closing"
# X's NumLock stays off, so Wine takes it back off at each key after End: the
# closing finds it off again and presses it.
expect_numlock_presses 2

step "NumLock on: arrows change volume and channel, keypad gives digits"
# The closing left Wine's NumLock on while X's is off, and a new program's
# thread need not see that state before a NumLock event reaches it. So the
# remote starts with X's NumLock off: a first Shift makes Wine take it off
# (the remote's own state follows), then X's goes on and a second Shift makes
# Wine take it on with a NumLock event of its own, which the remote handles
# before the keys that follow.
n=$(tv_count tv1)
remote_start
wait_count tv1 $(( n + 1 ))
hover Ok
keys shift
numlockx on
syncs=$(key_events $VK_NUMLOCK down device)
keys shift
wait_until 15 "Wine to take X's NumLock on" more_syncs_than "$syncs"
keys Up Down Down Left Right $KP_1 BackSpace $KP_DECIMAL Return
expect_since tv1 "$n" "hello 424242" "HandleKeyInput 24" "HandleKeyInput 25" "HandleKeyInput 25" \
  "HandleKeyInput 28" "HandleKeyInput 27" "HandleKeyInput 3" "HandleKeyInput 403" "HandleKeyInput 20"

step "Escape after navigation closes the program, NumLock left alone"
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
expect_numlock_presses 2
say "passed"
