#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and runs the product's main job: the
# plug-in is installed to ~/.vst3, the stand-in chord service takes the place
# of the online one, and tolvo-host (a VST3 host on JUCE's hosting code) opens
# the installed plug-in's editor in a window, keeps its audio running and
# prints every MIDI message that comes out while you sign in with the demo
# account, generate a chord bank and play it.
#
# Without a display (no DISPLAY, or TOLVO_FORCE_XVFB=1) the same walk-through
# runs by itself on a private X server: it signs in, generates a bank, plays a
# chord from the editor's keyboard and signs out, printing each step and the
# MIDI that comes out, and keeps a screenshot of every step.
#
#   bash scripts/run.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure_and_build_main

build="$ROOT/build/main"

if [[ -z "${DISPLAY:-}" || "${TOLVO_FORCE_XVFB:-0}" == "1" ]]; then
    screens="$build/e2e-screens/walk"
    echo "== No display: the walk-through runs by itself on a private X server"
    (cd "$build" && TOLVO_E2E_ECHO=1 TOLVO_FORCE_XVFB=1 bash "$ROOT/scripts/with-display.sh" \
        ./tests/orvatolvo_host_tests --gtest_brief=1 \
        --gtest_filter='EditorEndToEnd.WalkFromSignInToPlayedChordAndSignOutInTwoWindows')
    echo "== Screenshots of every step: $screens"
    exit 0
fi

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

# 3. The data file: the real user's, unless it already holds something other
#    than the demo account's session; then the demo runs in a temporary folder.
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
data_file="$config_home/orva-tolvo/data.json"
temp_config=""
if [[ -e "$data_file" ]] && ! grep -Eq "\"username\": *\"$demo_user\"" "$data_file"; then
    temp_config="$(mktemp -d -t orva-tolvo-demo.XXXXXX)"
    echo "== $data_file belongs to another account or session and is left untouched:"
    echo "   this demo uses XDG_CONFIG_HOME=$temp_config instead (removed at the end)."
    config_home="$temp_config"
fi
export XDG_CONFIG_HOME="$config_home"

# 4. The stand-in service, on the port the plug-in was built to call.
port="$(sed -n 's/^TOLVO_SERVICE_PORT:STRING=//p' "$build/CMakeCache.txt")"
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if port_in_use "$port"; then
    echo "run.sh: port $port, which the plug-in calls, is taken by another program; stop it and run again." >&2
    exit 1
fi
service_log="$(mktemp -t tolvo-standin.XXXXXX.log)"
"$build/tools/standin/tolvo-standin" --config "$standin_config" --port "$port" > "$service_log" 2>&1 &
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
    if ! kill -0 "$standin_pid" 2> /dev/null; then cat "$service_log"; exit 1; fi
    sleep 0.1
done
echo "== Stand-in chord service on http://127.0.0.1:$port/api"

# 5. The editor in a window. The plug-in's own log lines go to a file, so the
#    MIDI lines read in order.
echo "== Sign in with the demo account: username \"$demo_user\", password \"$demo_password\"."
echo "   Describe the chords you want and press Generate, then click the marked keys"
echo "   of the Input keyboard. Close the window to end."
plugin_log="$build/tolvo-host-plugin.log"
if ! "$build/tools/host/tolvo-host" --plugin "$HOME/.vst3/OrvaTolvo.vst3" --editor 2> "$plugin_log"; then
    cat "$plugin_log" >&2
    exit 1
fi
echo "== The plug-in's log lines of this run: $plugin_log"
