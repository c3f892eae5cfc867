#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and runs the product's main job: the
# plug-in is installed to ~/.vst3, the stand-in chord service takes the place
# of the online one, and tolvo-host (a VST3 host on JUCE's hosting code) opens
# the installed plug-in's editor in a window, keeps its audio running and
# prints every MIDI message that comes out while you sign in with the demo
# account, generate a chord bank and play it.
#
# Without a display (no DISPLAY, or TOLVO_FORCE_XVFB=1) tolvo-walkthrough runs
# the same walk by itself on a private X server, printing each step, its
# screenshot and the MIDI the host received. Its data folder stays in the build
# tree (build/run/walkthrough-config, as XDG_CONFIG_HOME), never the user's
# ~/.config. The first run signs in (after a wrong password), generates a bank,
# plays a chord from the editor's keyboard and closes the windows signed in, so
# the token stays in the data file. The next run opens signed in with that
# token, starts a new session from the main screen, generates and plays again.
# Delete build/run/walkthrough-config to start afresh. The stand-in keeps its
# accounts' sign-ins and credits in tools/standin/standin-state.json, so the
# kept token stays valid when it starts again.
#
# It builds only what the main job needs (the plug-in, the host, the stand-in
# and the walk-through), as a user build without JUCE's leak checks, in a tree
# of its own (build/run): the test run's tree (build/main) is configured with
# tests, benchmarks and JUCE's checks, and sharing one tree would rebuild the
# whole library each time the two alternate.
#
#   bash scripts/run.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="$ROOT/build/run"

# The port the plug-in is built to call: this tree's setting once it is
# configured, else the default of the build files. Nothing is built or
# installed while another program holds it.
port=""
if [[ -f "$build/CMakeCache.txt" ]]; then
    port="$(sed -n 's/^TOLVO_SERVICE_PORT:STRING=//p' "$build/CMakeCache.txt")"
fi
if [[ -z "$port" ]]; then
    port="$(sed -n 's/^set(TOLVO_SERVICE_PORT \([0-9]*\) CACHE.*/\1/p' "$ROOT/CMakeLists.txt")"
fi
port_in_use() { (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }
stop_if_port_taken() {
    if port_in_use "$port"; then
        echo "run.sh: port $port, where the plug-in calls its chord service, is in use by another program; stop that program and run again." >&2
        exit 1
    fi
}
stop_if_port_taken

bash "$ROOT/scripts/setup.sh"

echo "== Building the plug-in, the host, the stand-in service and the walk-through in $build"
configure_user_tree
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$JOBS}" \
    --target OrvaTolvo_VST3 tolvo-host tolvo-standin tolvo-walkthrough

bundle="$build/OrvaTolvo_artefacts/RelWithDebInfo/VST3/OrvaTolvo.vst3"
standin_config="$ROOT/tools/standin/standin-config.json"

# 1. Install the plug-in where VST3 hosts look for it on Linux.
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/OrvaTolvo.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "== Installed $HOME/.vst3/OrvaTolvo.vst3"

# 2. The demo account of the stand-in service (the first account of its config).
json_value() { sed -n "s/.*\"$1\": *\"\([^\"]*\)\".*/\1/p" "$standin_config" | head -1; }
demo_user="$(json_value username)"
demo_password="$(json_value password)"

headless=0
if [[ -z "${DISPLAY:-}" || "${TOLVO_FORCE_XVFB:-0}" == "1" ]]; then headless=1; fi

# 3. The data file. The walk-through keeps its own in the build tree, from run
#    to run. With a display it is the real user's, unless it already holds
#    something other than the demo account's session; then the demo runs in a
#    temporary folder.
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
data_file="$config_home/orva-tolvo/data.json"
temp_config=""
if ((headless)); then
    config_home="$build/walkthrough-config"
    mkdir -p "$config_home"
elif [[ -e "$data_file" ]] && ! grep -Eq "\"username\": *\"$demo_user\"" "$data_file"; then
    temp_config="$(mktemp -d -t orva-tolvo-demo.XXXXXX)"
    echo "== $data_file belongs to another account or session and is left untouched:"
    echo "   this demo uses XDG_CONFIG_HOME=$temp_config instead (removed at the end)."
    config_home="$temp_config"
fi
export XDG_CONFIG_HOME="$config_home"

# 4. The stand-in service, on the port the plug-in was built to call.
port="$(sed -n 's/^TOLVO_SERVICE_PORT:STRING=//p' "$build/CMakeCache.txt")"
stop_if_port_taken
service_log="$(mktemp -t tolvo-standin.XXXXXX.log)"
standin_state="$(dirname "$standin_config")/standin-state.json"
"$build/tools/standin/tolvo-standin" --config "$standin_config" --port "$port" --state "$standin_state" > "$service_log" 2>&1 &
standin_pid=$!

cleanup() {
    kill "$standin_pid" 2> /dev/null || true
    wait "$standin_pid" 2> /dev/null || true
    rm -f "$service_log"
    if [[ -n "$temp_config" ]]; then rm -rf "$temp_config"; fi
}
trap cleanup EXIT

for _ in $(seq 100); do
    port_in_use "$port" && break
    if ! kill -0 "$standin_pid" 2> /dev/null; then
        cat "$service_log" >&2
        exit 1
    fi
    sleep 0.1
done
echo "== Stand-in chord service on http://127.0.0.1:$port/api; it keeps its accounts' sign-ins and credits"
echo "   in $standin_state"

if ((headless)); then
    # 5. Without a display: the walk-through on a private X server.
    echo "== No display: the walk-through runs by itself on a private X server (demo account \"$demo_user\")."
    echo "   Its data folder, kept from run to run: $XDG_CONFIG_HOME"
    echo "   (delete it to start afresh: the next run then signs in again)"
    status=0
    TOLVO_FORCE_XVFB=1 bash "$ROOT/scripts/with-display.sh" \
        "$build/tools/walkthrough/tolvo-walkthrough" --plugin "$HOME/.vst3/OrvaTolvo.vst3" \
        --config "$standin_config" --screens "$build/walkthrough-screens" \
        --plugin-log "$build/walkthrough-plugin.log" || status=$?
    if ((status != 0)); then
        echo "== To start the walk-through afresh, delete $XDG_CONFIG_HOME and run again." >&2
    fi
    exit $status
fi

# 5. The editor in a window. The plug-in's own log lines go to a file, so the
#    MIDI lines read in order.
echo "== Sign in with the demo account: username \"$demo_user\", password \"$demo_password\"."
echo "   Describe the chords you want and press Generate, then click the marked keys"
echo "   of the Input keyboard (the chords start at the key labelled C3). Close the window to end."
plugin_log="$build/tolvo-host-plugin.log"
echo "== The plug-in's log lines go to $plugin_log"
if ! "$build/tools/host/tolvo-host" --plugin "$HOME/.vst3/OrvaTolvo.vst3" --editor 2> "$plugin_log"; then
    cat "$plugin_log" >&2
    exit 1
fi
echo "== The plug-in's log lines of this run: $plugin_log"
