#!/usr/bin/env bash
# Journey: "Find televisions..." finds a set that forged answers try to hide.
# Each search is answered, in this order, by 64 addresses where nothing
# listens, then from the set's own address with a LOCATION that leads
# nowhere (a port that closes every connection), then with the set's real
# answer. The 64 lines come first, the set is listed after them with its name
# and model, and it is paired as TV 1 from there.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/find_lib.sh"

TV2=127.0.78.2 SET=127.0.0.51 EMPTY=127.0.10.1
SET_UUID=5a6b7c8d-1e2f-4a3b-9c8d-7e6f5a4b3c2d
SET_KEY=864208
ensure_loopback_multicast   # the multicast search travels over loopback here
tv_start tv2 $TV2 222000
# The set answers no search itself: the hostile answerer sends its answer last.
tv_start set $SET $SET_KEY --uuid $SET_UUID --name "Living room" --model LX-42
hostile_start hide $SET $SET_UUID $EMPTY 64
profiles 192.168.0.40 "" $TV2 222000   # TV 1 keeps its default name and address, no key

remote_start

step "right click on TV 1, then Find televisions... by keys"
open_find TV1
opened=$(date +%s%N)

step "the set is listed with its name, after the 64 lines of the empty addresses"
line="$SET, Living room, LX-42"
wait_until 30 "the line '$line' (list: $(find_items | tail -n 3 | tr '\n' ';'))" has_line "$line"
say "'$line' listed $(( ($(date +%s%N) - opened) / 1000000 )) ms after opening"
wait_until 30 "the search to end (status: $(find_status))" search_over
[ "$(find_status)" = "65 televisions found." ] || fail "the status after the search is: $(find_status)"
grep -q "^hid 66$" "$WORK/hide.log" || fail "the hostile answerer did not answer a search: $(head -n 3 "$WORK/hide.log")"
grep -q "dead place fetched" "$WORK/hide.log" || fail "the dead place was never fetched: the test shows nothing"
items=$(find_items)
[ "$(grep -c . <<<"$items")" = 65 ] || fail "the list has $(grep -c . <<<"$items") lines"
[ "$(sed -n 65p <<<"$items")" = "$line" ] || fail "line 65 is '$(sed -n 65p <<<"$items")'"
expected_empty=$(for i in $(seq 1 64); do echo "127.0.10.$i"; done)
[ "$(head -n 64 <<<"$items")" = "$expected_empty" ] ||
  fail "the first 64 lines are not the empty addresses in order: $(head -n 64 <<<"$items" | tr '\n' ' ')"
[ "$(grep -c "^$SET" <<<"$items")" = 1 ] || fail "$SET is not listed exactly once"

step "pick the set, Use as TV 1: it shows its key"
pick_line "$line"
n_set=$(tv_count set || true)
find_click "Use as TV 1"
expect_next set "$n_set" "showKey"
wait_until 15 "the status to ask for the key (status: $(find_status))" find_status_is "Type the key shown on the set, then press Ok."

step "type the key and press Ok: TV 1 is the set, paired, saved"
xdotool type --delay 40 "$SET_KEY"
find_click Ok
wait_until 15 "the Find window to close" no_window "Find televisions"
locate TFormBrisvane
wait_colour $SILVER 15
expect_since set "$n_set" "showKey" "hello $SET_KEY"
[ "$(registry_get TV1_IP)" = "$SET" ] || fail "TV1_IP is '$(registry_get TV1_IP)'"
registry_query "$REMOTE_KEY" /v TV1_NAME && grep -Eq 'TV1_NAME +REG_SZ +Living room$' <<<"$REG_OUT" ||
  fail "TV1_NAME is not 'Living room': $REG_OUT"
probe texts TFormBrisvane | grep -qx '[A-Za-z]*Button|Living room' || fail "the TV 1 button does not show Living room"
[ "$(registry_get TV2_IP)" = "$TV2" ] || fail "TV2_IP changed to '$(registry_get TV2_IP)'"

step "the next command goes to the set"
click Vol+
expect_since set "$(( n_set + 2 ))" "HandleKeyInput 24"
say "passed"
