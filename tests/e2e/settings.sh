#!/usr/bin/env bash
# Journey: the settings dialog from TV 2's menu changes TV 2's name and address;
# the change is saved, reaches the next command and survives a restart. A second
# start meanwhile only brings the running remote to the front.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.73.1 TV2=127.0.73.2 TV2_NEW=127.0.73.3
tv_start tv1 $TV1 111000
tv_start tv2 $TV2 222000
tv_start tv2new $TV2_NEW 222000
profiles $TV1 111000 $TV2 222000

remote_start
expect_since tv1 0 "hello 111000"

step "right click on TV 2 pairs with it and opens the menu; Settings by keys"
open_settings TV2
expect_next tv2 0 "hello 222000"   # that nothing more came is checked once the dialog is closed

step "type TV 2's new name and address, confirm with Ok"
settings_type "TV2 Name" "Den"
settings_type "TV2 IP" "$TV2_NEW"
settings_ok

step "the new values are in the registry at once, the key now protected"
[ "$(registry_get TV2_IP)" = "$TV2_NEW" ] || fail "TV2_IP is '$(registry_get TV2_IP)'"
[ "$(registry_get TV2_NAME)" = "Den" ] || fail "TV2_NAME is '$(registry_get TV2_NAME)'"
[ "$(registry_get TV1_IP)" = "$TV1" ] || fail "TV1_IP changed to '$(registry_get TV1_IP)'"
expect_key_protected TV2_PASS 222000
probe texts TFormBrisvane | grep -qx '[A-Za-z]*Button|Den' || fail "the TV 2 button does not show the new name"

step "the next command goes to the new address (the link stays paired, so no hello first)"
click Vol+
wait_count tv2new 1
expect_since tv2new 0 "HandleKeyInput 24"
wait_colour $RED   # the new set has not paired with us: it refuses
click Vol+
expect_since tv2new 1 "hello 222000" "HandleKeyInput 24"
wait_tv tv2new volume 11
wait_colour $SILVER
[ "$(tv_count tv2)" = 1 ] || fail "the old address of TV 2 still got requests"

step "a second start brings the running remote to the front, sends nothing, ends with 0"
"$WINE64" start /max notepad.exe >/dev/null 2>&1
# in_front CLASS: the probe reports CLASS's window as the foreground window.
in_front() { [ "$(probe foreground | cut -d'|' -f1)" = "$1" ]; }
wait_until 15 "Notepad in front of the remote (in front: $(probe foreground))" in_front Notepad
counts="$(tv_count tv1) $(tv_count tv2) $(tv_count tv2new)"
second_rc=0
timeout 30 "$WINE64" "$E2E_EXE" || second_rc=$?
[ "$second_rc" = 0 ] || fail "the second start ended with $second_rc"
wait_until 15 "the remote in front again (in front: $(probe foreground))" in_front TFormBrisvane
wait_colour $SILVER   # and drawn there in full, over the maximised Notepad
[ "$(probe list | grep -c '^TFormBrisvane|')" = 1 ] || fail "more than one remote window"
# Under Wine the keyboard stays with notepad until the remote is clicked (Help
# sends nothing). The second start has ended, and what it asked of the running
# remote comes before the marker in the remote's queue: anything sent for it
# has arrived once the marker is handled.
click Help
remote_marker
[ "$counts" = "$(tv_count tv1) $(tv_count tv2) $(tv_count tv2new)" ] || fail "the second start sent requests"

step "after a restart TV 2 is the new set"
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
n1=$(tv_count tv1)
remote_start
expect_since tv1 "$n1" "hello 111000"
probe texts TFormBrisvane | grep -qx '[A-Za-z]*Button|Den' || fail "the TV 2 button lost its name after the restart"
n=$(tv_count tv2new)
click TV2
expect_since tv2new "$n" "hello 222000"
[ "$(tv_count tv2)" = 1 ] || fail "the old address of TV 2 got requests after the restart"
say "passed"
