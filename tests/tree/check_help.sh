#!/usr/bin/env bash
# Every script of the project answers -h and --help with its usage on standard
# output and exit 0, and does nothing else: the commands a script would start
# (apt-get, sudo, unshare, cmake, ctest, Xvfb, Wine...) are stubs on PATH here
# that note any call, and a call fails the check.
#   check_help.sh ROOT SCRIPT...   (SCRIPT relative to ROOT)
set -uo pipefail
root=$1; shift
if [ "$#" = 0 ]; then echo "no script given: nothing was checked"; exit 1; fi
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
calls=$stubs/calls
for command in apt-get sudo unshare ip cmake ctest ninja Xvfb xdotool wine wine64 wineserver \
               dpkg dpkg-query stress-ng python3 clang++ g++ make cpack; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 0\n' "$command" "$calls" >"$stubs/$command"
  chmod +x "$stubs/$command"
done
bad=0
for script in "$@"; do
  for flag in -h --help; do
    rm -f "$calls"
    out=$(cd "$stubs" && PATH="$stubs:/usr/bin:/bin" timeout 20 bash "$root/$script" "$flag" 2>/dev/null)
    rc=$?
    if [ "$rc" != 0 ]; then echo "$script $flag: exit $rc"; bad=1; fi
    if ! grep -q "$(basename "$script")" <<<"$out"; then echo "$script $flag: no usage naming it on stdout"; bad=1; fi
    if [ -s "$calls" ]; then echo "$script $flag: started $(tr '\n' ';' <"$calls")"; bad=1; fi
  done
done
[ "$bad" = 0 ] && echo "$# scripts answer -h and --help with their usage and nothing else"
exit "$bad"
