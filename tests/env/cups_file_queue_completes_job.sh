#!/usr/bin/env bash
# The private scheduler of scripts/testenv takes a job on the default queue, completes it, and keeps the
# submitted document in its spool, where the relay's tests look for what was printed.
set -uo pipefail
# The checks below read the tools' English messages.
export LC_ALL=C

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for var in CUPS_SERVER FRAMELIGHT_TEST_TMP FRAMELIGHT_TEST_QUEUE_DEFAULT FRAMELIGHT_TEST_CUPS_SPOOL; do
    [[ -n ${!var:-} ]] || fail "$var is not set: run this through scripts/testenv (scripts/test does)"
done
queue=$FRAMELIGHT_TEST_QUEUE_DEFAULT

default=$(lpstat -d 2>&1) || fail "lpstat -d failed: $default"
[[ $default == "system default destination: $queue" ]] || fail "default destination is not $queue: $default"

document=$(mktemp "$FRAMELIGHT_TEST_TMP/tmp/envcheck.XXXXXX") || fail "mktemp failed"
trap 'rm -f "$document"' EXIT
printf 'framelight environment check %s %s\n' "$$" "$(date +%s%N)" >"$document"

reply=$(lp -d "$queue" -t "env check" "$document" 2>&1) || fail "lp failed: $reply"
[[ $reply =~ ^request\ id\ is\ $queue-([0-9]+)\  ]] || fail "no job id in lp's reply: $reply"
job=${BASH_REMATCH[1]}

completed=0
for _ in $(seq 300); do
    if lpstat -W completed -o "$queue" | awk '{ print $1 }' | grep -qx "$queue-$job"; then
        completed=1
        break
    fi
    sleep 0.1
done
((completed)) || fail "job $queue-$job did not complete within 30 s; queue: $(lpstat -l -o "$queue" -p "$queue" 2>&1)"

spooled=$(printf '%s/d%05d-001' "$FRAMELIGHT_TEST_CUPS_SPOOL" "$job")
[[ -f $spooled ]] || fail "completed job $job left no document at $spooled"
cmp -s "$document" "$spooled" || fail "$spooled differs from the document submitted"
echo "job $queue-$job completed; document kept at $spooled"
