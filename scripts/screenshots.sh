#!/usr/bin/env bash
# Takes the README's two pictures on a private Xvfb server, from the programs
# of a build: the schematic editor showing the demo's schematic (editor.png)
# and the front-panel demo's window (panel.png). The smoke run takes them into
# build/smoke/, so a program that no longer starts or shows its window fails
# CI; run it with docs/ to renew the README's pictures.
#
#   scripts/screenshots.sh OUT_DIR [BUILD_DIR]
#
# BUILD_DIR (default build/) must hold patchforge and the demos
# (scripts/run.sh and scripts/smoke.sh build them). Needs Xvfb
# (scripts/packages-test.txt). The programs run with settings of their own,
# so a user's zoom or trusted files do not change the pictures.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:?usage: scripts/screenshots.sh OUT_DIR [BUILD_DIR]}"
build="${2:-$ROOT/build}"
mkdir -p "$out"
scratch="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$scratch/display" ] || { echo "screenshots: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$scratch/display")"
export XDG_CONFIG_HOME="$scratch/config"
export PF_MACHINE_SETTINGS="${PF_MACHINE_SETTINGS:-$build/patchforge-machine.reg}"
# The pictures are of the windows, not of a sound: without a device the
# program plays silently.
"$build/patchforge" --edit --seconds 2 --screenshot "$out/editor.png" "$build/examples/demo.pfe"
"$build/examples/patchforge-panel" --seconds 2 --screenshot "$out/panel.png"
