# Helpers for the end-to-end tests: an Xvfb server of their own on a free display, and waits.
# start_xvfb WxH sets DISPLAY; stop_xvfb ends the server. wait_until polls a command.

# The bound of every wait for a server, a window or the program's end: generous, so that a
# machine busy with builds and other tests still passes. A wait that runs out fails.
WAIT_SECONDS=60

start_xvfb() {
    local size=$1 fifo number="" status=0
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/kalvexo-xvfb.XXXXXXXX")
    mkfifo -m 600 "$fifo" || { echo "FAIL: could not make a pipe for Xvfb"; return 1; }
    # -displayfd: the server takes a display number that no other server holds, also one that
    # starts at the same moment, and writes it down once it accepts connections.
    # -noreset: a server that resets when its last client leaves closes the connections it
    # accepted meanwhile, and a program started just then cannot connect.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t "$WAIT_SECONDS" number <"$fifo" || status=$?
    rm -f "$fifo"
    if [ -z "$number" ]; then
        if [ "$status" -gt 128 ]; then
            echo "FAIL: Xvfb named no display within $WAIT_SECONDS s"
        else
            echo "FAIL: Xvfb ended before it named a display"
        fi
        stop_xvfb
        return 1
    fi
    export DISPLAY=":$number"
}

stop_xvfb() {
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
}

# wait_until COMMAND...: runs COMMAND until it succeeds, for at most WAIT_SECONDS; fails after.
wait_until() {
    local deadline=$((SECONDS + WAIT_SECONDS))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# process_gone PID: whether the process has ended.
process_gone() {
    ! kill -0 "$1" 2>/dev/null
}
