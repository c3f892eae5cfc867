#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and runs the product's main job on
# this machine: the plug-in is installed to ~/.vst3, the stand-in chord service
# takes the place of the online one, tolvo-session signs in with the demo
# account and generates a bank from a prompt through the plug-in's own client
# code, and tolvo-host (a VST3 host on JUCE's hosting code) loads the installed
# plug-in, selects that bank through the instance state and plays a few keys,
# printing the chord notes that come out.
#
#   bash scripts/run.sh ["prompt"]        (or TOLVO_PROMPT="...")
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure_and_build_main

build="$ROOT/build/main"
bundle="$build/OrvaTolvo_artefacts/RelWithDebInfo/VST3/OrvaTolvo.vst3"
standin_config="$ROOT/tools/standin/standin-config.json"
prompt="${1:-${TOLVO_PROMPT:-warm neo-soul chords in E minor}}"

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

# 4. Start the stand-in service on its default port, or the next free one.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=18573
while port_in_use "$port"; do port=$((port + 1)); done
service_url="http://127.0.0.1:$port/api"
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
echo "== Stand-in chord service on $service_url"

# 5. Sign in and generate a bank through the plug-in's own application object
#    and client. The password goes through a pipe, never the command line.
if [[ -x "$build/tools/session/tolvo-session" ]]; then
    echo "== Session as \"$demo_user\": \"$prompt\""
    printf '%s\n' "$demo_password" | "$build/tools/session/tolvo-session" \
        --user "$demo_user" --prompt "$prompt" \
        --service-url "$service_url" --login-url "$service_url/v1/login"
else
    echo "== tolvo-session is not built (it needs the application object): no new bank"
fi

# 6. Play the newest bank of the history through the installed plug-in. The
#    plug-in's own log lines go to a file, so the notes read in order.
echo "== Playing it in the host harness"
plugin_log="$build/tolvo-host-plugin.log"
if ! "$build/tools/host/tolvo-host" --plugin "$HOME/.vst3/OrvaTolvo.vst3" 2> "$plugin_log"; then
    cat "$plugin_log" >&2
    exit 1
fi
echo "== The plug-in's log lines of this run: $plugin_log"
