#!/usr/bin/env bash
# Journey: start-up pairs with TV 1, the window shows the link state, buttons
# reach the television, the TV buttons switch televisions, Escape ends it.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.71.1 TV2=127.0.71.2
tv_start tv1 $TV1 314159
tv_start tv2 $TV2 271828
profiles $TV1 314159 $TV2 271828

step "start-up pairs with TV 1 and the window is silver"
remote_start
expect_since tv1 0 "hello 314159"
[ -n "$(tv_get tv1 paired)" ] || fail "TV 1 did not pair"
wait_colour $SILVER
[ "$(tv_count tv2)" = 0 ] || fail "TV 2 was contacted at start-up"

step "a click on Vol+ raises the volume"
before=$(tv_get tv1 volume)
click Vol+
wait_tv tv1 volume $(( before + 1 ))
expect_since tv1 1 "HandleKeyInput 24"

step "digits 1 2 3 tune channel 123"
for d in 1 2 3; do click $d; done
wait_tv tv1 channel 123
expect_since tv1 2 "HandleKeyInput 3" "HandleKeyInput 4" "HandleKeyInput 5"

step "TV 1 switched off: the next press turns the window red"
tv_stop tv1
click Vol+
wait_colour $RED

step "TV 1 back: the next press pairs again, reaches it and the window is silver"
tv_start tv1 $TV1 314159
n=$(tv_count tv1)
click Vol+
wait_tv tv1 volume 11
expect_since tv1 "$n" "hello 314159" "HandleKeyInput 24"
wait_colour $SILVER

step "the TV 2 button pairs with TV 2, and commands then go there"
n1=$(tv_count tv1)
click TV2
expect_since tv2 0 "hello 271828"
click Vol-
wait_tv tv2 volume 9
expect_since tv2 1 "HandleKeyInput 25"
wait_colour $SILVER
click TV1
click Mute
wait_tv tv1 mute on
expect_since tv1 "$n1" "hello 314159" "HandleKeyInput 26"
[ "$(tv_count tv2)" = 2 ] || fail "TV 2 got more after TV 1 was chosen again"

step "Escape closes the program with exit code 0"
hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
say "passed"
