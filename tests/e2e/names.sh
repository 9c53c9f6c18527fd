#!/usr/bin/env bash
# Journey: TV names in other scripts. A Cyrillic and a Chinese name stored in the
# registry show whole on the TV buttons and in the settings dialog; Ok writes
# them back byte for byte; a name typed in the dialog is saved as typed. The
# remote runs with the UTF-8 code page of its manifest. The probe reads every
# text through the W functions and the registry's bytes as stored (UTF-16).
source "$(dirname "$0")/lib.sh" "$@"

TV1=127.0.74.1 TV2=127.0.74.2
NAME1="Гостиная"   # living room
NAME2="客厅电视"   # living-room television
TYPED="Кухня"      # kitchen
KEY_PATH='Software\Tamrock\Brisvane'

hex() { printf '%s' "$1" | xxd -p | tr -d '\n'; }
# stored_as TEXT: what the registry holds for a REG_SZ of TEXT ("1 " and its
# UTF-16LE bytes with the terminating zero), as the probe's regraw prints it.
stored_as() { echo "1 $(printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | xxd -p | tr -d '\n')0000"; }
stored() { probe regraw "$KEY_PATH" "$1"; }
# shows WINDOW TEXT: a child control of WINDOW has exactly TEXT (read as UTF-16).
shows() { probe wtexts "$1" | cut -d'|' -f2- | grep -qxF "$2"; }

tv_start tv1 $TV1 111000
tv_start tv2 $TV2 222000
profiles $TV1 111000 $TV2 222000
probe regsz "$KEY_PATH" TV1_NAME "$(hex "$NAME1")" || fail "cannot store TV1_NAME"
probe regsz "$KEY_PATH" TV2_NAME "$(hex "$NAME2")" || fail "cannot store TV2_NAME"
[ "$(stored TV1_NAME)" = "$(stored_as "$NAME1")" ] || fail "TV1_NAME stored as '$(stored TV1_NAME)'"
[ "$(stored TV2_NAME)" = "$(stored_as "$NAME2")" ] || fail "TV2_NAME stored as '$(stored TV2_NAME)'"

remote_start
expect_since tv1 0 "hello 111000"

step "the remote runs with the UTF-8 code page"
codepage=$(probe codepage TFormBrisvane || true)
case "$codepage" in
  65001) ;;
  # The probe (64-bit) cannot ask a 32-bit program; the exe's manifest, which
  # sets the code page, is checked in both builds by manifest_resource_test.
  other-width) say "the probe cannot ask a program of the other width; the manifest test holds its code page" ;;
  *) fail "the remote's code page is '$codepage'" ;;
esac

step "the TV buttons show both names whole"
wait_until 10 "the TV 1 button to show $NAME1" shows TFormBrisvane "$NAME1"
shows TFormBrisvane "$NAME2" || fail "no button shows $NAME2: $(probe wtexts TFormBrisvane | head -n 3 | tr '\n' ' ')"

step "the settings dialog shows them; Ok writes the same bytes back"
open_settings TV2
shows Settings "$NAME1" || fail "the dialog does not show $NAME1: $(probe wtexts Settings | tr '\n' ' ')"
shows Settings "$NAME2" || fail "the dialog does not show $NAME2"
before1=$(stored TV1_NAME) before2=$(stored TV2_NAME)
registry_set TV1_NAME REG_SZ "changed"   # Ok must write the name again, not leave it
settings_ok
[ "$(stored TV1_NAME)" = "$before1" ] || fail "TV1_NAME is now '$(stored TV1_NAME)', was '$before1'"
[ "$(stored TV2_NAME)" = "$before2" ] || fail "TV2_NAME is now '$(stored TV2_NAME)', was '$before2'"
shows TFormBrisvane "$NAME1" && shows TFormBrisvane "$NAME2" || fail "the buttons lost the names after Ok"

step "a Cyrillic name typed into TV 2's name field is saved as typed"
open_settings TV2
settings_field "TV2 Name"
# xdotool type maps a Cyrillic key in on the fly, which Wine does not see;
# the probe types the characters as Unicode key input, as an input method does.
probe type "$(hex "$TYPED")" || fail "the probe could not type"
wait_until 10 "the name field to show $TYPED (shows: $(probe wtexts Settings | cut -d'|' -f2 | tr '\n' ' '))" \
  shows Settings "$TYPED"
settings_ok
[ "$(stored TV2_NAME)" = "$(stored_as "$TYPED")" ] || fail "TV2_NAME stored as '$(stored TV2_NAME)'"
[ "$(stored TV1_NAME)" = "$before1" ] || fail "TV1_NAME changed to '$(stored TV1_NAME)'"
wait_until 10 "the TV 2 button to show $TYPED" shows TFormBrisvane "$TYPED"
say "passed"
