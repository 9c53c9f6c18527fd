# Shared shell helpers of the project's scripts. Source it; do not run it.

BRISVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"

log() { printf '[%s] %s\n' "$(basename "$0")" "$*" >&2; }

# Re-runs the calling script inside a private network namespace that has only
# loopback, so that nothing it starts can reach a real television.
ensure_loopback_only() {
  if [ "${BRISVANE_NETNS:-}" = 1 ]; then return 0; fi
  BRISVANE_NETNS=1 exec unshare -n -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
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

brisvane_cache() {
  local dir=${BRISVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brisvane}
  mkdir -p "$dir"
  printf '%s' "$dir"
}
