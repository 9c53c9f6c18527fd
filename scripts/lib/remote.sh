# Driving the remote from outside, as a user would: its profiles in the Wine
# registry, its windows and controls as the program itself reports them (the
# window probe, tests/e2e/probe), and the X windows that show them. Sourced by
# scripts/run, scripts/bench, the desktop check (tests/run/desktop.sh) and the
# journeys (tests/e2e/lib.sh), inside a Wine session (scripts/with-wine).
# Needs WINE64, the session's loader; the probe's functions need REMOTE_PROBE,
# the path of e2e_probe.exe. Every function returns non-zero on failure and
# leaves the reporting to its caller.

# ---- the registry -----------------------------------------------------------

REMOTE_KEY='HKCU\Software\Tamrock\Brisvane'

# registry_set NAME TYPE DATA [KEY]: one value, in the remote's key unless KEY is given.
# Wine's reg tool once failed a write at the start of a session on a loaded
# machine, saying nothing we kept; a write is idempotent, so a failed one is
# made again (three attempts), and what reg printed goes to standard error.
registry_set() {
  local attempt out
  for attempt in 1 2 3; do
    out=$("$WINE64" reg add "${4:-$REMOTE_KEY}" /v "$1" /t "$2" /d "$3" /f 2>&1) && return 0
    printf 'reg add %s: attempt %s failed: %s\n' "$1" "$attempt" "$(tr -d '\r' <<<"$out")" >&2
  done
  return 1
}

# registry_query KEY [OPTION...]: sets REG_OUT to what reg query prints of KEY.
# Status 1, with REG_OUT empty, when reg says the key or value is not there (on
# standard output). Any other failure is no answer about the key: it is made
# again once, as registry_set does, what reg printed goes to standard error,
# and the status is 2 if the second attempt fails too. A variable, not standard
# output, so that a caller in the journey's own shell can end the journey.
registry_query() {
  local attempt out err
  for attempt in 1 2; do
    err=$(mktemp) || return 2
    if out=$("$WINE64" reg query "$@" 2>"$err"); then
      rm -f "$err"
      REG_OUT=$(tr -d '\r' <<<"$out")
      return 0
    fi
    REG_OUT=""
    if grep -q 'Unable to find the specified registry' <<<"$out"; then
      rm -f "$err"
      return 1
    fi
    printf 'reg query %s: attempt %s failed: %s %s\n' "$1" "$attempt" "$(tr -d '\r' <<<"$out")" \
      "$(tr -d '\r' <"$err")" >&2
    rm -f "$err"
  done
  return 2
}

# registry_get NAME: the data of a REG_SZ value of the remote's key.
registry_get() {
  registry_query "$REMOTE_KEY" /v "$1" || return
  awk -v v="$1" '$1 == v { print $3 }' <<<"$REG_OUT"
}

# write_profiles TV1_IP TV1_KEY TV2_IP [TV2_KEY]: the televisions' profiles as
# plain strings; TV 2's key only when given.
write_profiles() {
  registry_set TV1_IP REG_SZ "$1" && registry_set TV1_PASS REG_SZ "$2" &&
    registry_set TV2_IP REG_SZ "$3" && { [ $# -lt 4 ] || registry_set TV2_PASS REG_SZ "$4"; }
}

# ---- the windows, as the program reports them ---------------------------------

probe() { "$WINE64" "$REMOTE_PROBE" "$@" 2>/dev/null | tr -d '\r'; }

# window_line CLASS_OR_TITLE: the probe's line of that visible top-level window.
window_line() { probe list | awk -F'|' -v w="$1" '$1 == w || $2 == w' | head -n1; }

# locate_window CLASS_OR_TITLE: sets OUTER_X OUTER_Y OUTER_W OUTER_H (the window
# on the screen) and CLIENT_X CLIENT_Y (its client area's origin); for the remote
# (TFormBrisvane), also CONTROL. Fails while the window is not shown.
locate_window() {
  local line; line=$(window_line "$1")
  [ -n "$line" ] || return 1
  IFS=, read -r OUTER_X OUTER_Y OUTER_W OUTER_H <<<"$(cut -d'|' -f3 <<<"$line")"
  IFS=, read -r CLIENT_X CLIENT_Y _ _ <<<"$(cut -d'|' -f4 <<<"$line")"
  if [ "$1" = TFormBrisvane ]; then load_controls; fi
}

# CONTROL: client rectangles (left top width height) of the remote's controls, as
# the program itself reports them (e2e_probe controls), by caption. The remote
# creates its controls in tab order, Pow first, then the two TV buttons: TV1 and
# TV2 name those whatever the televisions are called. Fails unless the controls
# are there.
declare -gA CONTROL=()
load_controls() {
  CONTROL=()
  local control caption place order=0
  while IFS= read -r control; do   # class|caption|left,top,width,height; "| |" is a caption
    caption=${control#*|}
    caption=${caption%|*}
    place=${control##*|}
    CONTROL["$caption"]=${place//,/ }
    case "$order" in
      1) CONTROL[TV1]=${place//,/ } ;;
      2) CONTROL[TV2]=${place//,/ } ;;
    esac
    order=$(( order + 1 ))
  done < <(probe controls TFormBrisvane)
  [ -n "${CONTROL[Ok]:-}" ]
}

# point NAME: the screen position of a control's centre, as "x y".
point() {
  local left top width height
  read -r left top width height <<<"${CONTROL[$1]:?unknown control $1}"
  echo "$(( CLIENT_X + left + width / 2 )) $(( CLIENT_Y + top + height / 2 ))"
}

# click NAME [BUTTON]: moves the pointer onto a control and clicks it.
click() { xdotool mousemove $(point "$1") click "${2:-1}"; }

# ---- the X windows ------------------------------------------------------------

# x_window TITLE: the X id of a visible top-level window whose title matches the
# pattern TITLE, or nothing.
x_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true; }

# x_geometry XID: sets X_LEFT X_TOP (on the screen) and X_WIDTH X_HEIGHT of an X window.
x_geometry() {
  local g; g=$(xwininfo -id "$1") || return 1
  X_LEFT=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$g")
  X_TOP=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$g")
  X_WIDTH=$(awk '/Width:/ { print $2 }' <<<"$g")
  X_HEIGHT=$(awk '/Height:/ { print $2 }' <<<"$g")
}
