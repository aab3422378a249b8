#!/usr/bin/env bash
# Measures what the views cost: starts the optimised program for real (build/release, built first
# unless --no-build is given) on a virtual X display with a window manager, the JACK dummy device
# as its audio device and a fresh home folder holding an empty library, then shows each view in
# turn and prints the share of one core the program's process used in it (its user and system
# time from /proc over a fixed time).
#
#   scripts/ui-cpu.sh [--no-build]
#
# Environment:
#   HARVO_UI_CPU_SECONDS  how long each view is measured (default 10)
#   HARVO_UI_CPU_SHOTS    a folder to save a screenshot of each view in
#   HARVO_UI_CPU_PROGRAM  another build of the program to measure (a copy kept from before a
#                         change, say), with its refresh tool beside it
#   HARVO_UI_CPU_THREADS  when set, also prints each thread's share in each view (threads of the
#                         same name summed)
#   HARVO_UI_CPU_REFRESH  the refresh rate in Hz the virtual display reports (default 60; 0 for
#                         none, as Xvfb does on its own)
#
# The program holds a machine-wide single-instance lock, and so do the window tests: the script
# waits for /tmp/harvo-window.lock before it starts anything.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" != "--no-build" ]; then
    scripts/build-release.sh Harvo vesk_refresh
fi
program="${HARVO_UI_CPU_PROGRAM:-$root/build/release/app/Harvo}"
refresh="$(dirname "$program")/vesk-refresh.exe"
for file in "$program" "$refresh"; do
    if [ ! -x "$file" ]; then
        echo "ui-cpu: $file is missing (run scripts/build-release.sh)" >&2
        exit 1
    fi
done
for tool in xvfb-run openbox jackd jack_wait xdotool; do
    if ! command -v "$tool" > /dev/null; then
        echo "ui-cpu: $tool is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

# The measuring half runs on its own X display, under the window lock.
if [ -z "${HARVO_UI_CPU_INNER:-}" ]; then
    export HARVO_UI_CPU_INNER=1
    exec flock -o /tmp/harvo-window.lock \
        xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" --no-build
fi

seconds=${HARVO_UI_CPU_SECONDS:-10}
work=$(mktemp -d /tmp/harvo-ui-cpu.XXXXXX)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2> /dev/null || true
        wait "${pids[i]}" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

openbox > "$work/openbox.log" 2>&1 &
pids+=($!)

# A real display reports its refresh rate, and the framework draws pending areas in step with it
# (60 times a second on most screens). Xvfb's one mode has no timings, so it reports none and the
# framework falls back to 100 times a second: about 0.8% of a core more than on a real desktop,
# whatever the views do. So the display gets a mode of the same size with the standard (CVT)
# timings of a 1280 x 800 screen, its pixel clock set for the rate. (Xvfb runs with -noreset: it
# would otherwise forget the mode whenever its last client left.)
refresh_hz=${HARVO_UI_CPU_REFRESH:-60}
if [ "$refresh_hz" != 0 ]; then
    if ! command -v xrandr > /dev/null; then
        echo "ui-cpu: xrandr is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
    for _ in $(seq 1 50); do
        xrandr > /dev/null 2>&1 && break
        sleep 0.1
    done
    mode="1280x800_$refresh_hz"
    clock=$(awk -v hz="$refresh_hz" 'BEGIN { printf "%.4f", hz * 1680 * 831 / 1e6 }')
    output=$(xrandr | awk '/ connected/ { print $1; exit }')
    xrandr --newmode "$mode" "$clock" 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
    xrandr --addmode "$output" "$mode"
    xrandr --output "$output" --mode "$mode"
fi

export JACK_DEFAULT_SERVER="harvo-ui-cpu-$$"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 > "$work/jackd.log" 2>&1 &
pids+=($!)
if ! timeout 15 jack_wait -w -s "$JACK_DEFAULT_SERVER" > /dev/null 2>&1; then
    echo "ui-cpu: the JACK dummy server did not start" >&2
    cat "$work/jackd.log" >&2
    exit 1
fi

# A fresh home whose library has been refreshed with no plug-ins: the program opens in the
# perform view, with nothing loaded.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
VESK_VST3_PATH="" "$refresh" "$XDG_CONFIG_HOME/Harvo/Library" > "$work/refresh.log" 2>&1

"$program" > "$work/harvo.log" 2>&1 &
harvo=$!
pids+=("$harvo")

# The main window, once it has its size (a short-lived window of the same name comes first).
window=""
for _ in $(seq 1 300); do
    for candidate in $(xdotool search --onlyvisible --name '^Harvo$' 2> /dev/null); do
        if xdotool getwindowgeometry "$candidate" 2> /dev/null | grep -q 'Geometry: 1100x680'; then
            window=$candidate
        fi
    done
    [ -n "$window" ] && break
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "ui-cpu: the program's window did not open" >&2
    cat "$work/harvo.log" >&2
    exit 1
fi
sleep 3

# The rail's bands are 62 px apart from 16 px down; a click in the middle of one shows its view.
rail() {
    xdotool mousemove --window "$window" 39 $((16 + $1 * 62 + 30)) click 1
    # The pointer leaves the window: a tooltip or a hover light would be measured too.
    xdotool mousemove 1270 790
}
toggle_transport() {
    xdotool windowfocus --sync "$window" 2> /dev/null || true
    xdotool key --window "$window" space
}

clock_ticks=$(getconf CLK_TCK)
# utime and stime of a /proc stat file: the 14th and 15th fields, the 12th and 13th after the
# command's name (which may hold spaces).
ticks_of() {
    if [ -r "$1" ]; then sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; else echo 0; fi
}
# The framework's timer thread, which wakes the message thread for every timer.
timer_thread=""
for task in /proc/"$harvo"/task/*; do
    if [ "$(cat "$task/comm" 2> /dev/null)" = "JUCE Timer" ]; then
        timer_thread=$task
    fi
done
sample() {
    echo "$(ticks_of "/proc/$harvo/stat") $(ticks_of "/proc/$harvo/task/$harvo/stat") $(ticks_of "$timer_thread/stat")"
}
# Every thread in one read: its id, its name (spaces made underscores; the message thread is
# called so, and the threads that carry the program's name are the ones nobody named) and its
# time so far.
sample_threads() {
    cat /proc/"$harvo"/task/*/stat 2> /dev/null | awk -v main="$harvo" '{
        first = index($0, "("); last = 0
        for (i = length($0); i > 0; i--) if (substr($0, i, 1) == ")") { last = i; break }
        name = substr($0, first + 1, last - first - 1); gsub(/ /, "_", name)
        split(substr($0, last + 2), f, " ")
        print $1, ($1 == main ? "messages" : name), f[12] + f[13]
    }'
}
results=()
thread_results=()
measure() {
    sleep 2
    if [ -n "${HARVO_UI_CPU_SHOTS:-}" ]; then
        mkdir -p "$HARVO_UI_CPU_SHOTS"
        import -window "$window" "$HARVO_UI_CPU_SHOTS/${1// /-}.png" 2> /dev/null || true
    fi
    local before after threads_before="" threads_after=""
    before=$(sample)
    if [ -n "${HARVO_UI_CPU_THREADS:-}" ]; then threads_before=$(sample_threads); fi
    sleep "$seconds"
    after=$(sample)
    if [ -n "${HARVO_UI_CPU_THREADS:-}" ]; then threads_after=$(sample_threads); fi
    # A thread's share is its time now less its time before (none if it is new); threads of one
    # name are summed, the busiest first.
    thread_results+=("$(awk -v name="$1" -v hz="$clock_ticks" -v s="$seconds" '
        NR == FNR { before[$1] = $3; next }
        { used[$2] += $3 - ($1 in before ? before[$1] : 0) }
        END {
            line = sprintf("%-20s", name)
            n = 0
            for (t in used) order[++n] = t
            for (i = 1; i <= n; i++)
                for (j = i + 1; j <= n; j++)
                    if (used[order[j]] > used[order[i]]) { k = order[i]; order[i] = order[j]; order[j] = k }
            for (i = 1; i <= n; i++)
                if (used[order[i]] > 0)
                    line = line sprintf("  %s %.2f", order[i], 100 * used[order[i]] / hz / s)
            print line
        }' <(echo "$threads_before") <(echo "$threads_after"))")
    results+=("$(echo "$before $after" | awk -v name="$1" -v hz="$clock_ticks" -v s="$seconds" \
        '{ printf "%-20s %6.2f %%   %6.2f %%   %6.2f %%\n", name, 100 * ($4 - $1) / hz / s,
           100 * ($5 - $2) / hz / s, 100 * ($6 - $3) / hz / s }')")
}

rail 0
measure "perform idle"
toggle_transport
measure "perform playing"
toggle_transport
rail 1
measure "sequence stopped"
toggle_transport
measure "sequence playing"
rail 2
measure "session playing"
toggle_transport
rail 3
measure "browse"

if ! kill -0 "$harvo" 2> /dev/null; then
    echo "ui-cpu: the program ended during the run" >&2
    cat "$work/harvo.log" >&2
    exit 1
fi
printf '%-20s %8s %10s %10s\n' "view" "process" "messages" "timers"
printf '%s\n' "${results[@]}"
echo "(share of one core over ${seconds} s each: the whole process, its message thread, the framework's"
echo " timer thread; 1100 x 680 window, JACK dummy device, nothing loaded)"
if [ "$refresh_hz" = 0 ]; then
    echo "(the display reports no refresh rate: the framework redraws at its 100 Hz fallback)"
else
    echo "(the display reports ${refresh_hz} Hz, as a real one does)"
fi
if [ -n "${HARVO_UI_CPU_THREADS:-}" ]; then
    echo
    echo "each thread's share of one core, in %:"
    printf '%s\n' "${thread_results[@]}"
fi
