#!/usr/bin/env bash
# Journey: what the user sees and presses. The whole window (the label strip at
# its foot and the gaps between the buttons included) follows the link state both
# ways; captions follow the system's text colour; keys work with Alt, Ctrl and
# Shift held; a quick double press of the middle button mutes once, over a button
# as over the free area; Alt+F4 keeps its meaning.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.78.1
profiles $TV1 515151 127.0.78.2 000000
# A custom colour scheme: window text in blue.
registry_set WindowText REG_SZ '0 0 255' 'HKCU\Control Panel\Colors' || fail "cannot set the window-text colour"

step "TV 1 off at start: the whole window is red"
numlockx off
remote_start
wait_colour $RED

step "captions are drawn in the system's window-text colour; Pow keeps its red"
hover Help
# Inner parts of the faces, clear of the frame and of a focus ring.
wait_until 15 "a blue caption on Vol+" region_has 12 244 45 33 0000FF
region_has 12 244 45 33 000000 && fail "Vol+ has black caption pixels"
wait_until 15 "a blue caption on 5" region_has 76 125 45 21 0000FF
wait_until 15 "a red caption on Pow" region_has 12 10 45 29 FF0000
region_has 12 10 45 29 0000FF && fail "Pow's caption is blue"

step "TV 1 answers: after Vol+ every part of the window is silver"
tv_start tv1 $TV1 515151
click Vol+
expect_since tv1 0 "hello 515151" "HandleKeyInput 24"
wait_colour $SILVER

step "TV 1 off again: after Vol+ every part of the window is red"
tv_stop tv1
click Vol+
wait_colour $RED

step "TV 1 back: Alt+1 pairs and sends 3, and the window is silver"
tv_start tv1 $TV1 515151
n=$(tv_count tv1)
hover Help
keys shift
keys alt+1
expect_since tv1 "$n" "hello 515151" "HandleKeyInput 3"
wait_colour $SILVER

step "Alt, Ctrl and Shift never change what a key sends (NumLock off)"
n=$(tv_count tv1)
keys alt+Delete ctrl+2 shift+3 alt+Up ctrl+Right alt+shift+BackSpace alt+Return ctrl+alt+9
expect_since tv1 "$n" "HandleKeyInput 23" "HandleKeyInput 4" "HandleKeyInput 5" "HandleKeyInput 12" \
  "HandleKeyInput 15" "HandleKeyInput 23" "HandleKeyInput 20" "HandleKeyInput 11"
n=$(tv_count tv1)
keys alt+End
expect_since tv1 "$n" "HandleKeyInput 412"

step "a quick double middle press over Vol+ mutes once"
n=$(tv_count tv1)
mute=$(tv_get tv1 mute)
xdotool mousemove $(point Vol+) click --repeat 2 --delay 80 2
expect_since tv1 "$n" "HandleKeyInput 26"
[ "$(tv_get tv1 mute)" != "$mute" ] || fail "mute did not change"

step "the same over the free area"
n=$(tv_count tv1)
xdotool mousemove $(( CLIENT_X + 2 )) $(( CLIENT_Y + 338 )) click --repeat 2 --delay 80 2
expect_since tv1 "$n" "HandleKeyInput 26"

step "two slow middle presses over Vol+ mute twice"
n=$(tv_count tv1)
xdotool mousemove $(point Vol+) click 2
wait_count tv1 $(( n + 1 ))
sleep 0.7   # longer than the double-click time: the next press is a new one
xdotool click 2
expect_since tv1 "$n" "HandleKeyInput 26" "HandleKeyInput 26"

step "two quick left presses of Vol+ are two clicks"
n=$(tv_count tv1)
xdotool mousemove $(point Vol+) click --repeat 2 --delay 80 1
expect_since tv1 "$n" "HandleKeyInput 24" "HandleKeyInput 24"

step "Alt+F4 still closes the remote"
n=$(tv_count tv1)
hover Help
keys alt+F4
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
[ "$(tv_count tv1)" = "$n" ] || fail "Alt+F4 sent: $(tv_since tv1 "$n" | tr '\n' ' ')"

step "Alt+Space still opens the system menu, and its Close ends the remote"
remote_start
wait_count tv1 $(( n + 1 ))   # the start-up hello
n=$(tv_count tv1)
hover Help
keys alt+space
wait_until 15 "the system menu" have_window '#32768'
keys c
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
[ "$(tv_count tv1)" = "$n" ] || fail "the system menu sent: $(tv_since tv1 "$n" | tr '\n' ' ')"
say "passed"
