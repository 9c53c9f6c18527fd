#!/usr/bin/env bash
# Journey: the set's screen as a live page. A headless Chromium has the
# simulator's page open while the remote, driven from outside, changes the
# set's state: volume up three times, mute, channel 1-2-3 typed, the input list
# and a source chosen, the pointer to a corner and a click there, the pairing
# key shown. At each step the page must show it without a reload, read from
# the page as drawn (its visible texts, the pointer's place, and a screenshot's
# pixels), and the time from the set's taking the request to the page's
# painting it is measured: each step within the 100 ms budget by the median,
# none beyond a second on a loaded machine.
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.75.1
PAGE=$TV1:8090
tv_start tv1 $TV1 135790 --name "Living room" --model "tvsim 42" --page $PAGE
profiles $TV1 135790 127.0.75.2 000000

# The browser, as a coprocess that takes one command per line.
coproc BROWSER { exec python3 "$(dirname "$0")/../../scripts/lib/page_browser.py" "http://$PAGE/" "$WORK" 2>>"$WORK/browser.log"; }
BROWSER_PID=$BROWSER_PID
browser_stop() { [ -n "${BROWSER_PID:-}" ] && { echo quit >&"${BROWSER[1]}"; wait "$BROWSER_PID"; } 2>/dev/null; }
trap 'rc=$?; browser_stop; (exit $rc); e2e_cleanup' EXIT

DELAYS=()
# page_shows FIELD=VALUE...: after the set's latest request, the page shows these.
page_shows() {
  local n answer
  n=$(tv_get tv1 requests)
  printf '%s\t' expect "$n" "$@" >&"${BROWSER[1]}"
  echo >&"${BROWSER[1]}"
  read -r answer <&"${BROWSER[0]}" || fail "the browser helper ended (see browser.log)"
  case "$answer" in
    ok\ *) ;;
    *) fail "the page does not show [$*] after request $n: ${answer#failed }" ;;
  esac
  answer=${answer#ok }
  local delay=${answer%% *}
  [ "$delay" -ge 0 ] || fail "the page showed request $n before the set took it ($delay ms)"
  DELAYS+=("$delay")
  say "   the page shows it $delay ms after request $n"
}
# page_colours X,Y...: a screenshot of the page, and its colours at points of the set's screen.
SHOT=0
page_colours() {
  SHOT=$(( SHOT + 1 ))
  local answer
  echo "shot $WORK/page-$SHOT.png $*" >&"${BROWSER[1]}"
  read -r answer <&"${BROWSER[0]}" || fail "the browser helper ended (see browser.log)"
  [ "${answer%% *}" = ok ] || fail "no screenshot: $answer"
  echo "${answer#ok }"
}
expect_colours() {   # expect_colours "WANTED..." X,Y...
  local wanted=$1; shift
  local got; got=$(page_colours "$@")
  [ "$got" = "$wanted" ] || fail "the page's picture at $* shows [$got], expected [$wanted]"
}
BLUE=4FC3F7 WHITE=FFFFFF TV_SCREEN=0D2A4A HDMI1_SCREEN=0D4A2A

step "start-up pairs with TV 1, and the page, opened meanwhile, shows the set at once"
remote_start
expect_since tv1 0 "hello 135790"
page_shows pointer=hidden source="TV 1" volume=10 mute= key-value= caption="Living room (tvsim 42) on $TV1"
unset 'DELAYS[-1]'   # how late the page was opened, not how late it followed

step "volume up three times"
for _ in 1 2 3; do click Vol+; done
wait_tv tv1 volume 13
page_shows volume=13
# The bar: lit up to 13 % of its 640 units from x 80, dark beyond.
expect_colours "$BLUE $TV_SCREEN" 120,980 1000,850

step "mute"
click Mute
wait_tv tv1 mute on
page_shows volume=13 mute=Mute

step "channel 1-2-3 typed"
click 1
click 2
wait_tv tv1 entry 12
page_shows entry=12- source="TV 1"
click 3
wait_tv tv1 channel 123
page_shows entry= source="TV 123"

step "the input list, the highlight moved down twice, and the source chosen"
click Input
wait_tv tv1 menu inputs
page_shows highlight=TV
click '\/'
click '\/'
wait_tv tv1 highlight HDMI1
page_shows highlight=HDMI1 input-HDMI1=HDMI1
expect_colours "$BLUE" 1340,590
click Ok
wait_tv tv1 input HDMI1
page_shows highlight= source=HDMI1
expect_colours "$HDMI1_SCREEN" 1000,850

step "the touch pad shows the pointer, which goes to the top left corner and clicks there"
click MouseLabel
wait_until 15 "the touch pad" have_window "Brisvane - Mouse Area"
wait_tv tv1 visible yes
settle tv1
page_shows pointer="$(tv_get tv1 pointer_x),$(tv_get tv1 pointer_y)"
locate TFormBrisvane
xdotool mousemove $(( CLIENT_X + 100 )) $(( CLIENT_Y + 400 ))
# Strokes up and to the left, eight moves each, until the set's pointer is in
# the corner (the pad wraps the mouse at its edges, so there is always room).
stroke=()
for _ in 1 2 3 4 5 6 7 8; do stroke+=(mousemove_relative -- -40 -25 sleep 0.02); done
for _ in 1 2 3 4 5 6 7 8 9 10; do
  xdotool "${stroke[@]}"
  [ "$(tv_get tv1 pointer_x),$(tv_get tv1 pointer_y)" = 0,0 ] && break
done
wait_tv tv1 pointer_x 0
wait_tv tv1 pointer_y 0
page_shows pointer=0,0 marks=0
# The arrow's tip in the corner: white just inside it.
expect_colours "$WHITE" 8,40
xdotool click 1
wait_tv tv1 clicks 1
page_shows pointer=0,0 marks=1
xdotool click 3
wait_until 15 "the touch pad to close" no_window "Brisvane - Mouse Area"

step "the set shows its pairing key"
open_tv_menu Pow
keys Down Down Down Down Down Return   # the five items before it, separators skipped
wait_until 15 "the menu to close" menu_closed
asked_key() { [[ "$(tv_received tv1)" == *showKey* ]]; }
wait_until 15 "the showKey request" asked_key
page_shows key-value=135790
expect_colours "$WHITE" 700,450

step "Escape closes the remote"
hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"

step "the time from request to page"
sorted=$(printf '%s\n' "${DELAYS[@]}" | sort -n)
count=${#DELAYS[@]}
median=$(sed -n "$(( (count + 1) / 2 ))p" <<<"$sorted")
max=$(tail -n1 <<<"$sorted")
say "page latency (request taken to page painted): median $median ms, max $max ms, n $count: $(echo $sorted)"
[ "$median" -le 100 ] || fail "the page lags: median $median ms over $count steps (budget 100 ms)"
[ "$max" -le 1000 ] || fail "one step took $max ms to reach the page"
say "passed"
