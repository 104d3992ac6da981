#!/usr/bin/env bash
# Builds the Debian package from the build into a temporary folder and checks
# its control fields, its dependencies (found from the linked libraries) and
# its files.
# Usage: package_test.sh BUILD_DIR CPACK DESKTOP_ID VERSION
set -euo pipefail
BUILD=$1 CPACK=$2 ID=$3 VERSION=$4
source "$(dirname "$0")/installed_files.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$CPACK" -G DEB -B "$out" --config "$BUILD/CPackConfig.cmake" >"$out/cpack.log" 2>&1 \
    || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb="$out/ecm_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb; cpack made: $(ls "$out")"

dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ecm ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "version '$(field Version)'"
[ "$(field Section)" = science ] || fail "section '$(field Section)'"
[[ "$(field Maintainer)" =~ ^.+\ \<.+@.+\>$ ]] || fail "maintainer '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no description"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done

[[ "$depends" != *libqt6charts* ]] || fail "Depends names Qt Charts: $depends"

contents=$(dpkg-deb -c "$deb")
echo "$contents"
for file in "${ECM_INSTALLED_FILES[@]}"; do
    grep -qE " \./usr/${file//./\\.}\$" <<<"$contents" || fail "package lacks /usr/$file"
done
[ "$(grep -c '^-' <<<"$contents")" -eq "${#ECM_INSTALLED_FILES[@]}" ] \
    || fail "package holds other files"
echo "Package $(basename "$deb") holds ${#ECM_INSTALLED_FILES[@]} files."
