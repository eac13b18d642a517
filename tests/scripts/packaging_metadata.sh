#!/usr/bin/env bash
# Usage: packaging_metadata.sh <source dir> <project version> <configured unit> <relay program>
#
# What the package installs besides the program passes the validators scripts/package runs, and names the
# version the project is at: a version raised in CMakeLists.txt without a changelog entry, release notes
# and man page to go with it would otherwise be found only when a package is built.
set -euo pipefail

src=$1 version=$2 unit=$3 program=$4
pkg=$src/packaging
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Each validator exits non-zero on an error; hints and pedantic notes are allowed.
validators=(
    "desktop-file-validate $pkg/org.framelight.PrintRelay.desktop"
    "appstreamcli validate --no-net $pkg/org.framelight.PrintRelay.metainfo.xml"
    "lexgrog $pkg/framelight-relay.1"
)
for validator in "${validators[@]}"; do
    read -r -a command <<<"$validator"
    output=$("${command[@]}" 2>&1) || fail "$validator: $output"
done
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$pkg/framelight-relay.1" 2>&1 >/dev/null)
[[ -z $man_warnings ]] || fail "the man page has warnings: $man_warnings"

# <version found>|<where>
while IFS='|' read -r found where; do
    [[ $found == "$version" ]] || fail "$where names version '${found}', the project is $version"
done < <(
    echo "$(dpkg-parsechangelog -l "$pkg/changelog" -S Version)|packaging/changelog"
    echo "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$pkg/org.framelight.PrintRelay.metainfo.xml" |
        head -n 1)|the metainfo's newest release"
    echo "$(sed -n 's/^\.TH .* "framelight-relay \([^"]*\)".*/\1/p' "$pkg/framelight-relay.1")|the man page's footer"
)

# The unit as configured, starting the relay built here, and with its man page where man looks.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/man/man1"
cp "$pkg/framelight-relay.1" "$tmp/man/man1/"
sed -E "s|^ExecStart=[^ ]*/framelight-relay |ExecStart=$program |" "$unit" >"$tmp/framelight-relay.service"
grep -q "^ExecStart=$program --headless " "$tmp/framelight-relay.service" ||
    fail "the unit does not start framelight-relay --headless"
report=$(MANPATH=$tmp/man systemd-analyze verify "$tmp/framelight-relay.service" 2>&1) ||
    fail "systemd-analyze verify failed: $report"
[[ -z $report ]] || fail "systemd-analyze verify reports: $report"

((failures == 0)) || exit 1
echo "ok: packaging metadata valid, at version $version"
