# Helpers for the end-to-end tests: an Xvfb server of their own on a free display.
# start_xvfb WxH sets DISPLAY; stop_xvfb ends the server.

start_xvfb() {
    local size=$1 n
    for n in $(seq 101 199); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        # -noreset: a server that resets when its last client leaves closes the connections
        # it accepted meanwhile, and a program started just then cannot connect.
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
    done
    echo "FAIL: could not start Xvfb"
    return 1
}

stop_xvfb() {
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
}
