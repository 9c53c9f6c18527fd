# Shared shell helpers of the project's scripts. Source it; do not run it.
# Sourcing it exports nothing: the Wine variables come from wine_env, called by
# what starts Wine.

BRISVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

log() { printf '[%s] %s\n' "$(basename "$0")" "$*" >&2; }

# answer_help "$@": with -h or --help as the first argument, prints the calling
# script's header comment (its usage) on standard output and exits 0 before the
# script does anything else. Every script calls it right after sourcing this.
answer_help() {
  case "${1:-}" in
    -h | --help) ;;
    *) return 0 ;;
  esac
  awk 'NR == 1 && /^#!/ { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
  exit 0
}

# wine_env [DEBUG]: exports what every Wine process of the project runs with: a
# 64-bit prefix, no debug output (or the channels DEBUG names), and no Mono or
# Gecko installer.
wine_env() {
  export WINEARCH=win64 WINEDEBUG=${1:--all} WINEDLLOVERRIDES="mscoree=d;mshtml=d"
}

# enter_sandbox [--bootstrap] -- ARGS...: re-runs the calling script with ARGS
# inside a private network namespace that has only loopback up, so that nothing
# it starts can reach a real television, and refuses to go on unless that holds.
# Loopback there also carries the SSDP group (239.255.255.250) so that the
# remote can find the simulated sets: multicast on lo and a route for that one
# group only, not all of 224.0.0.0/4, so that any other multicast stays as
# unreachable as every address outside loopback.
# --bootstrap first runs scripts/bootstrap, which needs the package registry and
# so runs before the namespace (not again inside it). Children inherit the
# namespace and do not enter another.
enter_sandbox() {
  local bootstrap=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --bootstrap) bootstrap=1; shift ;;
      --) shift; break ;;
      *) log "enter_sandbox: unknown option $1"; exit 2 ;;
    esac
  done
  if [ "${BRISVANE_NETNS:-}" != 1 ]; then
    [ "$bootstrap" = 0 ] || "$BRISVANE_ROOT/scripts/bootstrap"
    # Root makes the namespace itself; anyone else gets it inside a user
    # namespace of their own, where they are root of nothing but that network.
    local unshare=(unshare -n)
    [ "$(id -u)" = 0 ] || unshare=(unshare -rn)
    BRISVANE_NETNS=1 exec "${unshare[@]}" -- sh -c \
      'ip link set lo up && ip link set lo multicast on && ip route add 239.255.255.250/32 dev lo && exec "$@"' \
      sh "$0" "$@"
  fi
  assert_loopback_only
}

# Asserts that this shell cannot see any interface but loopback.
assert_loopback_only() {
  local others
  others=$(ip -o link show | awk -F': ' '{print $2}' | grep -v '^lo$' || true)
  if [ -n "$others" ]; then
    log "refusing to run: network interfaces other than loopback are visible: $others"
    exit 3
  fi
}

# prefix_set_dpi PREFIX DPI: the display scale of a prefix whose server has not
# started yet (LogPixels under HKCU\Control Panel\Desktop), as a key section
# of its own at the end of user.reg, which the server adds to the key.
prefix_set_dpi() {
  local reg="$1/user.reg"
  [ -f "$reg" ] || return 1
  printf '\n[Control Panel\\\\Desktop] 0\n"LogPixels"=dword:%08x\n' "$2" >>"$reg"
}

brisvane_cache() {
  local dir=${BRISVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brisvane}
  mkdir -p "$dir"
  printf '%s' "$dir"
}
