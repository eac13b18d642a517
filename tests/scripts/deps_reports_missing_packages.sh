#!/usr/bin/env bash
# The install detection of scripts/lib/deps.sh, run with the options scripts/test and scripts/run use
# (set -euo pipefail), reports a package that is certainly not installed, next to the ones that are.
# Under those options a failing dpkg-query once ended the detection before it printed anything, and every
# fresh machine was told that nothing was missing.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
absent=framelight-no-such-package-$$

# bash: present on every machine that runs this. The absent package comes first and last, so that
# neither the first nor the last position hides it.
missing=$(bash -euo pipefail -c '
    source "$1/scripts/lib/deps.sh"
    framelight_packages=("$2" bash "$2-2")
    framelight_missing_packages
' check "$root" "$absent") || fail "the detection failed under set -euo pipefail"

expected=$(printf '%s\n%s\n' "$absent" "$absent-2")
[[ $missing == "$expected" ]] || fail "expected the two absent packages to be reported, got: '${missing}'"

# And the installer sees them too: as a non-root user it must refuse rather than claim all is there.
if (($(id -u) != 0)); then
    if bash -euo pipefail -c 'source "$1/scripts/lib/deps.sh"; framelight_packages=("$2"); framelight_install_deps' \
        check "$root" "$absent" 2>/dev/null; then
        fail "framelight_install_deps reported success with a package missing"
    fi
fi
echo "ok: $absent reported missing"
