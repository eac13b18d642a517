#!/usr/bin/env bash
# The include-order check itself, on small source trees made here: each bad edge is reported with its file
# and line and fails the check; a tree that keeps the order passes.
set -euo pipefail

check=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/include_order.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A tree that keeps the order: every folder includes itself and the folders below it.
make_tree() {
    local root=$1
    mkdir -p "$root"/{core,printing,wireless,usb/channel,usb/protocol,reporting,app,ui}
    printf '#pragma once\n' >"$root/core/error.h"
    printf '#pragma once\n#include "error.h"\n' >"$root/printing/printer.h"
    printf '#pragma once\n#include "error.h"\n' >"$root/wireless/decoder.h"
    printf '#pragma once\n#include "error.h"\n' >"$root/usb/channel/hub.h"
    printf '#pragma once\n#include "hub.h"\n#include "error.h"\n' >"$root/usb/protocol/server.h"
    printf '#pragma once\n#include "error.h"\n' >"$root/reporting/reporter.h"
    printf '#pragma once\n#include "printer.h"\n#include "decoder.h"\n' >"$root/app/assembly.h"
    printf '#include "server.h"\n#include "reporter.h"\n' >>"$root/app/assembly.h"
    printf '#include "assembly.h"\n#include "ui_window.h"\n#include <QWidget>\n' >"$root/ui/window.cpp"
    printf '#include "window.h"\n' >"$root/ui/other.cpp"
    printf '#pragma once\n' >"$root/ui/window.h"
    printf '#include "assembly.h"\n#include "window.h"\n' >"$root/main.cpp"
}

# expect <name> <0|1> <text expected in the output, or ""> <file> <line to append>...
expect() {
    local name=$1 status=$2 text=$3 file=$4
    shift 4
    local root=$scratch/$name
    make_tree "$root"
    local line
    for line in "$@"; do
        mkdir -p "$(dirname "$root/$file")"
        printf '%s\n' "$line" >>"$root/$file"
    done
    local output rc=0
    output=$(bash "$check" "$root" 2>&1) || rc=$?
    if [[ $rc != "$status" ]]; then
        echo "FAIL $name: exit status $rc, expected $status; output:"
        echo "$output"
        failures=$((failures + 1))
    elif [[ -n $text && $output != *"$text"* ]]; then
        echo "FAIL $name: output lacks \"$text\"; output:"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

expect clean 0 "" app/extra.cpp '#include "assembly.h"'
expect core-includes-printing 1 'src/core/error.h:2: includes "printer.h" of src/printing' \
    core/error.h '#include "printer.h"'
expect sibling-printing-includes-wireless 1 'src/printing/printer.h:3: includes "decoder.h" of src/wireless' \
    printing/printer.h '#include "decoder.h"'
expect sibling-in-subfolder 1 'src/usb/channel/hub.h:3: includes "reporter.h" of src/reporting' \
    usb/channel/hub.h '#include "reporter.h"'
expect channel-kit-includes-protocol 1 'src/usb/channel/hub.h:3: includes "server.h" of src/usb/protocol' \
    usb/channel/hub.h '#include "server.h"'
expect app-includes-ui 1 'src/app/assembly.h:6: includes "window.h" of src/ui' \
    app/assembly.h '#include "window.h"'
expect wireless-includes-app-indented 1 'src/wireless/decoder.h:3: includes "assembly.h" of src/app' \
    wireless/decoder.h '  #  include "assembly.h"'
expect commented-include-is-no-edge 0 "" core/error.h '// #include "printer.h"'
expect unknown-folder 1 'folder "extra" has no place in the include order' extra/thing.cpp '#include "error.h"'
expect header-name-in-two-folders 1 'header name also used by' wireless/printer.h '#pragma once'

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
