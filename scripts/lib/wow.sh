# The 32-bit half of Wine, for the scripts that run the 32-bit build or set it
# up (scripts/bootstrap, scripts/with-wine). Source it after common.sh.
#
# The kernel runs no 32-bit code, so the i386 Wine loader (Debian's wine32:i386,
# installed by scripts/bootstrap) runs under the qemu-i386 user-mode emulator.
# Wine's 64-bit loader starts a 32-bit program through the loader "wine" in its
# own folder: a private copy of wine64 next to a small "wine" script that runs
# the i386 loader under qemu starts 32-bit programs under emulation and 64-bit
# ones natively, with one wineserver and one prefix for both.

WOW_ROOT=/   # where the i386 packages are installed

# The qemu-i386 to use: Debian trixie's (unpacked into the cache by
# scripts/bootstrap only when the system's is too old or cannot run the loader),
# else the system's.
wow_qemu() {
  local trixie; trixie="$(brisvane_cache)/qemu-trixie/usr/bin/qemu-i386"
  if [ -x "$trixie" ]; then printf '%s' "$trixie"; else printf '%s' /usr/bin/qemu-i386-static; fi
}

# Measured here: Debian 12's qemu-i386 7.2 runs the 32-bit loader, but every
# 32-bit program then takes 2-3 minutes to start (trixie's 10.0: 2-3 s), far
# beyond what a journey waits for a window. So 8 is the oldest one taken.
WOW_QEMU_MAJOR=8

# qemu_major VERSION: the major number of a qemu version (Debian's "1:7.2+dfsg-7" too).
qemu_major() { sed -E 's/^[0-9]+://; s/^([0-9]+).*/\1/' <<<"$1"; }

# wow_qemu_works QEMU: QEMU is recent enough and runs the i386 Wine loader far
# enough to load its Unix side and report its version.
wow_qemu_works() {
  [ -x "$1" ] && [ -f "${WOW_ROOT%/}/usr/lib/wine/wine" ] || return 1
  local version; version=$("$1" --version | sed -n 's/.*version \([0-9][0-9.]*\).*/\1/p' | head -n1)
  [ "$(qemu_major "$version")" -ge "$WOW_QEMU_MAJOR" ] 2>/dev/null || return 1
  timeout 60 "$1" -L "$WOW_ROOT" "${WOW_ROOT%/}/usr/lib/wine/wine" --version 2>/dev/null |
    grep -q '^wine-'
}

# wow_loader: makes (once per Wine version) the private loader folder and prints
# the path of its wine64, the loader to start either build with. The copy finds
# Wine's libraries and data relative to itself (../x86_64-linux-gnu/wine,
# ../../share/wine), so the folder mirrors /usr's layout with links to the system's.
wow_loader() {
  local version; version=$("$WINE64" --version | tr -c 'A-Za-z0-9.\n' '_')
  local dir; dir="$(brisvane_cache)/wow-$version"
  if [ ! -x "$dir/lib/wine/wine64" ] || ! grep -qF "$(wow_qemu)" "$dir/lib/wine/wine" 2>/dev/null; then
    [ -f "${WOW_ROOT%/}/usr/lib/wine/wine" ] ||
      { log "no 32-bit Wine loader at ${WOW_ROOT%/}/usr/lib/wine/wine: run scripts/bootstrap"; return 1; }
    local tmp; tmp=$(mktemp -d "$(brisvane_cache)/wow.XXXXXX")
    mkdir -p "$tmp/lib/wine" "$tmp/lib/x86_64-linux-gnu" "$tmp/share"
    ln -s /usr/lib/x86_64-linux-gnu/wine "$tmp/lib/x86_64-linux-gnu/wine"
    ln -s /usr/share/wine "$tmp/share/wine"
    cp /usr/lib/wine/wine64 "$tmp/lib/wine/wine64"
    ln -s "$WINESERVER" "$tmp/lib/wine/wineserver"
    cat >"$tmp/lib/wine/wine" <<SCRIPT
#!/bin/sh
# The 32-bit Wine loader, run by the user-mode emulator (made by scripts/lib/wow.sh).
export WINELOADERNOEXEC=1
export LD_LIBRARY_PATH="${WOW_ROOT%/}/usr/lib/i386-linux-gnu:${WOW_ROOT%/}/lib/i386-linux-gnu\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}"
exec "$(wow_qemu)" -L "$WOW_ROOT" "${WOW_ROOT%/}/usr/lib/wine/wine" "\$@"
SCRIPT
    chmod +x "$tmp/lib/wine/wine"
    rm -rf "$dir"
    mv "$tmp" "$dir"
  fi
  printf '%s' "$dir/lib/wine/wine64"
}
