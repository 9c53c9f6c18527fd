#!/usr/bin/env bash
# Journey: each of the TV menu's four input rows, chosen in the menu by keys,
# plays its own macro and leaves the set on its own input. The rows go in an
# order where each one changes the set's input, so rows that were swapped, or
# that all played the same macro, leave a set on the wrong input.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.86.1 TV2=127.0.86.2
tv_start tv1 $TV1 468024
tv_start tv2 $TV2 579135
profiles $TV1 468024 $TV2 579135

remote_start
expect_since tv1 0 "hello 468024"
wait_tv tv1 input TV

# ROW (0 for the first row) CAPTION INPUT: the set's input after the row's macro.
# The macro: Exit, Input, Ch+, then Input once per row up to this one, then Ok.
rows=(
  "3|HDMI2 input|HDMI2"
  "1|DLNA input|DLNA"
  "2|HDMI1 input|HDMI1"
  "0|TV input|TV"
)
for row in "${rows[@]}"; do
  IFS='|' read -r index caption input <<<"$row"
  step "\"$caption\" from the power button's menu"
  n=$(tv_count tv1)
  open_tv_menu Pow   # opens the menu and sends nothing
  downs=()
  for _ in $(seq 0 "$index"); do downs+=(Down); done
  keys "${downs[@]}" Return
  wait_until 15 "the menu to close" menu_closed
  want=("HandleKeyInput 412" "HandleKeyInput 47" "HandleKeyInput 27")
  for _ in $(seq 0 "$index"); do want+=("HandleKeyInput 47"); done
  want+=("HandleKeyInput 20")
  # The macro waits 5.3 to 7.4 s between its keys; the marker waits behind it.
  wait_count tv1 $(( n + ${#want[@]} )) 40
  expect_since tv1 "$n" "${want[@]}"
  wait_tv tv1 input "$input"
  tv_is tv1 menu none || fail "the input list is still open on the set: menu=$(tv_get tv1 menu)"
done

step "a row chosen from TV 2's button plays its macro on TV 2"
n1=$(tv_count tv1)
open_tv_menu TV2   # the right click chooses TV 2 and pairs
keys Down Down Down Return
wait_until 15 "the menu to close" menu_closed
wait_count tv2 8 40
expect_since tv2 0 "hello 579135" "HandleKeyInput 412" "HandleKeyInput 47" "HandleKeyInput 27" \
  "HandleKeyInput 47" "HandleKeyInput 47" "HandleKeyInput 47" "HandleKeyInput 20"
wait_tv tv2 input HDMI1
[ "$(tv_count tv1)" = "$n1" ] || fail "TV 1 received requests meant for TV 2"
wait_colour $SILVER
say "passed"
