#!/usr/bin/env bash
# Journey: "Find televisions..." finds each set the way it answers (one only the
# multicast search, one only the broadcast search to UDP 1990, one both) and is
# not fooled by two hostile answerers: one that answers at once with the first
# set's uuid from another address (and a long name that claims a third
# address), one that answers from 100 addresses with no description behind
# them. Each real set is listed, address first; the shadow is listed as its own
# address. The broadcast-only set is then paired as TV 1 without typing an
# address.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/find_lib.sh"

TV2=127.0.76.2 MCAST=127.0.0.31 BCAST=127.0.0.32 BOTH=127.0.0.33 SHADOW=127.0.0.34 SPOOF=127.0.9.1
MCAST_UUID=3f1c2a4e-5b6d-4e7f-8a9b-0c1d2e3f4a5b
BCAST_KEY=357911
ensure_loopback_multicast   # the multicast search travels over loopback here
tv_start tv2 $TV2 222000
tv_start mcast $MCAST 135790 --ssdp --ssdp-answers=multicast --uuid $MCAST_UUID --name "Living room" --model LX-42
tv_start bcast $BCAST $BCAST_KEY --ssdp --ssdp-answers=broadcast --name "Kitchen" --model KX-24
tv_start both $BOTH 468024 --ssdp --ssdp-answers=both --name "Bedroom" --model BX-32
hostile_start shadow $SHADOW $MCAST_UUID
hostile_start spoof $SPOOF 100
profiles 192.168.0.40 "" $TV2 222000   # TV 1 keeps its default name and address, no key

remote_start

step "right click on TV 1, then Find televisions... by keys"
open_find TV1
opened=$(date +%s%N)

step "each real set is listed with its address first, the shadow as its own address"
for line in "$MCAST, Living room, LX-42" "$BCAST, Kitchen, KX-24" "$BOTH, Bedroom, BX-32"; do
  wait_until 30 "the line '$line' (list: $(find_items | head -n 8 | tr '\n' ';'))" has_line "$line"
  say "'$line' listed $(( ($(date +%s%N) - opened) / 1000000 )) ms after opening"
done
wait_until 30 "the search to end (status: $(find_status))" search_over
find_status | grep -Eq '^[0-9]+ televisions? found\.' || fail "the status after the search is: $(find_status)"
shadow_lines=$(find_items | grep -c "^$SHADOW\b" || true)
[ "$shadow_lines" = 1 ] || fail "the shadow at $SHADOW has $shadow_lines lines: $(find_items | grep "$SHADOW" | tr '\n' ';')"
find_items | grep -qxF "$SHADOW, Living room, LX-42, 192.168.1.20, LX-42" ||
  fail "the shadow's line is not its address and its folded name: $(find_items | grep "$SHADOW")"
for address in $MCAST $BCAST $BOTH; do
  [ "$(find_items | grep -c "^$address, ")" = 1 ] || fail "$address is not listed exactly once"
done
grep -q answered "$WORK/shadow.log" || fail "the shadow never saw the search"
grep -q spoofed "$WORK/spoof.log" || fail "the spoofing answerer never saw the search"
say "status: $(find_status)"

step "pick the broadcast-only set, Use as TV 1: it shows its key"
pick_line "$BCAST, Kitchen, KX-24"
n_bcast=$(tv_count bcast || true)
find_click "Use as TV 1"
expect_next bcast "$n_bcast" "showKey"
wait_until 15 "the status to ask for the key (status: $(find_status))" find_status_is "Type the key shown on the set, then press Ok."

step "type the key and press Ok: TV 1 is the kitchen set, paired, saved"
xdotool type --delay 40 "$BCAST_KEY"
find_click Ok
wait_until 15 "the Find window to close" no_window "Find televisions"
locate TFormBrisvane
wait_colour $SILVER 15
expect_since bcast "$n_bcast" "showKey" "hello $BCAST_KEY"
[ "$(registry_get TV1_IP)" = "$BCAST" ] || fail "TV1_IP is '$(registry_get TV1_IP)'"
[ "$(registry_get TV1_NAME)" = "Kitchen" ] || fail "TV1_NAME is '$(registry_get TV1_NAME)'"
[ "$(registry_get TV2_IP)" = "$TV2" ] || fail "TV2_IP changed to '$(registry_get TV2_IP)'"
for quiet in mcast both; do
  [ "$(tv_count $quiet)" = 0 ] || fail "the $quiet set got requests: $(tv_received $quiet | tr '\n' ';')"
done

step "the next command goes to the kitchen set"
click Vol+
expect_since bcast "$(( n_bcast + 2 ))" "HandleKeyInput 24"
say "passed"
