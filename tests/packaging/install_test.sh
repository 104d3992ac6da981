#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that it holds every
# file of a desktop installation and nothing else, that the desktop entry,
# metainfo, file type, icon and manual pages are valid, and that the
# installed program answers without a display.
# Usage: install_test.sh BUILD_DIR CMAKE DESKTOP_ID VERSION SOURCE_DIR
set -euo pipefail
BUILD=$1 CMAKE=$2 ID=$3 VERSION=$4 SOURCE=$5
source "$(dirname "$0")/installed_files.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$CMAKE" --install "$BUILD" --prefix "$prefix" >/dev/null

expected=$(printf '%s\n' "${ECM_INSTALLED_FILES[@]}" | sort)
actual=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
for program in ecm ecm-simulator ecm-export; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

desktop="$prefix/share/applications/$ID.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
for line in "Exec=ecm %f" "Icon=$ID" "MimeType=application/x-ecmdump;" "Type=Application"; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done

metainfo="$prefix/share/metainfo/$ID.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "metainfo does not validate"
grep -qF "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch the desktop entry"
grep -qF "<project_license>MIT</project_license>" "$metainfo" || fail "metainfo names no MIT licence"
grep -qF "<release version=\"$VERSION\"" "$metainfo" || fail "metainfo lacks release $VERSION"

# The copyright file in Debian's format, with LICENSE's text and holder.
copyright="$prefix/share/doc/ecm/copyright"
head -n 1 "$copyright" | grep -qxF \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    || fail "copyright is not in Debian's format"
grep -qxF "License: MIT" "$copyright" || fail "copyright names no MIT licence"
grep -qxF "Copyright: 2026 the ECM program's authors" "$copyright" || fail "copyright lacks its holder"
license="$SOURCE/LICENSE"
grep -qxF "Copyright (c) 2026 the ECM program's authors" "$license" || fail "LICENSE lacks its holder"
[ "$(grep '^ ' "$copyright" | sed 's/^ //; s/^\.$//')" = \
  "$(sed -n '/^Permission/,$p' "$license")" ] || fail "copyright's licence text differs from LICENSE"

# Nothing installed needs Qt Charts.
for program in ecm ecm-simulator ecm-export; do
    ! objdump -p "$prefix/bin/$program" | grep -q 'NEEDED.*libQt6Charts' \
        || fail "bin/$program links Qt Charts"
done

icon="$prefix/share/icons/hicolor/scalable/apps/$ID.svg"
xmllint --noout "$icon" || fail "icon is not well-formed"
[ "$(xmllint --xpath 'local-name(/*)' "$icon")" = svg ] || fail "icon is not an SVG"

# The file type, as the desktop sees it once the MIME database is rebuilt.
xmllint --noout "$prefix/share/mime/packages/$ID.xml" || fail "file type is not well-formed"
update-mime-database "$prefix/share/mime"
[ -f "$prefix/share/mime/application/x-ecmdump.xml" ] || fail "no application/x-ecmdump type"
grep -q ':application/x-ecmdump:\*\.ecmdump' "$prefix/share/mime/globs2" \
    || fail "*.ecmdump is not application/x-ecmdump"

for page in ecm ecm-simulator ecm-export; do
    gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "$page.1.gz is damaged"
    zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1 .*\"ecm $VERSION\"" \
        || fail "$page.1 has no title line for version $VERSION"
done

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/ecm" --version) \
    || fail "installed ecm --version failed"
[ "$out" = "ecm $VERSION" ] || fail "installed ecm --version printed '$out'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/ecm-simulator" --help \
    | grep -q -- "--link" || fail "installed ecm-simulator --help failed"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/ecm-export" --version) \
    || fail "installed ecm-export --version failed"
[ "$out" = "ecm-export $VERSION" ] || fail "installed ecm-export --version printed '$out'"
echo "Installed files: ${#ECM_INSTALLED_FILES[@]} present and valid."
