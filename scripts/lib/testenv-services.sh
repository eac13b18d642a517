# shellcheck shell=bash
# Sourced by scripts/testenv and scripts/lib/servicectl: starts, checks and stops the private services of the
# test environment. Every function works on the environment rooted at $TENV_TMP, whose configuration files
# scripts/testenv has already written; the current PID of each service is kept in $TENV_TMP/run/<service>.pid,
# so a service restarted by a test is still the one stopped at the end.
#
# Needs to run inside the environment's network, mount and PID namespaces (the paths under /run it relies on
# are private mounts there).

tenv_services=(dbus avahi cupsd ippeveprinter)

tenv_die() {
    echo "testenv: $*" >&2
    exit 1
}

tenv_pidfile() { echo "$TENV_TMP/run/$1.pid"; }
tenv_logfile() { echo "$TENV_TMP/log/$1.log"; }

# True while the process exists and is not a zombie (a zombie still answers kill -0 but has closed every socket).
tenv_alive() {
    local pid=$1 stat
    [[ -n $pid ]] || return 1
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

tenv_dead() { ! tenv_alive "$1"; }

tenv_current_pid() {
    local file
    file=$(tenv_pidfile "$1")
    [[ -f $file ]] && cat "$file"
}

# Prints the tail of a service's own log (and of cupsd's error_log), so that a failure explains itself.
tenv_show_logs() {
    local -a files=("$(tenv_logfile "$1")")
    [[ $1 != cupsd ]] || files+=("$TENV_TMP/cups/log/error_log")
    local file
    for file in "${files[@]}"; do
        [[ -s $file ]] || continue
        echo "---- last lines of $file ----" >&2
        tail -n 60 "$file" >&2
        echo "----" >&2
    done
}

tenv_command() {
    case $1 in
    dbus)
        echo dbus-daemon --config-file="$TENV_TMP/dbus/system.conf" --nofork --nopidfile --nosyslog
        ;;
    avahi)
        echo avahi-daemon -f "$TENV_TMP/avahi/avahi-daemon.conf" --no-drop-root --no-rlimits --no-chroot
        ;;
    cupsd)
        echo cupsd -f -c "$TENV_TMP/cups/etc/cupsd.conf" -s "$TENV_TMP/cups/etc/cups-files.conf"
        ;;
    ippeveprinter)
        # -r off: no DNS-SD registration, so the printer does not depend on (or show up in) avahi.
        # -c /bin/true: finish each job at once (without a command it "prints" for 5 to 15 seconds).
        # -s 10,10: a colour printer. -k: keep every document received in the spool directory.
        echo ippeveprinter -v -r off -k -d "$TENV_TMP/ipp/spool" -n localhost -p "$(cat "$TENV_TMP/run/ipp.port")" \
            -c /bin/true -s 10,10 -f application/pdf,image/jpeg,image/pwg-raster,image/urf -M Framelight -m Test-Printer framelight-test-printer
        ;;
    *) tenv_die "unknown service '$1' (known: ${tenv_services[*]})" ;;
    esac
}

# Succeeds once the service answers its clients, not merely once its process exists.
tenv_ready() {
    case $1 in
    dbus)
        [[ -S $TENV_TMP/dbus/system_bus_socket ]] &&
            dbus-send --bus="unix:path=$TENV_TMP/dbus/system_bus_socket" --print-reply \
                --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1
        ;;
    avahi)
        # State 2 is AVAHI_SERVER_RUNNING: the host name is established and publications will go out.
        avahi-daemon --check 2>/dev/null &&
            dbus-send --bus="unix:path=$TENV_TMP/dbus/system_bus_socket" --print-reply \
                --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState 2>/dev/null |
            grep -q 'int32 2$'
        ;;
    cupsd)
        [[ -S $TENV_TMP/cups/cups.sock ]] &&
            LC_ALL=C lpstat -h "$TENV_TMP/cups/cups.sock" -r 2>/dev/null | grep -qx 'scheduler is running' &&
            LC_ALL=C lpstat -h "127.0.0.1:$(cat "$TENV_TMP/run/cupsd.port")" -r 2>/dev/null |
            grep -qx 'scheduler is running'
        ;;
    ippeveprinter)
        ipptool -q "ipp://127.0.0.1:$(cat "$TENV_TMP/run/ipp.port")/ipp/print" get-printer-attributes.test \
            >/dev/null 2>&1
        ;;
    esac
}

# tenv_wait <seconds> <what> <command...>: polls the command every 0.1 s until it succeeds.
tenv_wait() {
    local seconds=$1 what=$2
    shift 2
    local tries=$((seconds * 10))
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.1
    done
    echo "testenv: timed out after ${seconds}s waiting for $what" >&2
    return 1
}

tenv_start() {
    local service=$1 pid
    pid=$(tenv_current_pid "$service")
    if tenv_alive "$pid"; then
        echo "testenv: $service is already running (pid $pid)" >&2
        return 1
    fi
    local -a command
    read -r -a command <<<"$(tenv_command "$service")"
    mkdir -p "$TENV_TMP/run" "$TENV_TMP/log"
    # Its own session and nothing inherited: a service (re)started from a test must not hold the test's output
    # pipes, sockets or servicectl's lock open, nor receive signals meant for the test's process group.
    # Without job control the subshell is not a group leader, so setsid execs in place and $! is the
    # service's own PID.
    (
        for fd in /proc/$BASHPID/fd/*; do
            fd=${fd##*/}
            ((fd > 2)) && exec {fd}>&-
        done 2>/dev/null
        exec setsid "${command[@]}" </dev/null >>"$(tenv_logfile "$service")" 2>&1
    ) &
    pid=$!
    echo "$pid" >"$(tenv_pidfile "$service")"

    local tries=200
    while ((tries-- > 0)); do
        if ! tenv_alive "$pid"; then
            echo "testenv: $service exited during start-up (${command[*]})" >&2
            tenv_show_logs "$service"
            return 1
        fi
        tenv_ready "$service" && return 0
        sleep 0.1
    done
    echo "testenv: $service did not come up within 20s (pid $pid: ${command[*]})" >&2
    tenv_show_logs "$service"
    tenv_stop "$service"
    return 1
}

tenv_stop() {
    local service=$1 pid
    pid=$(tenv_current_pid "$service")
    if ! tenv_alive "$pid"; then
        rm -f "$(tenv_pidfile "$service")"
        return 0
    fi
    kill -TERM "$pid" 2>/dev/null
    if ! tenv_wait 10 "$service (pid $pid) to exit" tenv_dead "$pid"; then
        echo "testenv: killing $service (pid $pid)" >&2
        kill -KILL "$pid" 2>/dev/null
        tenv_wait 5 "$service (pid $pid) to die" tenv_dead "$pid" || return 1
    fi
    rm -f "$(tenv_pidfile "$service")"
    # A killed avahi-daemon leaves its pid file behind, and an unreaped one still answers kill -0, which
    # would make the next start refuse to run.
    [[ $service != avahi ]] || rm -f /run/avahi-daemon/pid
}

# The test queues must survive a scheduler restart; scripts/testenv lists them in $TENV_TMP/run/queues.
tenv_queues_present() {
    local -a queues
    mapfile -t queues <"$TENV_TMP/run/queues" || return 1
    local queue
    for queue in "${queues[@]}"; do
        if ! lpstat -h "$TENV_TMP/cups/cups.sock" -p "$queue" >/dev/null 2>&1; then
            echo "testenv: queue $queue is missing after the scheduler started" >&2
            return 1
        fi
    done
}
