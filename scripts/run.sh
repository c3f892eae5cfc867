#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and runs the product's main job.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure_and_build_main

echo "Built $ROOT/build/main/OrvaTolvo_artefacts/RelWithDebInfo/VST3/OrvaTolvo.vst3"
echo "There is nothing to run yet: the chord engine and the host session come with the audio processor."
