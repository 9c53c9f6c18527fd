# Shared helpers of the whole-program journeys. A journey sources this file with
# its own arguments:  source lib.sh EXE TVSIM PROBE
# and runs inside scripts/with-wine (its own display, prefix and loopback-only
# network namespace). Everything a journey starts is ended by the EXIT trap.
set -euo pipefail

E2E_EXE=${1:?path to Brisvane.exe}
E2E_TVSIM=${2:?path to tvsim}
E2E_PROBE=${3:?path to e2e_probe.exe}
WINE64=${BRISVANE_WINE64:-/usr/lib/wine/wine64}   # the session's loader (scripts/with-wine)
WINESERVER=/usr/lib/wine/wineserver
JOURNEY=$(basename "$0" .sh)

[ -n "${BRISVANE_WINE_SESSION:-}" ] || { echo "$JOURNEY: run me through scripts/with-wine" >&2; exit 2; }
[ -x "$E2E_TVSIM" ] || { echo "$JOURNEY: no simulator at $E2E_TVSIM (build the native preset)" >&2; exit 2; }
[ -f "$E2E_EXE" ] || { echo "$JOURNEY: no program at $E2E_EXE" >&2; exit 2; }

WORK=$(mktemp -d "/tmp/brisvane-e2e-$JOURNEY.XXXXXX")
declare -A TV_PID=()
REMOTE_PID=""
STEP="start"

say() { printf '[%s] %s\n' "$JOURNEY" "$*"; }
step() { STEP=$*; say "-- $STEP"; }
fail() {
  say "FAILED at step '$STEP': $*"
  exit 1
}

e2e_cleanup() {
  local rc=$?
  set +e
  if [ "$rc" != 0 ]; then
    import -window root "$WORK/failure.png" 2>/dev/null
    for log in "$WORK"/*.log; do [ -f "$log" ] && { say "== $(basename "$log")"; tail -n 20 "$log"; }; done
    say "screenshot and files kept in $WORK"
  fi
  # Every Wine process of this session's prefix (the remote among them) ends here.
  "$WINESERVER" -k >/dev/null 2>&1
  for name in "${!TV_PID[@]}"; do
    kill -TERM "${TV_PID[$name]}" 2>/dev/null && wait "${TV_PID[$name]}" 2>/dev/null
  done
  [ "$rc" = 0 ] && rm -rf "$WORK"
  exit "$rc"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
  local seconds=$1 what=$2; shift 2
  local deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || fail "waited ${seconds} s for: $what"
    sleep 0.1
  done
}

# ---- simulators --------------------------------------------------------------

# tv_start NAME ADDRESS KEY [tvsim options...]
tv_start() {
  local name=$1 address=$2 key=$3; shift 3
  rm -f "$WORK/$name.state"
  "$E2E_TVSIM" --address "$address" --key "$key" --state-file "$WORK/$name.state" \
    --record "$WORK/$name.rec" "$@" >>"$WORK/$name.log" 2>&1 &
  TV_PID[$name]=$!
  wait_until 10 "simulator $name listening on $address" test -s "$WORK/$name.state"
}

tv_stop() {
  local name=$1
  kill -TERM "${TV_PID[$name]}" 2>/dev/null || true
  wait "${TV_PID[$name]}" 2>/dev/null || true
  unset "TV_PID[$name]"
}

# tv_get NAME FIELD: one field of the simulator's state file.
tv_get() { sed -n "s/^$2=//p" "$WORK/$1.state" 2>/dev/null; }
tv_is() { [ "$(tv_get "$1" "$2")" = "$3" ]; }
wait_tv() { wait_until "${4:-15}" "$1 $2=$3 (now $(tv_get "$1" "$2"))" tv_is "$1" "$2" "$3"; }

# tv_received NAME: every request the simulator got, one line each, e.g.
# "hello 111111", "HandleKeyInput 24", "HandleTouchMove 5 -3", "HandleTouchClick".
tv_received() {
  [ -f "$WORK/$1.rec" ] || return 0
  grep -ao '<name>[^<]*</name>\(<value>[^<]*</value>\|<x>[^<]*</x><y>[^<]*</y>\)\{0,1\}' "$WORK/$1.rec" |
    sed -e 's#<name>\([^<]*\)</name>#\1#' -e 's#<value>\([^<]*\)</value># \1#' \
        -e 's#<x>\([^<]*\)</x><y>\([^<]*\)</y># \1 \2#'
}
tv_count() { tv_received "$1" | wc -l; }
# tv_since NAME N: the requests after the first N.
tv_since() { tv_received "$1" | tail -n "+$(( $2 + 1 ))"; }
has_count() { [ "$(tv_count "$1")" -ge "$2" ]; }
wait_count() { wait_until "${3:-15}" "$1 to receive $2 requests (has $(tv_count "$1"))" has_count "$1" "$2"; }
# settle NAME: waits until the simulator has had no request for half a second.
settle() {
  local last=-1 now
  for _ in $(seq 1 100); do
    now=$(tv_count "$1")
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.5
  done
  fail "$1 keeps receiving requests"
}

# expect_next NAME N EXPECTED...: the requests after the first N begin with
# these. What may follow them is left to a later check: for a while a menu, a
# dialog or the touch pad has the input, and the remote cannot take a marker.
expect_next() {
  local name=$1 n=$2; shift 2
  local want; want=$(printf '%s\n' "$@")
  wait_count "$name" $(( n + $# ))
  local got; got=$(tv_since "$name" "$n")
  got=$(head -n $# <<<"$got")   # read whole first: head ending early would fail the pipe
  [ "$got" = "$want" ] || fail "$name received [$(echo $got)], expected [$(echo $want)]"
}

# expect_since NAME N EXPECTED...: the requests after the first N are exactly
# these. Nothing more has come once the remote has handled a marker sent after
# the input (remote_marker), or once it has ended: it sends each request and
# waits for the answer before it takes its next input.
expect_since() {
  local name=$1 n=$2; shift 2
  expect_next "$name" "$n" "$@"
  if have_window TFormBrisvane; then
    remote_marker
  elif [ -n "$REMOTE_PID" ] && ! remote_gone; then
    fail "the remote runs without its window: nothing can mark its input"
  fi
  local want got; want=$(printf '%s\n' "$@"); got=$(tv_since "$name" "$n")
  [ "$got" = "$want" ] || fail "$name received [$(echo $got)], expected [$(echo $want)]"
}

# ---- registry and windows (scripts/lib/remote.sh) ------------------------------

REMOTE_PROBE=$E2E_PROBE
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/remote.sh"

reg_set() { registry_set "$@" || fail "reg add $1"; }
# profiles TV1_IP TV1_KEY TV2_IP TV2_KEY: both profiles as plain strings.
profiles() { write_profiles "$@" || fail "cannot write the profiles"; }

have_window() { [ -n "$(window_line "$1")" ]; }
no_window() { [ -z "$(window_line "$1")" ]; }

# locate CLASS_OR_TITLE: locate_window, or the journey fails. MouseLabel is the
# remote's label that opens the touch pad.
locate() {
  locate_window "$1" || fail "no window $1, or the probe lists none of its controls"
  if [ "$1" = TFormBrisvane ]; then CONTROL[MouseLabel]=${CONTROL[Click for mouse control]:-}; fi
}

# remote_start: starts Brisvane.exe as a user would and waits for its window.
remote_start() {
  "$WINE64" "$E2E_EXE" >>"$WORK/remote.log" 2>&1 &
  REMOTE_PID=$!
  wait_until 30 "the remote's window" have_window TFormBrisvane
  locate TFormBrisvane
}

# remote_wait_exit SECONDS: waits for the remote's process; sets REMOTE_RC.
remote_gone() { ! kill -0 "$REMOTE_PID" 2>/dev/null; }
remote_wait_exit() {
  wait_until "${1:-15}" "the remote to end" remote_gone
  REMOTE_RC=0
  wait "$REMOTE_PID" || REMOTE_RC=$?
}

hover() { xdotool mousemove $(point "$1"); }
keys() { xdotool key --delay 60 "$@"; }

# ---- menus, dialogs, markers ---------------------------------------------------

menu_open() { have_window '#32768'; }
menu_closed() { no_window '#32768'; }

# open_tv_menu BUTTON: right click on BUTTON (Pow or a TV button) and wait for
# the TV menu. A TV button pairs with its set first and the menu opens once
# the pairing has answered; keys sent before it is up would go to the remote.
open_tv_menu() {
  click "$1" 3
  wait_until 15 "the TV menu" menu_open
}

# remote_marker: proves that the remote has handled every input sent before
# it. A right click on Pow opens the TV menu and sends nothing; the remote takes
# its input in order and makes each request before it takes the next, so once
# the menu is up every earlier input has been handled and every request it
# caused has reached its simulator. Escape then closes the menu.
remote_marker() {
  menu_closed || fail "a menu is open before the marker"
  click Pow 3
  wait_until 15 "the marker's TV menu (has a dialog, a menu or the pad the input?)" menu_open
  keys Escape
  wait_until 15 "the marker's menu to close" menu_closed
}

# control_place WINDOW TEXT: "left top width height" of WINDOW's child control
# that shows TEXT, as the probe reports it, in WINDOW's client coordinates.
control_place() {
  probe controls "$1" | awk -F'|' -v c="$2" '$2 == c { gsub(",", " ", $3); print $3; exit }'
}

# field_beside WINDOW LABEL: "left top width height" of the edit field on the
# same row as the label LABEL (the fields themselves have no caption).
field_beside() {
  probe controls "$1" | awk -F'|' -v label="$2" '
    { split($3, r, ","); cls[NR] = $1; left[NR] = r[1]; top[NR] = r[2]; width[NR] = r[3]; height[NR] = r[4] }
    $1 ~ /Label/ && $2 == label { middle = r[2] + r[4] / 2; found = 1 }
    END {
      if (!found) exit
      for (i = 1; i <= NR; i++)
        if (cls[i] ~ /Edit/ && top[i] <= middle && middle < top[i] + height[i]) { print left[i], top[i], width[i], height[i]; exit }
    }'
}

# click_place WINDOW WHAT LEFT TOP WIDTH HEIGHT: clicks the centre of a place in
# WINDOW's client area; WHAT names it for the failure.
click_place() {
  local window=$1 what=$2
  [ -n "${3:-}" ] || fail "no $what in the window $window"
  locate_window "$window" || fail "no window $window"
  xdotool mousemove $(( CLIENT_X + $3 + $5 / 2 )) $(( CLIENT_Y + $4 + $6 / 2 )) click 1
}
# click_control WINDOW TEXT: clicks WINDOW's control that shows TEXT.
click_control() { click_place "$1" "control '$2'" $(control_place "$1" "$2"); }

# open_settings BUTTON: the settings dialog from BUTTON's TV menu, by keys.
open_settings() {
  open_tv_menu "$1"
  keys Down Down Down Down Down Down Return   # the six items before it, separators skipped
  wait_until 15 "the settings dialog" have_window Settings
  locate Settings
}
# settings_field LABEL: clicks into the dialog's field beside LABEL ("TV2 Name",
# "TV2 IP"...) and clears it.
settings_field() {
  click_place Settings "field beside '$1'" $(field_beside Settings "$1")
  keys End shift+Home BackSpace
}
# settings_type LABEL TEXT: replaces the text of the field beside LABEL.
settings_type() {
  settings_field "$1"
  xdotool type --delay 40 "$2"
}
# settings_ok: presses the dialog's Ok and waits for the dialog to close.
settings_ok() {
  click_control Settings Ok
  wait_until 15 "the settings dialog to close" no_window Settings
  locate TFormBrisvane
}

# ---- stored keys ----------------------------------------------------------------

# spaced_bytes: standard input as upper-case hex bytes, " 32 00 31 00 ", spaced.
spaced_bytes() { echo " $(xxd -p -u | tr -d '\n' | fold -w2 | tr '\n' ' ')"; }
# expect_key_protected NAME KEY: the value NAME of the remote's key holds binary
# data, and KEY's digits appear in it neither as text nor as UTF-16.
expect_key_protected() {
  local query data bytes form
  registry_query "$REMOTE_KEY" /v "$1" || fail "cannot read $1 of the remote's key"
  query=$REG_OUT
  grep -q "^ *$1 *REG_BINARY" <<<"$query" || fail "$1 is not stored as binary data: $query"
  data=$(awk -v v="$1" '$1 == v { print $3 }' <<<"$query")
  [ -n "$data" ] || fail "$1 holds no data"
  bytes=$(xxd -r -p <<<"$data" | spaced_bytes)
  for form in "$(printf '%s' "$2" | spaced_bytes)" "$(printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE | spaced_bytes)"; do
    [[ "$bytes" != *"$form"* ]] || fail "$1 holds the key in clear:$form"
  done
}

# ---- the screen --------------------------------------------------------------

SILVER=C0C0C0
RED=FF0000
# Client points where the window's own colour shows: the free strip left of the
# volume buttons, gaps between buttons, and both ends of the label strip at the
# foot (the label is transparent, so the window's colour is behind its text).
COLOUR_POINTS=(2,338 66,100 100,233 130,300 3,664 195,664)
# remote_colours: the colour at each of those points, as one picture of the
# client area shows them (nothing is repainted first), e.g. "C0C0C0 C0C0C0 ...".
remote_colours() {
  local shot="$WORK/client.png" format="" p
  import -window root -crop "197x672+$CLIENT_X+$CLIENT_Y" +repage "$shot" 2>/dev/null || return 0
  for p in "${COLOUR_POINTS[@]}"; do format+="%[hex:p{$p}] "; done
  convert "$shot" -format "${format% }" info: 2>/dev/null
}
# remote_colour: the window's colour when every point shows it, else what each shows.
remote_colour() {
  local colours seen c; colours=$(remote_colours)
  read -r -a seen <<<"$colours"
  for c in "${seen[@]}"; do [ "$c" = "${seen[0]}" ] || { echo "mixed: $colours"; return; }; done
  [ "${#seen[@]}" = "${#COLOUR_POINTS[@]}" ] && echo "${seen[0]}" || echo "unread: $colours"
}
colour_is() { [ "$(remote_colour)" = "$1" ]; }
wait_colour() { wait_until "${2:-15}" "window colour $1 at every point (now $(remote_colour))" colour_is "$1"; }
# region_has X Y W H COLOUR: whether a client rectangle shows that colour somewhere.
region_has() {
  local pixels   # read whole first: grep -q ending early would fail the pipe
  pixels=$(import -window root -crop "$3x$4+$(( CLIENT_X + $1 ))+$(( CLIENT_Y + $2 ))" +repage -depth 8 txt:- 2>/dev/null)
  grep -qi "#$5" <<<"$pixels"
}
screenshot() { import -window root "$1"; }
# text_height CAPTION: the height of the dark pixels inside the face of the
# button with that caption (located by `locate` first): its letters' height.
text_height() {
  local left top width height inset=6
  read -r left top width height <<<"${CONTROL[$1]}"
  local shot="$WORK/button.png"
  import -window root -crop "$(( width - 2 * inset ))x$(( height - 2 * inset ))+$(( CLIENT_X + left + inset ))+$(( CLIENT_Y + top + inset ))" \
    +repage "$shot" 2>/dev/null || return 0
  convert "$shot" -colorspace gray -threshold 50% -negate -trim -format '%h' info: 2>/dev/null || true
}
# ensure_loopback_multicast: lets the SSDP group (239.255.255.250) travel on
# loopback, as scripts' sandbox does, for a journey run by hand in a bare
# `unshare -n` namespace. Safe to call again; refuses where anything but
# loopback is visible, so that it never changes a real machine's routes.
ensure_loopback_multicast() {
  if ip -o link show | awk -F': ' '{print $2}' | grep -vqx lo; then
    fail "ensure_loopback_multicast: interfaces other than loopback are visible"
  fi
  ip link set lo multicast on || fail "cannot turn multicast on for lo"
  ip route replace 239.255.255.250/32 dev lo || fail "cannot route 239.255.255.250 to lo"
}
