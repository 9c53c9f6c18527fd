#!/usr/bin/env bash
# Journey: "Find televisions..." where no set answers the search: the window
# says so, lists nothing, and Escape closes it without any change (the
# registry byte for byte as before, nothing sent but the pairing).
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/find_lib.sh"

TV1=127.0.76.1 TV2=127.0.76.2
ensure_loopback_multicast   # the search travels over loopback here
tv_start tv1 $TV1 111000   # no --ssdp: these sets do not answer searches
tv_start tv2 $TV2 222000
profiles $TV1 111000 $TV2 222000
"$WINE64" reg export "$REMOTE_KEY" "$(winepath_of "$WORK/before.reg")" /y >/dev/null 2>&1 ||
  fail "cannot export the remote's key"

remote_start
expect_since tv1 0 "hello 111000"

step "Find televisions... from the power button's menu"
open_find Pow
opened=$(date +%s%N)
wait_until 30 "the search to end (status: $(find_status))" find_status_starts "No television answered."
find_status | grep -q "UDP ports 1900 and 1990" || fail "the status gives no advice: $(find_status)"
say "the search ended after $(( ($(date +%s%N) - opened) / 1000000 )) ms"
[ -z "$(find_items)" ] || fail "the list shows: $(find_items | tr '\n' ';')"

step "Escape closes the window and changes nothing"
keys Escape
wait_until 15 "the Find window to close" no_window "Find televisions"
have_window TFormBrisvane || fail "Escape in the Find window closed the remote"
locate TFormBrisvane
# Once the remote has handled the marker, it has handled the Escape in full:
# the remote is still there and any request the Escape made has arrived.
remote_marker
! remote_gone || fail "Escape in the Find window closed the remote"
"$WINE64" reg export "$REMOTE_KEY" "$(winepath_of "$WORK/after.reg")" /y >/dev/null 2>&1 ||
  fail "cannot export the remote's key"
cmp -s "$WORK/before.reg" "$WORK/after.reg" || fail "the registry changed: $(diff "$WORK/before.reg" "$WORK/after.reg" | head)"
[ "$(tv_count tv1)" = 1 ] || fail "TV 1 got more than its hello: $(tv_received tv1 | tr '\n' ';')"
[ "$(tv_count tv2)" = 0 ] || fail "TV 2 got requests: $(tv_received tv2 | tr '\n' ';')"
wait_colour $SILVER
say "passed"
