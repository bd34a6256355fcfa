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
status=0
build/examples/patchforge-demo --render-to build/demo.wav --seconds 5 || status=$?
if [ "$status" -eq 5 ]; then
  # Exit code 5: the render could not run. Until the program can drive an
  # audio output, show that the demo loads and runs.
  echo "run.sh: the render did not complete; running the demo headless for 5 seconds instead"
  exec build/examples/patchforge-demo --headless --seconds 5
fi
exit "$status"
