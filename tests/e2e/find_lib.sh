# Helpers of the "Find televisions" journeys, sourced after lib.sh.

# hostile_start liar ADDRESS FAKE_ADDRESS | flood ADDRESS: a hostile answerer (ssdp_hostile.py).
hostile_start() {
  local kind=$1; shift
  rm -f "$WORK/$kind.ready"
  python3 "$(dirname "${BASH_SOURCE[0]}")/ssdp_hostile.py" "$kind" "$@" "$WORK/$kind.ready" "$WORK/$kind.log" \
    >>"$WORK/$kind.err" 2>&1 &
  TV_PID[$kind]=$!   # ended with the simulators
  wait_until 10 "the $kind answerer to listen" test -s "$WORK/$kind.ready"
}

# winepath_of PATH: the Windows path of a Unix file, for reg export.
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

# open_find BUTTON: the TV menu of BUTTON, then its last item by keys.
open_find() {
  open_tv_menu "$1"
  keys Down Down Down Down Down Down Down Return   # the seven items before it, separators skipped
  wait_until 15 "the Find window" have_window "Find televisions"
  locate "Find televisions"
}

find_items() { probe items "Find televisions"; }
find_lists() { [ "$(find_items | grep -c .)" = "$1" ]; }
find_status() { probe texts "Find televisions" | awk -F'|' '$1 == "BrisvaneLabel" { print $2; exit }'; }
find_status_is() { [ "$(find_status)" = "$1" ]; }
find_status_starts() { [[ "$(find_status)" == "$1"* ]]; }
# has_line LINE: the Find list shows exactly that line.
has_line() { find_items | grep -qxF "$1"; }
search_over() { [ "$(find_status)" != "Searching..." ]; }

# find_click CAPTION: clicks a control of the Find window.
find_click() { click_control "Find televisions" "$1"; }

# pick_line TEXT: clicks the list's first line, then moves down to TEXT by keys.
pick_line() {
  local index
  index=$(find_items | grep -nxF "$1" | cut -d: -f1)
  [ -n "$index" ] || fail "no line '$1' in the list"
  local left top width height
  read -r left top width height <<<"$(probe controls "Find televisions" |
    awk -F'|' '$1 ~ /ListBox/ { gsub(",", " ", $3); print $3; exit }')"
  xdotool mousemove $(( CLIENT_X + left + 30 )) $(( CLIENT_Y + top + 8 )) click 1
  local i
  for (( i = 1; i < index; i++ )); do keys Down; done
}
