#!/usr/bin/env bash
# Usage: include_order.sh [source folder]        (default: the project's src/)
#
# The libraries depend on each other in one direction only:
#   core <- printing, wireless, usb, reporting, health, history (siblings) <- app <- ui <- main.cpp
# and inside usb, the channel kit (usb/channel) is below the message protocol (usb/protocol).
# Every #include "..." of a file under the source folder (subfolders included) is resolved to the folder its
# header lives in, and each include that goes against the order is printed as file:line. Headers that are not
# in the source folder (Qt, the system, generated forms) are not ours and are skipped. Exit status 1 when
# anything goes against the order, 0 otherwise.
set -euo pipefail

src=${1:-$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../src" && pwd)}
src=${src%/}
if [[ ! -d $src ]]; then
    echo "include_order: no source folder $src" >&2
    exit 2
fi

# What each folder may include, itself always included. A folder allowed a folder is allowed its subfolders.
# src/main.cpp is the folder "main".
declare -A allowed=(
    [core]="core"
    [printing]="core printing"
    [wireless]="core wireless"
    [usb]="core usb"
    [usb/channel]="core usb/channel"
    [usb/protocol]="core usb/channel usb/protocol"
    [reporting]="core reporting"
    [health]="core health"
    [history]="core history"
    [app]="core printing wireless usb reporting health history app"
    [ui]="core printing wireless usb reporting health history app ui"
    [main]="core printing wireless usb reporting health history app ui main"
)

# The folder a path (relative to $src) belongs to: the deepest of its folders that has a rule, "main" for a
# file at the top.
unit_of() {
    local path=$1
    if [[ $path != */* ]]; then
        echo main
        return
    fi
    local dir=${path%/*} unit=${path%%/*}
    while [[ -n $dir ]]; do
        if [[ -n ${allowed[$dir]+set} ]]; then
            unit=$dir
            break
        fi
        [[ $dir == */* ]] || break
        dir=${dir%/*}
    done
    echo "$unit"
}

# Whether unit $1 may include a header of unit $2.
may_include() {
    local from=$1 to=$2 entry
    for entry in ${allowed[$from]}; do
        if [[ $to == "$entry" || $to == "$entry"/* ]]; then
            return 0
        fi
    done
    return 1
}

status=0

# Where each header lives. The include folders are public, so one name in two folders is already a fault.
declare -A header_unit=() header_path=()
while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    name=${rel##*/}
    unit=$(unit_of "$rel")
    if [[ -n ${header_path[$name]+set} ]]; then
        echo "src/$rel: header name also used by src/${header_path[$name]}; an include of \"$name\" is ambiguous"
        status=1
        continue
    fi
    header_unit[$name]=$unit
    header_path[$name]=$rel
done < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' \) -print0 | sort -z)

# Every folder with sources needs a place in the order.
while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    unit=$(unit_of "$rel")
    if [[ -z ${allowed[$unit]+set} ]]; then
        echo "src/$rel: folder \"$unit\" has no place in the include order (tests/structure/include_order.sh)"
        status=1
    fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z)

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    unit=$(unit_of "$rel")
    [[ -n ${allowed[$unit]+set} ]] || continue
    line_number=0
    while IFS= read -r line || [[ -n $line ]]; do
        line_number=$((line_number + 1))
        [[ $line =~ $include_pattern ]] || continue
        included=${BASH_REMATCH[1]}
        name=${included##*/}
        [[ -n ${header_unit[$name]+set} ]] || continue
        target=${header_unit[$name]}
        if ! may_include "$unit" "$target"; then
            echo "src/$rel:$line_number: includes \"$included\" of src/$target (src/${header_path[$name]});" \
                "$unit may include only: ${allowed[$unit]}"
            status=1
        fi
    done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z)

if ((status != 0)); then
    echo "include_order: includes against core <- printing, wireless, usb, reporting, health, history <- app <- ui <- main.cpp"
fi
exit "$status"
