#!/usr/bin/env bash
# Journey: the installer, as a user meets it. msiexec installs the program for
# this user alone where the package says, with a Start menu shortcut and an
# entry in Apps and features; the shortcut starts the installed program, which
# pairs with TV 1; a newer version replaces it in place, an older one is
# refused, the other build (32 or 64 bits) of the same version replaces it too;
# uninstalling removes the files, the folder and the shortcut and keeps
# the televisions' profiles.
#   install.sh EXE TVSIM PROBE PACKAGE_FOLDER VERSION ARCH
# The packages are made here from EXE and the build's README.txt and
# LICENSE.txt (PACKAGE_FOLDER) with packaging/msi.sh: VERSION and the next
# patch version for ARCH (win32 or win64), and the next for the other build.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/../../packaging/msi.sh"
PACKAGE_FOLDER=${4:?the build folder that holds README.txt and LICENSE.txt}
VERSION=${5:?the program version}
ARCH=${6:?win32 or win64}
IFS=. read -r major minor patch <<<"$VERSION"
NEWER=$major.$minor.$(( patch + 1 ))
OTHER_ARCH=win32
[ "$ARCH" = win64 ] || OTHER_ARCH=win64

TV1=127.0.72.1
tv_start tv1 $TV1 314159
profiles $TV1 314159 127.0.72.2

# ---- Windows, from outside -----------------------------------------------------

INSTALLER_KEY='HKCU\Software\Tamrock\BrisvaneInstaller'
dos_path() { printf 'Z:%s' "${1//\//\\}"; }
# unix_path WINDOWS_PATH: where Wine keeps that file or folder here.
unix_path() { "$WINE64" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# known_folder NAME: a folder of the user's as Windows names it, e.g. LOCALAPPDATA.
known_folder() { "$WINE64" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r' | sed 's/ *$//'; }

# msiexec ACTION PACKAGE: runs Windows Installer without its window, the way a
# silent install is made; sets MSI_RC. Each run keeps its log, and what Wine
# said, in WORK. A run that failed before it wrote a line of its log never
# reached the package (seen once in some thirty runs under Wine: exit code 1
# and no log at all); it is said, with what Wine printed, and made once more.
# A second such run, or any run that wrote its log, counts as it ended.
MSI_RUN=0
msiexec() {
  local attempt
  for attempt in 1 2; do
    MSI_RUN=$(( MSI_RUN + 1 ))
    local log="$WORK/msiexec-$MSI_RUN.log"
    MSI_LOG=$log
    MSI_RC=0
    "$WINE64" msiexec "$1" "$(dos_path "$2")" /qn /l "$(dos_path "$log")" >"$WORK/msiexec-$MSI_RUN-wine.log" 2>&1 ||
      MSI_RC=$?
    [ "$MSI_RC" != 0 ] && [ ! -s "$log" ] || return 0
    say "msiexec $1 ended with $MSI_RC before it opened its log: $(tr '\n' ' ' <"$WORK/msiexec-$MSI_RUN-wine.log")"
  done
}

# msi_log_says TEXT: the log of the last msiexec run holds TEXT (the log may be
# written in UTF-16; its zero bytes go before the search).
msi_log_says() { tr -d '\000\r' <"$MSI_LOG" | grep -qF -- "$1"; }
# msi_last_action: the last action the last msiexec run started.
msi_last_action() { tr -d '\000\r' <"$MSI_LOG" | sed -n 's/^Action start [0-9:]*: \([A-Za-z]*\)\..*/\1/p' | tail -n 1; }
# refused_as_older NEWER_CODE: the last run was refused because the product
# NEWER_CODE, a newer version, is installed. Windows writes the package's
# downgrade message into the log; Wine writes no message text there, but the
# property that carries the refusal: the downgrade detected, naming the newer
# product, and nothing done after the launch conditions that refuse it.
refused_as_older() {
  msi_log_says "$REFUSAL" && return 0
  msi_log_says "WIX_DOWNGRADE_DETECTED = {$1}" && [ "$(msi_last_action)" = LaunchConditions ]
}

# reg_query KEY [OPTION...]: registry_query (scripts/lib/remote.sh), with a
# reg that failed twice ending the journey: a query that did not run is no
# answer about the key. It and the two below set variables rather than print,
# so that a failure ends the journey, not a subshell of it.
reg_query() {
  local status=0
  registry_query "$@" || status=$?
  [ "$status" != 2 ] || fail "reg query $1 failed twice"
  return "$status"
}

# arp_entries: sets ARP to one line per program named Brisvane in Apps and
# features, "product code|version|publisher", from every Uninstall key
# (Windows lists a per-user product under HKCU; Wine under HKLM, a 32-bit
# package's in the 32-bit view, Wow6432Node).
arp_entries() {
  local key listing=""
  for key in HKCU\\Software HKLM\\Software HKLM\\Software\\Wow6432Node; do
    # A prefix may lack one of the keys (no 32-bit view yet): that is no entry.
    reg_query "$key\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s || true
    listing+=$REG_OUT$'\n'
  done
  ARP=$(awk -F '    ' '
    function flush() { if (name == "Brisvane") print key "|" version "|" publisher; name = "" }
    /^HKEY_/ { flush(); key = $0; sub(/.*\\/, "", key); version = publisher = ""; next }
    $2 == "DisplayName" { name = $4 }
    $2 == "DisplayVersion" { version = $4 }
    $2 == "Publisher" { publisher = $4 }
    END { flush() }' <<<"$listing" | sort)
}
# registry_dump KEY: sets DUMP to every value under KEY, or to nothing when
# it is not there.
registry_dump() {
  DUMP=""
  reg_query "$1" /s || return 0
  DUMP=$(grep -v '^$' <<<"$REG_OUT" || true)
}

# installed_program_runs: whether a process runs the installed exe, that is,
# maps that file (start, unlike a program started directly, leaves no process
# of the program's own to wait for).
installed_program_runs() { grep -qsF "$(realpath "$INSTALL_DIR")/Brisvane.exe" /proc/[0-9]*/maps; }
installed_program_ends() { ! installed_program_runs; }

# ---- what the installer puts where ------------------------------------------------

PROGRAMS_WIN="$(known_folder LOCALAPPDATA)\\Programs"
INSTALL_WIN="$PROGRAMS_WIN\\Brisvane"
SHORTCUT_WIN="$(known_folder APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Brisvane.lnk"
case "$INSTALL_WIN" in C:\\users\\*\\AppData\\Local\\Programs\\Brisvane) ;;
  *) fail "unexpected user folder $INSTALL_WIN" ;; esac
INSTALL_DIR=$(unix_path "$INSTALL_WIN")
SHORTCUT=$(unix_path "$SHORTCUT_WIN")
PROGRAMS_DIR=$(unix_path "$PROGRAMS_WIN")
[ -n "$INSTALL_DIR" ] && [ -n "$SHORTCUT" ] || fail "winepath gave no path for the user's folders"

# installed_as VERSION ARCH: one Brisvane in Apps and features, that package's,
# and the zip's three files and the shortcut to the program where it says.
installed_as() {
  local version=$1 code
  code=$(msi_product_code "$version" "$2")
  arp_entries
  [ "$ARP" = "{$code}|$version|Tamrock" ] || fail "Apps and features lists [$ARP], expected [{$code}|$version|Tamrock]"
  local files; files=$(ls "$INSTALL_DIR" 2>/dev/null | tr '\n' ' ')
  [ "$files" = "Brisvane.exe LICENSE.txt README.txt " ] || fail "$INSTALL_WIN holds [$files]"
  local name
  for name in Brisvane.exe LICENSE.txt README.txt; do
    cmp -s "$FILES/$name" "$INSTALL_DIR/$name" || fail "the installed $name is not the package's"
  done
  [ -f "$SHORTCUT" ] || fail "no shortcut at $SHORTCUT_WIN"
  grep -aqF "$INSTALL_WIN\\Brisvane.exe" "$SHORTCUT" || fail "the shortcut does not lead to $INSTALL_WIN\\Brisvane.exe"
  registry_dump "$INSTALLER_KEY"
  grep -qF "InstallFolder    REG_SZ    $INSTALL_WIN\\" <<<"$DUMP" ||
    fail "the installer's key does not name the folder: $DUMP"
}

step "packages of this build: $VERSION and $NEWER"
FILES=$WORK/files
mkdir -p "$FILES"
cp "$E2E_EXE" "$FILES/Brisvane.exe"
cp "$PACKAGE_FOLDER/README.txt" "$PACKAGE_FOLDER/LICENSE.txt" "$FILES/"
build_msi "$VERSION" "$ARCH" "$FILES" "$WORK/Brisvane-$VERSION.msi" || fail "wixl could not make the $VERSION package"
build_msi "$NEWER" "$ARCH" "$FILES" "$WORK/Brisvane-$NEWER.msi" || fail "wixl could not make the $NEWER package"
# The other build's package of the same version, here with this build's files:
# Windows Installer tells the two apart by their product codes alone.
build_msi "$NEWER" "$OTHER_ARCH" "$FILES" "$WORK/Brisvane-$NEWER-$OTHER_ARCH.msi" ||
  fail "wixl could not make the $NEWER $OTHER_ARCH package"
arp_entries
[ -z "$ARP" ] && [ ! -e "$INSTALL_DIR" ] || fail "Brisvane is installed before the journey installs it"

step "msiexec /i installs $VERSION for this user"
msiexec /i "$WORK/Brisvane-$VERSION.msi"
[ "$MSI_RC" = 0 ] || fail "msiexec /i exit code $MSI_RC"
installed_as "$VERSION" "$ARCH"

step "the Start menu shortcut starts the installed program, which pairs with TV 1"
"$WINE64" start /unix "$SHORTCUT" >>"$WORK/remote.log" 2>&1 || fail "start could not open the shortcut"
wait_until 60 "the remote's window" have_window TFormBrisvane
wait_until 30 "a process that runs $INSTALL_WIN\\Brisvane.exe" installed_program_runs
locate TFormBrisvane
expect_since tv1 0 "hello 314159"
wait_colour $SILVER
hover Ok
keys Escape
# Windows Installer would have to replace a running exe at the next reboot.
wait_until 30 "the installed program to end" installed_program_ends
registry_dump 'HKCU\Software\Tamrock\Brisvane'
PROFILES=$DUMP
grep -qF "TV1_IP    REG_SZ    $TV1" <<<"$PROFILES" || fail "TV 1's profile is not in the registry: $PROFILES"

step "msiexec /i of $NEWER replaces $VERSION in place"
msiexec /i "$WORK/Brisvane-$NEWER.msi"
[ "$MSI_RC" = 0 ] || fail "msiexec /i exit code $MSI_RC"
installed_as "$NEWER" "$ARCH"

step "msiexec /i of $VERSION over $NEWER is refused and changes nothing"
msiexec /i "$WORK/Brisvane-$VERSION.msi"
# 1603, the install failed; a Linux exit code keeps its lowest 8 bits. Any
# fatal error gives 1603: the reason is read from the log (refused_as_older),
# against the package's own downgrade message (packaging/Brisvane.wxs).
[ "$MSI_RC" = $(( 1603 % 256 )) ] || fail "msiexec /i exit code $MSI_RC, expected 1603 (the install refused) mod 256"
REFUSAL=$(sed -n 's/.*DowngradeErrorMessage="\([^"]*\)".*/\1/p' "$(dirname "$0")/../../packaging/Brisvane.wxs")
[ -n "$REFUSAL" ] || fail "the package description has no downgrade message"
refused_as_older "$(msi_product_code "$NEWER" "$ARCH")" ||
  fail "msiexec failed, but not for the newer version: its log ($MSI_LOG) neither says \"$REFUSAL\" nor" \
    "names $NEWER's product as the newer one found before it stopped (last action: $(msi_last_action))"
installed_as "$NEWER" "$ARCH"

step "msiexec /i of $NEWER's other build ($OTHER_ARCH) replaces it: one Brisvane at a time"
msiexec /i "$WORK/Brisvane-$NEWER-$OTHER_ARCH.msi"
[ "$MSI_RC" = 0 ] || fail "msiexec /i exit code $MSI_RC"
installed_as "$NEWER" "$OTHER_ARCH"

step "msiexec /x removes the files, the folders and the shortcut and keeps the profiles"
msiexec /x "$WORK/Brisvane-$NEWER-$OTHER_ARCH.msi"
[ "$MSI_RC" = 0 ] || fail "msiexec /x exit code $MSI_RC"
arp_entries
[ -z "$ARP" ] || fail "Apps and features still lists [$ARP]"
[ ! -e "$INSTALL_DIR" ] || fail "$INSTALL_WIN is still there: $(ls "$INSTALL_DIR")"
[ ! -e "$PROGRAMS_DIR" ] || fail "$PROGRAMS_WIN is still there, with nothing else in it"
[ ! -e "$SHORTCUT" ] || fail "the shortcut is still there"
registry_dump "$INSTALLER_KEY"
[ -z "$DUMP" ] || fail "the installer's key is still there: $DUMP"
registry_dump 'HKCU\Software\Tamrock\Brisvane'
[ "$DUMP" = "$PROFILES" ] || fail "the profiles changed: [$DUMP], were [$PROFILES]"
say "passed"
