#!/usr/bin/env bash
# Journey: on a monitor at most 800 pixels high the remote opens at top 8,
# otherwise at its designed place (left 224, top 87). The desktop size comes
# from scripts/with-wine --desktop; the expected top is the fourth argument.
source "$(dirname "$0")/lib.sh" "$@"
EXPECTED_TOP=${4:?expected outer top}

TV1=127.0.75.1
tv_start tv1 $TV1 800801
profiles $TV1 800801 127.0.75.2 000000

step "the window opens at top $EXPECTED_TOP"
remote_start
expect_since tv1 0 "hello 800801"
x_shown() { [ -n "$(x_window '^Brisvane$')" ]; }
wait_until 10 "an X window for the remote" x_shown
x_geometry "$(x_window '^Brisvane$')" || fail "no geometry of the remote's X window"
[ "$X_TOP" = "$EXPECTED_TOP" ] || fail "outer top is $X_TOP"
[ "$X_LEFT" = 224 ] || fail "outer left is $X_LEFT"
[ "$OUTER_Y" = "$EXPECTED_TOP" ] || fail "Win32 sees the top at $OUTER_Y"

hover Ok
keys Escape
remote_wait_exit 15
[ "$REMOTE_RC" = 0 ] || fail "exit code $REMOTE_RC"
say "passed"
