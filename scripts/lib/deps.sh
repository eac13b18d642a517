# shellcheck shell=bash
# Sourced by scripts/run and scripts/test: installs the Debian packages the build, the relay and the
# test environment need. Fast when everything is already there (one dpkg-query, no apt-get).

framelight_packages=(
    # build
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools linguist-qt6
    qt6-image-formats-plugins libgl-dev
    # the print history's database driver (QSQLITE)
    libqt6sql6-sqlite
    libcpp-httplib-dev libmicrohttpd-dev libcups2-dev libcupsimage2-dev libavahi-client-dev libusbmuxd-dev libplist-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libturbojpeg0-dev
    # the crash handler keeps the text of fatal GLib messages
    libglib2.0-dev
    # services the relay talks to, and the tools to drive them
    cups cups-client cups-bsd cups-ipp-utils
    # photo printer drivers for the test queues (DNP, Canon Selphy), and the filters that feed them
    printer-driver-gutenprint cups-filters ghostscript
    avahi-daemon avahi-utils dbus
    # packaging (scripts/package) and its checks
    dpkg-dev fakeroot librsvg2-bin desktop-file-utils appstream lintian man-db systemd
    # test environment
    iproute2 util-linux poppler-utils imagemagick xvfb x11-apps xauth curl python3
    # the window's accessibility tree, read under Xvfb when checking accessible names by hand
    at-spi2-core python3-pyatspi
)

# Prints the packages from the list above that are not fully installed.
# Works under `set -euo pipefail` (the scripts' options): dpkg-query exits 1 as soon as one package is unknown,
# which must not end the function before it has listed anything.
framelight_missing_packages() {
    local installed
    # Missing packages make dpkg-query complain on stderr and exit 1; only the installed ones are printed.
    installed=$({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${framelight_packages[@]}" 2>/dev/null ||
        true; } | awk '$1 == "ii" { print $2 }')
    local pkg
    for pkg in "${framelight_packages[@]}"; do
        grep -qxF -- "$pkg" <<<"$installed" || echo "$pkg"
    done
}

framelight_install_deps() {
    local list
    # Not through a process substitution: a failing detection must stop here, not read as "nothing missing".
    list=$(framelight_missing_packages) || { echo "deps: cannot tell which packages are installed" >&2; return 1; }
    local -a missing=()
    [[ -z $list ]] || mapfile -t missing <<<"$list"
    ((${#missing[@]} == 0)) && return 0

    echo "deps: installing ${missing[*]}" >&2
    if (($(id -u) != 0)); then
        echo "deps: installing packages needs root (run as root, or install them yourself)" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || { echo "deps: apt-get update failed" >&2; return 1; }
    apt-get install -y -q --no-install-recommends "${missing[@]}" ||
        { echo "deps: apt-get install failed" >&2; return 1; }

    list=$(framelight_missing_packages) || return 1
    if [[ -n $list ]]; then
        mapfile -t missing <<<"$list"
        echo "deps: still missing after install: ${missing[*]}" >&2
        return 1
    fi
}
