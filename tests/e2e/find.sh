#!/usr/bin/env bash
# Journey: "Find televisions..." from TV 2's menu lists the two sets that answer
# the search, with their names and models, and none of the hostile answerers
# (one whose LOCATION names another address than its own, one that floods the
# remote with oversized and malformed datagrams). "Use as TV 2" on the bedroom
# set makes it show its key; the key typed and Ok: TV 2 is that set, saved, on
# its button, paired with the new key, and the window is silver. Found again,
# Ok with the key field empty keeps the bedroom set's key; the living-room set
# taken as TV 1 waits for a key of its own, and Cancel leaves TV 1 as it was.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/find_lib.sh"

TV1=127.0.75.1 LIVING=127.0.0.21 BEDROOM=127.0.0.22 LIAR=127.0.0.23 LIAR_FAKE=127.0.0.99 FLOOD=127.0.0.24
BEDROOM_KEY=246802
ensure_loopback_multicast   # the search travels over loopback here
tv_start tv1 $TV1 111000
tv_start living $LIVING 135790 --ssdp --name "Living room" --model LX-42
tv_start bedroom $BEDROOM $BEDROOM_KEY --ssdp --name "Bedroom" --model BX-32
hostile_start liar $LIAR $LIAR_FAKE
hostile_start flood $FLOOD
profiles $TV1 111000 192.168.0.50   # TV 2 keeps its default name, address and no key

remote_start
expect_since tv1 0 "hello 111000"

step "right click on TV 2 (its default address fails: red), then Find televisions... by keys"
open_find TV2
opened=$(date +%s%N)

step "exactly the two sets are listed with their names and models"
wait_until 30 "both sets in the list (now: $(find_items | tr '\n' ';'))" find_lists 2
wait_until 30 "the search to end (status: $(find_status))" find_status_is "2 televisions found."
listed=$(find_items | sort)
want=$(printf '%s\n' "$LIVING, Living room, LX-42" "$BEDROOM, Bedroom, BX-32")
[ "$listed" = "$want" ] || fail "the list shows [$(echo $listed)], expected [$(echo $want)]"
grep -q answered "$WORK/liar.log" || fail "the liar never saw the search"
grep -q flooded "$WORK/flood.log" || fail "the flood never saw the search"
! grep -q connection "$WORK/liar.log" || fail "the remote fetched the address the liar named"

step "pick the bedroom set, Use as TV 2: it shows its key"
pick_line "$BEDROOM, Bedroom, BX-32"
n_bedroom=$(tv_count bedroom || true)   # none yet: the description GET has no envelope
find_click "Use as TV 2"
expect_next bedroom "$n_bedroom" "showKey"
wait_until 15 "the status to ask for the key (status: $(find_status))" find_status_is "Type the key shown on the set, then press Ok."

step "type the key into \"Key shown on the set\" (it has the focus) and press Ok"
xdotool type --delay 40 "$BEDROOM_KEY"
find_click Ok
wait_until 15 "the Find window to close" no_window "Find televisions"
locate TFormBrisvane
wait_colour $SILVER 15
silver=$(date +%s%N)
say "from opening the window to silver: $(( (silver - opened) / 1000000 )) ms"

step "the set got the hello with that key; TV 2 is the set, saved, its key protected"
expect_since bedroom "$n_bedroom" "showKey" "hello $BEDROOM_KEY"
[ "$(registry_get TV2_IP)" = "$BEDROOM" ] || fail "TV2_IP is '$(registry_get TV2_IP)'"
[ "$(registry_get TV2_NAME)" = "Bedroom" ] || fail "TV2_NAME is '$(registry_get TV2_NAME)'"
[ "$(registry_get TV1_IP)" = "$TV1" ] || fail "TV1_IP changed to '$(registry_get TV1_IP)'"
expect_key_protected TV2_PASS "$BEDROOM_KEY"
probe texts TFormBrisvane | grep -qx '[A-Za-z]*Button|Bedroom' || fail "the TV 2 button does not show Bedroom"
[ "$(tv_count living)" = 0 ] || fail "the living-room set got requests: $(tv_received living | tr '\n' ';')"
[ "$(tv_count tv1)" = 1 ] || fail "TV 1 got requests after its hello: $(tv_received tv1 | tr '\n' ';')"

step "the next command goes to the bedroom set"
click Vol+
expect_since bedroom "$(( n_bedroom + 2 ))" "HandleKeyInput 24"

step "find the bedroom set again as TV 2 and press Ok with the key field empty: its key stays"
open_find TV2
wait_until 30 "the search to end (status: $(find_status))" find_status_is "2 televisions found."
pick_line "$(find_items | grep -F "$BEDROOM")"
n_bedroom=$(tv_count bedroom)
find_click "Use as TV 2"
expect_next bedroom "$n_bedroom" "showKey"
wait_until 15 "the status to ask for the key (status: $(find_status))" find_status_is "Type the key shown on the set, then press Ok."
find_click Ok
wait_until 15 "the Find window to close" no_window "Find televisions"
locate TFormBrisvane
expect_since bedroom "$n_bedroom" "showKey" "hello $BEDROOM_KEY"
wait_colour $SILVER 15
[ "$(registry_get TV2_IP)" = "$BEDROOM" ] || fail "TV2_IP is '$(registry_get TV2_IP)'"

step "the living-room set as TV 1 waits for its key: Ok does nothing, Cancel closes, TV 1 stays as it was"
open_find TV1   # the right click chooses TV 1 too
wait_until 30 "the search to end (status: $(find_status))" find_status_is "2 televisions found."
pick_line "$(find_items | grep -F "$LIVING")"
find_click "Use as TV 1"
expect_next living 0 "showKey"
wait_until 15 "the status to ask for the key (status: $(find_status))" find_status_is "Type the key shown on the set, then press Ok."
find_click Ok       # disabled without a key
find_click Cancel   # an Ok that had worked would have closed the window before this
wait_until 15 "the Find window to close" no_window "Find televisions"
locate TFormBrisvane
n_tv1=$(tv_count tv1)
click Vol+
expect_since tv1 "$n_tv1" "HandleKeyInput 24"
[ "$(tv_count living)" = 1 ] || fail "the living-room set got more than its showKey: $(tv_received living | tr '\n' ';')"
[ "$(registry_get TV1_IP)" = "$TV1" ] || fail "TV1_IP changed to '$(registry_get TV1_IP)'"
say "passed"
