#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the program.
#
# With arguments, they go to the program (build/patchforge). Without, the
# demo runs: on a display, build/examples/patchforge-demo shows its window;
# without one, it renders 5 seconds to build/demo.wav.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pf_install_packages
pf_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if (($#)); then
  exec "$ROOT/build/patchforge" "$@"
fi
cd "$ROOT"
if [ -n "${DISPLAY:-}" ]; then
  exec build/examples/patchforge-demo
fi
exec build/examples/patchforge-demo --render-to build/demo.wav --seconds 5
