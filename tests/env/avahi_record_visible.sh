#!/usr/bin/env bash
# The private avahi-daemon of scripts/testenv publishes a service record on loopback and resolves it again.
set -uo pipefail
# The checks below read the tools' English messages.
export LC_ALL=C

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for var in DBUS_SYSTEM_BUS_ADDRESS FRAMELIGHT_TEST_TMP; do
    [[ -n ${!var:-} ]] || fail "$var is not set: run this through scripts/testenv (scripts/test does)"
done

type=_framelight-envtest._tcp
name="Env Test $$"
port=12345
log=$(mktemp "$FRAMELIGHT_TEST_TMP/tmp/avahi-publish.XXXXXX") || fail "mktemp failed"
avahi-publish -s "$name" "$type" "$port" >"$log" 2>&1 &
publisher=$!
trap 'kill "$publisher" 2>/dev/null; wait "$publisher" 2>/dev/null; rm -f "$log"' EXIT

# avahi-browse -p escapes a space in an instance name as \032.
escaped=${name// /\\032}
for _ in $(seq 100); do
    kill -0 "$publisher" 2>/dev/null || fail "avahi-publish exited: $(cat "$log")"
    # Resolved lines: =;interface;protocol;name;type;domain;host;address;port;txt
    # (awk -v would turn \032 into a control character; ENVIRON keeps it as written.)
    record=$(avahi-browse -rpt "$type" 2>&1 | name=$escaped awk -F';' '$1 == "=" && $4 == ENVIRON["name"]')
    if [[ -n $record ]]; then
        IFS=';' read -r _ interface _ _ _ _ _ address found_port _ <<<"$record"
        [[ $found_port == "$port" ]] || fail "record resolved with port $found_port, not $port: $record"
        [[ $interface == lo && $address == 127.0.0.1 ]] || fail "record resolved off loopback: $record"
        echo "resolved: $record"
        exit 0
    fi
    sleep 0.2
done
fail "'$name' ($type) not visible within 20 s; last browse: $(avahi-browse -rpt "$type" 2>&1)"
