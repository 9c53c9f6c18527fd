# Brisvane's Windows Installer package (packaging/Brisvane.wxs), made with wixl.
# Sourced by scripts/package and by the install journey (tests/e2e/install.sh);
# needs wixl, msibuild (msitools) and faketime.
#
#   build_msi VERSION ARCH FOLDER OUT
# makes OUT (e.g. Brisvane-1.0.0-win64.msi) for ARCH (win32 or win64) from the
# files of FOLDER: Brisvane.exe, README.txt and LICENSE.txt, the zip's files.
#
# The same inputs give the same bytes. wixl takes the package's creation time
# from the clock and the cabinet's file times from the files, and draws the
# package code at random: the clock stands still at SOURCE_DATE_EPOCH
# (faketime; a clock that runs on would cross a second on a loaded machine),
# the files get that time, and the codes are name-based UUIDs (version 5, in
# the namespace of the upgrade code): the product code from the version and
# the build, the package code from those and the files' contents, so that two
# different packages never share one.

MSI_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Windows Installer finds the installed Brisvane, whatever its version, by this
# code and replaces it. It never changes.
MSI_UPGRADE_CODE=6B0C2C8E-3F9A-4E51-9B7D-2A4E6C1F0B33

# uuid5 NAMESPACE NAME: the name-based UUID of NAME (SHA-1, RFC 4122 version 5), in capitals.
uuid5() {
  local namespace=${1//-/} hash
  hash=$({ printf "$(sed 's/../\\x&/g' <<<"$namespace")"; printf '%s' "$2"; } | sha1sum | cut -c1-32)
  local variant; variant=$(printf '%x' $(( (0x${hash:16:1} & 0x3) | 0x8 )))
  hash=${hash:0:12}5${hash:13:3}$variant${hash:17:15}
  printf '%s-%s-%s-%s-%s\n' "${hash:0:8}" "${hash:8:4}" "${hash:12:4}" "${hash:16:4}" "${hash:20:12}" | tr a-f A-F
}

# msi_product_code VERSION ARCH: the product code of that version and build.
msi_product_code() { uuid5 "$MSI_UPGRADE_CODE" "ProductCode $1 $2"; }

build_msi() {
  local folder stage status=0
  folder=$(cd "$3" && pwd) || return 1
  stage=$(mktemp -d "${TMPDIR:-/tmp}/brisvane-msi.XXXXXX") || return 1
  (cd "$stage" && msi_build_here "$1" "$2" "$folder") || status=$?
  [ "$status" != 0 ] || mv "$stage/package.msi" "$4" || status=1
  rm -rf "$stage"
  return "$status"
}

# msi_build_here VERSION ARCH FOLDER: build_msi's work, in an empty folder of
# its own, into package.msi there. Every step checks its own failure: the
# callers call build_msi with "||", where set -e does nothing.
msi_build_here() {
  local version=$1 arch=$2 folder=$3
  local platform template
  case "$arch" in
    win32) platform=x86 template="Intel;1033" ;;
    win64) platform=x64 template="x64;1033" ;;
    *) echo "build_msi: unknown build $arch" >&2; return 2 ;;
  esac
  local epoch=${SOURCE_DATE_EPOCH:-$(date +%s)} name
  for name in Brisvane.exe README.txt LICENSE.txt; do cp "$folder/$name" "$name" || return 1; done
  cp "$MSI_SOURCE_DIR/../app/brisvane.ico" Brisvane.ico && cp "$MSI_SOURCE_DIR/Brisvane.wxs" . &&
    touch -d "@$epoch" ./* || return 1
  local product package
  product=$(msi_product_code "$version" "$arch")
  package=$(uuid5 "$MSI_UPGRADE_CODE" \
    "PackageCode $version $arch $(sha256sum Brisvane.exe README.txt LICENSE.txt Brisvane.ico Brisvane.wxs)")
  export TZ=UTC
  local frozen=(faketime --exclude-monotonic -f "$(date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')")
  # wixl's own wording for an attribute it does not know is a GLib warning, and
  # it goes on without it: any warning fails the build.
  "${frozen[@]}" wixl --arch "$platform" -D "Version=$version" -D "ProductCode=$product" \
    -D "PackageCode=$package" -D "UpgradeCode=$MSI_UPGRADE_CODE" -o package.msi Brisvane.wxs >wixl.log 2>&1 ||
    { cat wixl.log >&2; return 1; }
  if grep -E 'WARNING|CRITICAL' wixl.log >&2; then return 1; fi
  # wixl ignores the package's Id: the package code goes into the summary as msibuild sets it.
  "${frozen[@]}" msibuild package.msi -s "Brisvane $version" Tamrock "$template" "{$package}" || return 1
  # The summary's package code (9), creation (12) and saving (13) times.
  mkdir dump && msidump -t -d dump package.msi >/dev/null || return 1
  local stamp summary
  stamp=$(date -d "@$epoch" '+%Y/%m/%d %H:%M:%S')
  summary=$(grep -E '^(9|12|13)	' dump/_SummaryInformation.idt | tr -d '\r')
  [ "$summary" = "$(printf '9\t{%s}\n12\t%s\n13\t%s' "$package" "$stamp" "$stamp")" ] ||
    { echo "build_msi: the package's summary is not {$package} at $stamp: [$summary]" >&2; return 1; }
}
